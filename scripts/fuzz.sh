#!/usr/bin/env bash
# Builds the fuzz target of the naming and type-detection rules with clang
# (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it for a
# bounded time: FUZZ_SECONDS (default 55). Any crash, sanitizer report or
# broken promise fails the script; the crashing input is left in the build
# folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-55}"

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

# A few seeds so that the run starts on the interesting paths.
seeds="$build/seeds"
corpus="$build/corpus"
mkdir -p "$seeds" "$corpus"
printf '%%PDF-1.4\n%%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n' >"$seeds/pdf"
printf 'MZ\x00' >"$seeds/mz-short"
printf '<html><title>\r\n' >"$seeds/page-15"
printf '<title>\x81html>' >"$seeds/page-trail-byte"
printf 'text/html; charset=gbk\nContent-Type: text/html\r\nContent-Disposition: attachment; filename="Paper[7].PDF"\r\n' >"$seeds/headers"
printf 'application/octet-stream\nContent-Disposition: inline; filename*=UTF-8'"''"'a.pdf; filename=x.caj\r\n' >"$seeds/disposition"
printf 'http://host/doi/pdf/A [x] note[2147483647].pdf' >"$seeds/address"
printf 'http://host/doi/pdf/%s' "$(printf '[]%.0s' $(seq 130))" >"$seeds/brackets"
printf '..\t\033[31mAnnual report\xe2\x80\xaefdp.exe\xc2\x85' >"$seeds/controls"
printf '[TARGET]\r\nDOCTYPE=1\r\nA1=a\r\nA2=b\r\nB1=c\r\nB2=d\r\nC1=e\r\nC2=f\r\nD1=g\r\nD2=h\r\n' >"$seeds/markers"
{ printf '\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1'; head -c 504 /dev/zero; printf '\xec\xa5\xc1'; } >"$seeds/compound"

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
"$build/naming_detection_fuzz" -max_total_time="$seconds" -max_len=12288 -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/naming_detection.dict -artifact_prefix="$build/" -print_final_stats=1 "$corpus" "$seeds"
