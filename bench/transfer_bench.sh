#!/usr/bin/env bash
# Method 1 against curl on the same files from nginx on 127.0.0.1, in one run,
# with bounds:
#
#   bash bench/transfer_bench.sh [build folder]     (default: build-bench)
#   ROUNDS=n       rounds of each comparison (5 unless told; never fewer)
#   BIG_ROUNDS=n   rounds of the 1 GiB comparison (3 unless told)
#   BENCH_BUSY=n   n programs spinning on the processor beside the whole run
#                  (0 unless told): the figures of a busy machine
#
# 1. One file of 256 MiB through the scheduler in method 1 against `curl -o`,
#    in rounds that take turns at going first.
# 2. 200 files of 20 KiB, method 1, interval 0: the time from the click on
#    "开始下载" to the finished list.
# 3. One file of 1 GiB against `curl -o`, as in 1.
# The bounds (bench/benchfigures.sh): in 1 and 3 the median ratios
# program/curl of wall-clock time (<= 1.1) and of processor time (<= 1.0); in
# every section a memory growth under 32 MiB; in 2 a median under 0.5 s. Per
# round: curl's wall-clock and processor seconds and the program's line (see
# transfer_bench.cpp). Every file received, by curl or by the program, must be
# byte-identical to the one served.
#
# Exits 1 when a figure is out of its bound or a file differs. nginx and curl
# are installed with apt-get when missing. nginx runs from a temporary
# configuration on a free port as a process of this script only (no system
# service is touched) and is stopped at the end, as are the busy programs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build-bench}
ROUNDS=${ROUNDS:-5}
[ "$ROUNDS" -ge 5 ] || ROUNDS=5
BIG_ROUNDS=${BIG_ROUNDS:-3}
BENCH_BUSY=${BENCH_BUSY:-0}
MANY=200

source "$ROOT/bench/localnginx.sh"
source "$ROOT/bench/benchfigures.sh"
ensure_nginx_and_curl

echo "building the bench program in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_BENCH=ON -DQUILLMERE_TESTS=OFF >/dev/null
ninja -C "$BUILD" -j2 transfer_bench >/dev/null
BENCH="$BUILD/bench/transfer_bench"

WORK=$(mktemp -d /tmp/transfer-bench.XXXXXX)
cleanup() {
    stop_busy
    stop_local_nginx
    rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/www/many" "$WORK/logs" "$WORK/temp"
bench_data "$WORK/www/big.bin" $((256 * 1024 * 1024)) big
bench_data "$WORK/www/huge.bin" $((1024 * 1024 * 1024)) huge
for i in $(seq 0 $((MANY - 1))); do bench_data "$WORK/www/many/f$i.bin" $((20 * 1024)) "many$i"; done
start_local_nginx "$WORK"
URL=$BASE_URL
curl -sf -o /dev/null "$URL/many/f0.bin"
cat "$WORK"/www/*.bin "$WORK"/www/many/*.bin >/dev/null

start_busy "$BENCH_BUSY"
echo "load: $(uptime | sed 's/.*load average: //') on $(nproc) cores; ${BENCH_BUSY} busy programs beside the run"

pass=1

# curl_round NAME: curl's "wall cpu" for the served file NAME, which it must
# receive unchanged.
curl_round() {
    rm -rf "$WORK/out-curl" && mkdir -p "$WORK/out-curl"
    sync
    timed_curl -sf -o "$WORK/out-curl/$1" "$URL/$1"
    same_file "$WORK/www/$1" "$WORK/out-curl/$1" curl
    rm -rf "$WORK/out-curl"
}

# program_round NAME: the program's line for the served file NAME, which it
# must receive unchanged.
program_round() {
    rm -rf "$WORK/out-program" && mkdir -p "$WORK/out-program"
    sync
    "$BENCH" single "$URL/$1" "$WORK/out-program" || touch "$WORK/unfinished"
    same_file "$WORK/www/$1" "$WORK/out-program/$1" program
    rm -rf "$WORK/out-program"
}
curl_big() { curl_round big.bin; }
program_big() { program_round big.bin; }
curl_huge() { curl_round huge.bin; }
program_huge() { program_round huge.bin; }

# The program's line for the small files, which it must receive unchanged.
many_round() {
    rm -rf "$WORK/out-many" && mkdir -p "$WORK/out-many"
    "$BENCH" many "$URL/many" $MANY "$WORK/out-many" || touch "$WORK/unfinished"
    local i
    for i in $(seq 0 $((MANY - 1))); do
        same_file "$WORK/www/many/f$i.bin" "$WORK/out-many/f$i.bin" "program, small files"
    done
}

echo
echo "1. one file of 256 MiB, $ROUNDS rounds, curl and the program taking turns at going first"
rounds_against_curl "$ROUNDS" curl_big program_big || pass=0

echo
echo "2. $MANY files of 20 KiB, method 1, interval 0, $ROUNDS rounds"
click_to_finish "$ROUNDS" many_round || pass=0

echo
echo "3. one file of 1 GiB, $BIG_ROUNDS rounds, curl and the program taking turns at going first"
rounds_against_curl "$BIG_ROUNDS" curl_huge program_huge || pass=0

echo
echo "load: $(uptime | sed 's/.*load average: //')"
[ ! -e "$WORK/different" ] || { echo "OUT OF BOUNDS: a received file differs from the served one"; pass=0; }
[ ! -e "$WORK/unfinished" ] || { echo "OUT OF BOUNDS: a run of the program did not finish every item"; pass=0; }
if [ $pass = 1 ]; then echo "all figures within their bounds"; else exit 1; fi
