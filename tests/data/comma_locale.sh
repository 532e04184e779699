#!/bin/sh
# Runs a program under a comma-decimal locale (de_DE.UTF-8) built into LOCALE_DIR, so that
# reading and writing numbers is checked where the C library's decimal point is ",".
# usage: comma_locale.sh LOCALE_DIR PROGRAM [ARGUMENT...]
# Exits 77 (a skip) when the locale cannot be built here.
set -u
dir=$1
shift
if ! command -v localedef >/dev/null 2>&1; then
    echo "skipped: localedef is not installed"
    exit 77
fi
if [ ! -e /usr/share/i18n/locales/de_DE ]; then
    echo "skipped: no locale sources in /usr/share/i18n/locales (Debian package: locales)"
    exit 77
fi
if [ ! -e "$dir/de_DE.UTF-8/LC_NUMERIC" ]; then
    mkdir -p "$dir"
    if ! localedef -i de_DE -f UTF-8 "$dir/de_DE.UTF-8" || [ ! -e "$dir/de_DE.UTF-8/LC_NUMERIC" ]; then
        echo "localedef could not build de_DE.UTF-8 in $dir"
        exit 1
    fi
fi
LOCPATH=$dir LC_ALL=de_DE.UTF-8 EMS_EXPECT_COMMA_LOCALE=1 exec "$@"
