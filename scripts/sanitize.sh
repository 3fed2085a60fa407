#!/usr/bin/env bash
# Builds the test suites with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them. The browser engine's own library trips ASan's new/delete size
# check inside Chromium, so that one check is switched off.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_TESTS=ON -DQUILLMERE_SANITIZE=ON
cmake --build build-asan
export ASAN_OPTIONS="detect_leaks=0:new_delete_type_mismatch=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
cd build-asan
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 1500 "$@"
