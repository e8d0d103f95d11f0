#!/usr/bin/env bash
# Installs what is missing, builds Quillet with its tests and runs the whole
# suite; arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-debian.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build/test
ctest --test-dir build/test --output-on-failure "$@"
