#!/usr/bin/env bash
# Builds the Debian package orvalis_VERSION_amd64.deb in build-deb/, from a build of its own
# (the same build type as the tested one; CPack strips the programs), and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
rm -f build-deb/orvalis_*.deb
cmake --build build-deb -j"${JOBS:-$(nproc)}" --target package
ls "$PWD"/build-deb/orvalis_*.deb
