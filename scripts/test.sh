#!/usr/bin/env bash
# Sets up and builds the test suite, runs a bounded run of every fuzz target
# (the quicker check first), then the whole suite (offscreen: no X server
# needed), in which the core's own test program is built with AddressSanitizer
# and UndefinedBehaviorSanitizer, and last makes the Debian package and checks
# it. Prints how long each stage took at the end,
# also when one fails. Arguments go to ctest for the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=()
report() {
  if [ ${#stages[@]} -gt 0 ]; then
    printf 'stage times:\n'
    printf '  %s\n' "${stages[@]}"
  fi
}
trap report EXIT
stage() {
  local name="$1" start=$SECONDS
  shift
  "$@"
  stages+=("$name: $((SECONDS - start)) s")
}

stage setup bash scripts/setup.sh
# Line tables are all the debug information a failing test needs here; full
# debug information makes the build much slower on a small machine.
stage configure cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DQUILLMERE_TESTS=ON -DQUILLMERE_SANITIZE_CORE_TESTS=ON
stage build cmake --build build-tests
stage fuzz bash scripts/fuzz.sh
stage tests bash -c 'cd build-tests && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 1500 "$@"' tests "$@"
# The Debian package: the program alone built once more in Release, packaged
# and checked (control fields, contents, lintian and what it installs).
stage package bash scripts/package.sh
stage package-check bash scripts/check-package.sh
stages+=("total: $SECONDS s")
