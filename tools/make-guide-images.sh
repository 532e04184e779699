#!/usr/bin/env bash
# tools/make-guide-images.sh: makes the pictures of docs/guide.md in docs/images: every window
# that the screenshot tool (ems-screens) renders, a payslip and a Bonus payslip of the guide's
# month as ems-payslips writes them, and the guide's EA form as it prints (tools/ea-preview.sh).
# The pictures are committed; run this again after a change to a window. Needs poppler-utils and
# libreoffice-calc-nogui (packages.txt). JOBS sets the build's parallel jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
images="$root/docs/images"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"${JOBS:-$(nproc)}" --target ems-screens ems-payslips ems-ea-sample \
    >/dev/null
tmp="$(mktemp -d "${TMPDIR:-/tmp}/ems-guide-XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
run() { # runs a step quietly, showing its output only when it fails
    "$@" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; echo "make-guide-images: $1 failed" >&2; exit 1; }
}
mkdir -p "$images"
rm -f "$images"/*.png
run "$root/build/tools/ems-screens" "$images"
# The month of the guide's payslips (tools/screens/story.h) and its new employee.
run "$root/build/tools/ems-screens" --workdir "$tmp/work"
run "$root/build/tools/ems-payslips" "$tmp/work" Jan 2026 "$tmp/slips" --date 31-01-2026
run pdftoppm -png -r 72 -singlefile "$tmp/slips/R004.pdf" "$images/e_payslip"
run "$root/build/tools/ems-payslips" "$tmp/work" Bonus 2026 "$tmp/bonus" --date 31-01-2026
run pdftoppm -png -r 72 -singlefile "$tmp/bonus/R001.pdf" "$images/e_payslip_bonus"
run "$root/tools/ea-preview.sh" "" "$tmp/ea"
cp "$tmp/ea/ea-sample-1.png" "$images/ea_form.png"
ls "$images"
