#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (offscreen: no X server needed),
# with a bounded fuzzing run of the naming and type-detection rules first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_TESTS=ON
cmake --build build-tests
bash scripts/fuzz.sh
cd build-tests
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 1500 "$@"
