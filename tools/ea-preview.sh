#!/usr/bin/env bash
# tools/ea-preview.sh [FORM.xlsx] [OUTDIR]: converts a filled EA form to PDF with LibreOffice
# (headless) and its pages to PNG, to see the form as it prints. Without a form, one is filled
# from sample data through the EA window (ems-ea-sample). OUTDIR defaults to ./ea-preview.
# Needs libreoffice-calc-nogui and poppler-utils.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
form="${1:-}"
out="$(mkdir -p "${2:-ea-preview}" && cd "${2:-ea-preview}" && pwd)"
# A private profile: LibreOffice refuses to start beside another instance using the same one.
profile="$(mktemp -d "${TMPDIR:-/tmp}/ems-ea-preview-XXXXXX")"
trap 'rm -rf "$profile"' EXIT
if [ -z "$form" ]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build" -j"$(nproc)" --target ems-ea-sample >/dev/null
    form="$out/ea-sample.xlsx"
    "$root/build/tools/ems-ea-sample" "$form" >/dev/null 2>"$profile/sample.log" ||
        { cat "$profile/sample.log" >&2; exit 1; }
fi
name="$(basename "${form%.*}")"
soffice -env:UserInstallation="file://$profile" --headless --convert-to pdf --outdir "$out" \
    "$form" >/dev/null 2>&1
pdf="$out/$name.pdf"
[ -s "$pdf" ] || { echo "ea-preview: LibreOffice made no PDF of $form" >&2; exit 1; }
rm -f "$out/$name"-*.png
pdftoppm -png -r 110 "$pdf" "$out/$name"
pages="$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')"
size="$(pdfinfo "$pdf" | awk -F': *' '/^Page size:/ {print $2}')"
echo "$pdf: $pages page(s), $size"
ls "$out/$name"-*.png
