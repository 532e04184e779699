#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ and runs each one for
# SECONDS, starting from its seed corpus fuzz/corpus/<target>/. New inputs are kept in
# build-fuzz/corpus/<target>/, crashing inputs in build-fuzz/crashes/. Exits non-zero when a
# target crashes, leaks or trips a sanitizer; its log is shown.
# Usage: ./fuzz.sh SECONDS [TARGET...]
set -euo pipefail
cd "$(dirname "$0")"
seconds="${1:?usage: ./fuzz.sh SECONDS [TARGET...]}"
shift
scripts/ensure-packages.sh
source tests/sanitizers/options.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DEMS_FUZZ=ON -DBUILD_TESTING=OFF -DEMS_WERROR="$werror" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz

out=build-fuzz/runs
rm -rf "$out"
mkdir -p "$out" build-fuzz/crashes
names=()
while read -r name flags; do
    [ -n "$name" ] || continue
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
    names+=("$name")
    mkdir -p "build-fuzz/corpus/$name"
    (
        rc=0
        # shellcheck disable=SC2086 # the flags are separate words
        build-fuzz/fuzz/fuzz_"$name" $flags -max_total_time="$seconds" -timeout=10 \
            -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$name-" \
            "build-fuzz/corpus/$name" "fuzz/corpus/$name" >"$out/$name.log" 2>&1 || rc=$?
        echo "$rc" >"$out/$name.rc"
    ) &
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
done <build-fuzz/fuzz/targets.txt
wait
if [ ${#names[@]} -eq 0 ]; then
    echo "fuzz.sh: no such target: $*" >&2
    exit 2
fi

failed=0
for name in "${names[@]}"; do
    rc="$(cat "$out/$name.rc")"
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log" | tail -1)"
    if [ "$rc" -eq 0 ]; then
        printf 'fuzz %-16s %12s runs in %ss, no crash\n' "$name" "${runs:-?}" "$seconds"
    else
        failed=1
        printf 'fuzz %-16s FAILED (exit %s); log %s:\n' "$name" "$rc" "$out/$name.log"
        tail -n 60 "$out/$name.log"
    fi
done
exit "$failed"
