#!/usr/bin/env bash
# Method 1 against curl on the same files from nginx on 127.0.0.1, in one run,
# with bounds:
#
#   bash bench/transfer_bench.sh [build folder]     (default: build-sc-bench)
#   ROUNDS=n (5 unless told; never fewer)
#
# 1. One file of 256 MiB through the scheduler in method 1 against `curl -o`,
#    in rounds that take turns at going first. Per round: curl's seconds and
#    the program's line (see transfer_bench.cpp): "seconds" from the first
#    tick to the finished list, "from_start" from the click on "开始下载", and
#    the growth of resident memory. Bounds: the median ratio program/curl from
#    the first tick at most 1.25 (at least 80 % of curl's throughput), and the
#    largest growth under 32 MiB. The median ratio from the click is shown
#    beside it.
# 2. 200 files of 20 KiB, method 1, interval 0: the median from the click to
#    the finished list under 0.5 s.
# Every file received must be byte-identical to the one served.
#
# Exits 1 when a figure is out of its bound or a file differs. nginx and curl
# are installed with apt-get when missing. nginx runs from a temporary
# configuration on a free port as a process of this script only (no system
# service is touched) and is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build-sc-bench}
ROUNDS=${ROUNDS:-5}
[ "$ROUNDS" -ge 5 ] || ROUNDS=5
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
    stop_local_nginx
    rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/www/many" "$WORK/logs" "$WORK/temp"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$WORK/www/big.bin"
for i in $(seq 0 $((MANY - 1))); do head -c $((20 * 1024)) /dev/urandom >"$WORK/www/many/f$i.bin"; done
start_local_nginx "$WORK"
URL=$BASE_URL
curl -sf -o /dev/null "$URL/many/f0.bin"
cat "$WORK/www/big.bin" "$WORK"/www/many/*.bin >/dev/null

echo "load: $(uptime | sed 's/.*load average: //') on $(nproc) cores"

pass=1

# curl's seconds for the large file, which it must receive unchanged.
curl_round() {
    rm -rf "$WORK/out-curl" && mkdir -p "$WORK/out-curl"
    sync
    local t0 t1
    t0=$(date +%s.%N)
    curl -sf -o "$WORK/out-curl/big.bin" "$URL/big.bin"
    t1=$(date +%s.%N)
    cmp -s "$WORK/www/big.bin" "$WORK/out-curl/big.bin" || touch "$WORK/different"
    python3 -c "print(f'{$t1 - $t0:.3f}')"
}

# The program's line for the large file, which it must receive unchanged.
program_round() {
    rm -rf "$WORK/out-program" && mkdir -p "$WORK/out-program"
    sync
    "$BENCH" single "$URL/big.bin" "$WORK/out-program" || touch "$WORK/unfinished"
    cmp -s "$WORK/www/big.bin" "$WORK/out-program/big.bin" || touch "$WORK/different"
}

# The program's line for the small files, which it must receive unchanged.
many_round() {
    rm -rf "$WORK/out-many" && mkdir -p "$WORK/out-many"
    "$BENCH" many "$URL/many" $MANY "$WORK/out-many" || touch "$WORK/unfinished"
    local i
    for i in $(seq 0 $((MANY - 1))); do
        cmp -s "$WORK/www/many/f$i.bin" "$WORK/out-many/f$i.bin" || touch "$WORK/different"
    done
}

echo
echo "1. one file of 256 MiB, $ROUNDS rounds, curl and the program taking turns at going first"
rounds_against_curl "$ROUNDS" 1.25 curl_round program_round || pass=0

echo
echo "2. $MANY files of 20 KiB, method 1, interval 0, $ROUNDS rounds"
click_to_finish "$ROUNDS" many_round || pass=0

echo
echo "load: $(uptime | sed 's/.*load average: //')"
[ ! -e "$WORK/different" ] || { echo "OUT OF BOUNDS: a received file differs from the served one"; pass=0; }
[ ! -e "$WORK/unfinished" ] || { echo "OUT OF BOUNDS: a run of the program did not finish every item"; pass=0; }
if [ $pass = 1 ]; then echo "all figures within their bounds"; else exit 1; fi
