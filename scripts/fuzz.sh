#!/usr/bin/env bash
# Builds every fuzz target (fuzz/*_fuzz.cpp) with clang (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each one for a bounded
# time: FUZZ_SECONDS per target (default 10; 0 = no time limit), FUZZ_JOBS
# targets at a time (default: one per core).
# FUZZ_TARGETS="harvest_rules cookie_file" runs only those; arguments go to
# every target. A long run, faster without AddressSanitizer, and then the
# corpus it grew through the full build:
#   FUZZ_SANITIZERS=undefined FUZZ_BUILD_DIR=build-fuzz-fast FUZZ_SECONDS=0 \
#     bash scripts/fuzz.sh -runs=10000000
#   FUZZ_TARGETS=T FUZZ_SECONDS=0 bash scripts/fuzz.sh -runs=0 build-fuzz-fast/corpus/T
# Any crash, sanitizer report or broken promise fails the script; the input
# that caused it is left in the build folder as <target>-crash-..., and the
# target's whole output in <target>.log beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-10}"

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLMERE_FUZZ_SANITIZERS="${FUZZ_SANITIZERS:-address,undefined}" >/dev/null
cmake --build "$build"

# A few seeds of the naming and type-detection target, made here because they
# are binary: they start the run on the interesting paths.
seeds="$build/seeds/naming_detection"
mkdir -p "$seeds"
printf '%%PDF-1.4\n%%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n' >"$seeds/pdf"
printf 'MZ\x00' >"$seeds/mz-short"
printf '<html><title>\r\n' >"$seeds/page-15"
printf '<title>\x81html>' >"$seeds/page-trail-byte"
printf 'text/html; charset=gbk\nContent-Type: text/html\r\nContent-Disposition: attachment; filename="Paper[7].PDF"\r\n' >"$seeds/headers"
printf 'application/octet-stream\nContent-Disposition: inline; filename*=UTF-8'"''"'a.pdf; filename=x.caj\r\n' >"$seeds/disposition"
printf 'http://host/doi/pdf/A [x] note[2147483647].pdf' >"$seeds/address"
printf 'http://host/[0]\x80}\x80' >"$seeds/bare-bracket"
printf 'http://host/doi/pdf/%s' "$(printf '[]%.0s' $(seq 130))" >"$seeds/brackets"
printf '..\t\033[31mAnnual report\xe2\x80\xaefdp.exe\xc2\x85' >"$seeds/controls"
printf '[TARGET]\r\nDOCTYPE=1\r\nA1=a\r\nA2=b\r\nB1=c\r\nB2=d\r\nC1=e\r\nC2=f\r\nD1=g\r\nD2=h\r\n' >"$seeds/markers"
{ printf '\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1'; head -c 504 /dev/zero; printf '\xec\xa5\xc1'; } >"$seeds/compound"

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

targets=()
for binary in "$build"/*_fuzz; do
  name="${binary##*/}"
  targets+=("${name%_fuzz}")
done
[ -n "${FUZZ_TARGETS:-}" ] && read -r -a targets <<<"$FUZZ_TARGETS"

# One target's bounded run; its status line when it passes, the end of its
# output when it fails.
run_target() {
  local name="$1" start=$SECONDS
  local options=(-max_total_time="$seconds" -max_len=12288 -timeout=10 -rss_limit_mb=2048
    -artifact_prefix="$build/$name-" -print_final_stats=1)
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  local inputs=("$build/corpus/$name")
  mkdir -p "$build/corpus/$name"
  local dir
  for dir in "fuzz/seeds/$name" "$build/seeds/$name"; do
    [ -d "$dir" ] && inputs+=("$dir")
  done
  local log="$build/$name.log"
  if ! "$build/${name}_fuzz" "${options[@]}" "${extra[@]}" "${inputs[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $name failed (whole output: $log)" >&2
    return 1
  fi
  # The last status line carries the coverage: cov (edges) and ft (features).
  local summary
  summary="$(grep -E '^#[0-9]+' "$log" | tail -n 1)"
  echo "fuzz $name: $((SECONDS - start)) s, ${summary:-no status line}"
}

# The targets run side by side, FUZZ_JOBS at a time (default: one per core).
extra=("$@")
at_once="${FUZZ_JOBS:-$(nproc)}"
running=0
failed=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$at_once" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
