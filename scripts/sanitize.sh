#!/usr/bin/env bash
# Builds the test suites with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them. The browser engine's own library trips ASan's new/delete size
# check inside Chromium, so that one check is switched off.
# Arguments go to ctest.
#
# The test command checks the core's own test program (test_core: no windows,
# no browser) this way in every run; this script checks everything.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
bash scripts/setup.sh
# Line tables are enough for the sanitizers' reports.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQUILLMERE_TESTS=ON \
  -DQUILLMERE_SANITIZE=ON
cmake --build "$build"
export ASAN_OPTIONS="detect_leaks=0:new_delete_type_mismatch=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 1500 "$@"
