#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under CTest; then the same tests under
# the sanitizers, and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEMS_WERROR="$werror" >/dev/null
cmake --build build -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure -j"$(nproc)")

# --- Sanitizers: the whole suite again, built with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer in build-asan/; any report fails its test.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEMS_SANITIZE=ON \
    -DEMS_WERROR="$werror" >/dev/null
cmake --build build-asan -j"$(nproc)"
(
    source tests/sanitizers/options.sh
    cd build-asan && ctest --output-on-failure -j"$(nproc)"
)

# --- Fuzzing: each libFuzzer target for about 20 s on its seed corpus (clang, build-fuzz/).
./fuzz.sh 20
