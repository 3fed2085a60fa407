#!/usr/bin/env bash
# Method 1 against curl on the same files from nginx on 127.0.0.1, in one run:
#   1. one file of 256 MiB: throughput of the program's transfer and of
#      `curl -o`, and how much the program's resident memory grew meanwhile;
#   2. 200 files of 20 KiB through the scheduler in method 1 with interval 0.
#
#   bash bench/transfer_bench.sh [build folder]     (default: build-sc-bench)
#
# nginx and curl are installed with apt-get when missing. nginx runs from a
# temporary configuration on a free port as a process of this script only (no
# system service is touched) and is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build-sc-bench}
ROUNDS=${ROUNDS:-3}

source "$ROOT/bench/localnginx.sh"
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

mkdir -p "$WORK/www/many" "$WORK/logs" "$WORK/temp" "$WORK/out-curl" "$WORK/out-program" "$WORK/out-many"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$WORK/www/big.bin"
for i in $(seq 0 199); do head -c $((20 * 1024)) /dev/urandom >"$WORK/www/many/f$i.bin"; done
start_local_nginx "$WORK"
URL=$BASE_URL
curl -sf -o /dev/null "$URL/many/f0.bin"

now() { date +%s.%N; }
SIZE=$(stat -c %s "$WORK/www/big.bin")
best_curl=0
best_program=0
worst_growth=0
echo
echo "1. one file of 256 MiB, $ROUNDS rounds, curl and the program in turn"
for round in $(seq "$ROUNDS"); do
    sync
    rm -f "$WORK/out-curl/big.bin"
    t0=$(now)
    curl -sf -o "$WORK/out-curl/big.bin" "$URL/big.bin"
    t1=$(now)
    curl_mibps=$(python3 -c "print(f'{$SIZE/1048576/($t1-$t0):.1f}')")
    cmp -s "$WORK/www/big.bin" "$WORK/out-curl/big.bin" || { echo "curl copy differs"; exit 1; }

    sync
    rm -f "$WORK/out-program/big.bin"
    line=$("$BENCH" single "$URL/big.bin" "$WORK/out-program")
    cmp -s "$WORK/www/big.bin" "$WORK/out-program/big.bin" || { echo "program copy differs"; exit 1; }
    program_mibps=$(sed 's/.*mibps=\([0-9.]*\).*/\1/' <<<"$line")
    growth=$(sed 's/.*growth_kib=\([-0-9]*\).*/\1/' <<<"$line")
    echo "   round $round: curl -o ${curl_mibps} MiB/s; program ${program_mibps} MiB/s, memory grew $((growth / 1024)) MiB ($line)"
    best_curl=$(python3 -c "print(max($best_curl, $curl_mibps))")
    best_program=$(python3 -c "print(max($best_program, $program_mibps))")
    worst_growth=$(python3 -c "print(max($worst_growth, $growth))")
done
ratio=$(python3 -c "print(f'{$best_program/$best_curl:.2f}')")
echo "   best: curl ${best_curl} MiB/s, program ${best_program} MiB/s, ratio ${ratio} (wanted >= 0.80)"
echo "   largest memory growth during a transfer: $((worst_growth / 1024)) MiB (wanted < 32 MiB)"

echo
echo "2. 200 files of 20 KiB, method 1, interval 0"
line=$("$BENCH" many "$URL/many" 200 "$WORK/out-many")
echo "   $line"
seconds=$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$line")
for i in 0 99 199; do cmp -s "$WORK/www/many/f$i.bin" "$WORK/out-many/f$i.bin" || { echo "f$i differs"; exit 1; }; done
echo "   ${seconds} s from 开始下载 to the finished list, the first scheduler tick (1 s) included (wanted < 5 s)"

echo
pass=1
python3 -c "import sys; sys.exit(0 if $best_program >= 0.8 * $best_curl else 1)" || pass=0
[ "$worst_growth" -lt $((32 * 1024)) ] || pass=0
python3 -c "import sys; sys.exit(0 if $seconds < 5 else 1)" || pass=0
if [ $pass -eq 1 ]; then echo "all figures within their bounds"; else echo "SOME FIGURES OUT OF BOUNDS"; exit 1; fi
