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

now() { date +%s.%N; }
field() { sed -E "s/.* $1=([-0-9.]+).*/\\1/" <<<"$2"; }
median() { python3 -c "import statistics, sys; print(f'{statistics.median(map(float, sys.argv[1:])):.3f}')" "$@"; }

pass=1
fail() {
    echo "OUT OF BOUNDS: $*"
    pass=0
}

curl_round() {
    rm -rf "$WORK/out-curl" && mkdir -p "$WORK/out-curl"
    local t0 t1
    t0=$(now)
    curl -sf -o "$WORK/out-curl/big.bin" "$URL/big.bin"
    t1=$(now)
    cmp -s "$WORK/www/big.bin" "$WORK/out-curl/big.bin" || echo "curl's copy differs" >&2
    python3 -c "print(f'{$t1 - $t0:.3f}')"
}

program_round() {
    rm -rf "$WORK/out-program" && mkdir -p "$WORK/out-program"
    "$BENCH" single "$URL/big.bin" "$WORK/out-program" || touch "$WORK/unfinished"
    cmp -s "$WORK/www/big.bin" "$WORK/out-program/big.bin" || touch "$WORK/different"
}

echo
echo "1. one file of 256 MiB, $ROUNDS rounds, curl and the program taking turns at going first"
curl_times=()
tick_times=()
click_times=()
growths=()
for round in $(seq "$ROUNDS"); do
    sync
    if [ $((round % 2)) = 1 ]; then
        c=$(curl_round)
        sync
        line=$(program_round)
    else
        line=$(program_round)
        sync
        c=$(curl_round)
    fi
    curl_times+=("$c")
    tick_times+=("$(field seconds "$line")")
    click_times+=("$(field from_start "$line")")
    growths+=("$(field growth_kib "$line")")
    echo "   round $round: curl_seconds=$c $line"
done
c=$(median "${curl_times[@]}")
t=$(median "${tick_times[@]}")
k=$(median "${click_times[@]}")
ratio_tick=$(python3 -c "print(f'{$t / $c:.2f}')")
ratio_click=$(python3 -c "print(f'{$k / $c:.2f}')")
growth_kib=$(printf '%s\n' "${growths[@]}" | sort -n | tail -1)
echo "   median: curl ${c} s, program ${t} s from the first tick, ${k} s from the click"
echo "   ratio from the first tick ${ratio_tick} (bound <= 1.25), from the click ${ratio_click}"
echo "   largest memory growth during a transfer: $((growth_kib / 1024)) MiB (bound < 32 MiB)"
python3 -c "import sys; sys.exit(0 if $t <= 1.25 * $c else 1)" || fail "ratio from the first tick ${ratio_tick} > 1.25"
[ "$growth_kib" -lt $((32 * 1024)) ] || fail "memory growth $((growth_kib / 1024)) MiB"

echo
echo "2. $MANY files of 20 KiB, method 1, interval 0, $ROUNDS rounds"
clicks=()
for round in $(seq "$ROUNDS"); do
    rm -rf "$WORK/out-many" && mkdir -p "$WORK/out-many"
    line=$("$BENCH" many "$URL/many" $MANY "$WORK/out-many") || touch "$WORK/unfinished"
    for i in $(seq 0 $((MANY - 1))); do
        cmp -s "$WORK/www/many/f$i.bin" "$WORK/out-many/f$i.bin" || touch "$WORK/different"
    done
    clicks+=("$(field from_start "$line")")
    [ "$round" != 1 ] || echo "   $line"
done
m=$(median "${clicks[@]}")
echo "   median ${m} s from 开始下载 to the finished list (bound < 0.5 s; rounds: ${clicks[*]})"
python3 -c "import sys; sys.exit(0 if $m < 0.5 else 1)" || fail "$MANY small files took ${m} s"

echo
echo "load: $(uptime | sed 's/.*load average: //')"
[ ! -e "$WORK/different" ] || fail "a received file differs from the served one"
[ ! -e "$WORK/unfinished" ] || fail "a run of the program did not finish every item"
if [ $pass = 1 ]; then echo "all figures within their bounds"; else exit 1; fi
