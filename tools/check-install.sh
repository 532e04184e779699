#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks it as an installed copy: the file list, the
# menu entry, the icons, the manual pages, and the launcher's first and second use with a
# temporary data directory. Run by CTest; the launcher's password window is answered through
# its transcript file, so the password never reaches this script's output.
# usage: tools/check-install.sh BUILD_DIR PROGRAM...
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR PROGRAM..." >&2
    exit 2
fi
build="$1"
shift
programs=("$@")
tmp="$(mktemp -d /tmp/orvalis-install-check.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
fail() {
    echo "check-install: $*" >&2
    exit 1
}

if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    fail "cmake --install failed"
fi

# Exactly these files: no screenshot tool, build tool, benchmark or test.
expected=(share/applications/orvalis.desktop share/icons/hicolor/scalable/apps/orvalis.svg)
for p in "${programs[@]}"; do
    expected+=("bin/$p" "share/man/man1/$p.1.gz")
done
for s in 48 128 256; do
    expected+=("share/icons/hicolor/${s}x${s}/apps/orvalis.png")
done
# The libraries the programs load when they need them, relative to the prefix.
for l in ${EMS_INSTALLED_LIBRARIES:-}; do
    expected+=("$l")
done
if ! diff <(printf '%s\n' "${expected[@]}" | sort) \
    <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) >"$tmp/files.diff"; then
    cat "$tmp/files.diff" >&2
    fail "installed files differ from the expected list (< missing, > unexpected)"
fi

for p in "${programs[@]}"; do
    [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"
    # The page is a roff manual page of that program, in section 1.
    title="$(gzip -dc "$prefix/share/man/man1/$p.1.gz" | grep -m1 '^\.TH ' || true)"
    [ "$title" != "" ] && [ "$(echo "$title" | awk '{print $2, $3}')" = "${p^^} 1" ] ||
        fail "share/man/man1/$p.1.gz has no '.TH ${p^^} 1' line (got: $title)"
    gzip -dc "$prefix/share/man/man1/$p.1.gz" | grep -q '^\.SH NAME' ||
        fail "share/man/man1/$p.1.gz has no NAME section"
done

# Icons: PNG files of their nominal size (width and height from the IHDR chunk).
for s in 48 128 256; do
    png="$prefix/share/icons/hicolor/${s}x${s}/apps/orvalis.png"
    [ "$(head -c 4 "$png" | tail -c 3)" = "PNG" ] || fail "$png is not a PNG file"
    size="$(od -An -tu1 -j16 -N8 "$png" |
        awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')"
    [ "$size" = "${s}x${s}" ] || fail "$png is $size, not ${s}x${s}"
done

# Menu entry: valid, starting an installed program, with the installed icon's name.
desktop="$prefix/share/applications/orvalis.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects orvalis.desktop"
exec_line="$(grep -m1 '^Exec=' "$desktop" | cut -d= -f2 | awk '{print $1}')"
[ -x "$prefix/bin/$exec_line" ] || fail "Exec=$exec_line is not an installed program"
grep -qx 'Icon=orvalis' "$desktop" || fail "the menu entry does not use the orvalis icon"
grep -qx 'Categories=Office;Finance;' "$desktop" || fail "the menu entry is not in Office;Finance;"

# The launcher's first and second use, with every per-user place inside the temporary tree.
mkdir -p "$tmp/home" "$tmp/runtime"
chmod 700 "$tmp/runtime"
data="$tmp/data/orvalis"
windows="$tmp/windows.txt"
launch() {
    env -u EMS_WORKDIR HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
        XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" QT_QPA_PLATFORM=offscreen \
        EMS_LAUNCH_TRANSCRIPT="$windows" "$prefix/bin/orvalis-launch" --prepare-only \
        >"$tmp/out" 2>"$tmp/err"
}
launch || {
    cat "$tmp/out" "$tmp/err" >&2
    fail "first orvalis-launch --prepare-only failed"
}
[ -s "$data/ems.db" ] || fail "no ems.db in the data directory"
for f in images/catlogin.jpg images/orvalis.png images/catlogo.png settings.ini; do
    [ -s "$data/$f" ] || fail "no $f in the data directory"
done
[ -d "$data/Salary_receipt" ] || fail "no Salary_receipt in the data directory"
[ "$(stat -c %a "$data")" = 700 ] || fail "the data directory is not private (mode 0700)"
grep -qx "Prepared $data" "$tmp/out" || fail "first run did not say it prepared $data"
[ -f "$windows" ] || fail "the first run showed no window"
[ "$(stat -c %a "$windows")" = 600 ] || fail "the window transcript is not private"
grep -qx 'First administrator ID: admin' "$windows" || fail "the window does not show the ID"
password="$(sed -n 's/^Password: //p' "$windows")"
[ ${#password} -ge 12 ] || fail "the window does not show a generated password"
if grep -qF -- "$password" "$tmp/out" "$tmp/err"; then
    fail "the password appeared on the launcher's output"
fi
# Nothing written for the user outside the data directory.
others="$(cd "$tmp" && find home config cache -type f 2>/dev/null || true)"
[ -z "$others" ] || fail "files written outside the data directory: $others"

# Second use: prepares nothing, shows nothing, leaves the database alone.
before="$(sha256sum "$data/ems.db")"
rm -f "$windows"
launch || {
    cat "$tmp/out" "$tmp/err" >&2
    fail "second orvalis-launch --prepare-only failed"
}
[ ! -e "$windows" ] || fail "the second run showed a window: $(head -1 "$windows")"
grep -qx "Already prepared: $data" "$tmp/out" || fail "second run did not say it was prepared"
[ "$(sha256sum "$data/ems.db")" = "$before" ] || fail "the second run changed ems.db"

echo "install check: ${#expected[@]} files installed as expected; menu entry valid;" \
    "launcher prepared $data once"
