#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (offscreen: no X server needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_TESTS=ON
cmake --build build-tests
cd build-tests
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 1500 "$@"
cd ..
bash scripts/fuzz.sh
