#!/usr/bin/env bash
# Method 2 of the download window against curl on the same files from nginx
# on 127.0.0.1, in one run, with bounds:
#
#   bench/multitransfer_bench.sh [rounds]      (5 unless told; never fewer)
#   BIG_ROUNDS=n   rounds of the 1 GiB comparison (3 unless told)
#   BENCH_BUSY=n   n programs spinning on the processor beside the whole run
#                  (0 unless told): the figures of a busy machine
#
# 1. Six files of 32 MiB: the program with six connections against
#    `curl --parallel --parallel-max 6`, in rounds that take turns at going
#    first.
# 2. The same six files with one connection against curl fetching them one
#    after the other (one connection, kept alive).
# 3. 200 files of 20 KiB with interval 0, with six connections and with one:
#    the time from the click on "开始下载" to the finished list.
# 4. One file of 1 GiB against `curl -o`, as in 1.
# The bounds (bench/benchfigures.sh): in 1, 2 and 4 the median ratios
# program/curl of wall-clock time (<= 1.1) and of processor time (<= 1.0); in
# every section a memory growth under 32 MiB; in 3 a median under 0.5 s. Per
# round: curl's wall-clock and processor seconds and the program's line (see
# multitransfer_bench.cpp). Every file received, by curl or by the program,
# must be byte-identical to the one served.
#
# The received files go to a folder under $BENCH_OUT (default: the temporary
# work folder, on the same disk as /tmp); point it elsewhere to see what
# another file system costs.
#
# Exits 1 when a figure is out of its bound or a file differs. Installs nginx
# and curl with apt-get when they are missing (no service is started: nginx
# runs here from a temporary configuration as a plain child process and is
# stopped at the end, as are the busy programs). Builds the benchmark program
# in $BUILD (default build-bench beside this folder, Release) unless
# $BENCH_PROGRAM names a built one.
set -euo pipefail

ROUNDS=${1:-5}
[ "$ROUNDS" -ge 5 ] || ROUNDS=5
BIG_ROUNDS=${BIG_ROUNDS:-3}
BENCH_BUSY=${BENCH_BUSY:-0}
FILES=6
SIZE_MIB=32
MANY=200
MANY_KIB=20
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
PROGRAM=${BENCH_PROGRAM:-$BUILD/bench/multitransfer_bench}

source "$ROOT/bench/localnginx.sh"
source "$ROOT/bench/benchfigures.sh"
ensure_nginx_and_curl

if [ -z "${BENCH_PROGRAM:-}" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_BENCH=ON \
        -DQUILLMERE_TESTS=OFF >/dev/null
    ninja -C "$BUILD" -j2 multitransfer_bench >/dev/null
fi

WORK=$(mktemp -d /tmp/multitransfer-bench.XXXXXX)
OUT=$(mktemp -d "${BENCH_OUT:-$WORK}/received.XXXXXX")
cleanup() {
    stop_busy
    stop_local_nginx
    rm -rf "$WORK" "$OUT"
}
trap cleanup EXIT

# The served files (the same bytes on every run); nginx's workers must be
# able to read them.
mkdir -p "$WORK/www/many" "$WORK/www/huge"
for i in $(seq 0 $((FILES - 1))); do
    bench_data "$WORK/www/f$i.bin" $((SIZE_MIB * 1024 * 1024)) "large$i"
done
for i in $(seq 0 $((MANY - 1))); do
    bench_data "$WORK/www/many/f$i.bin" $((MANY_KIB * 1024)) "many$i"
done
bench_data "$WORK/www/huge/f0.bin" $((1024 * 1024 * 1024)) huge

start_local_nginx "$WORK"
BASE=$BASE_URL
curl -sf -o /dev/null "$BASE/f0.bin"
# Everything served from the page cache from here on.
cat "$WORK"/www/*.bin "$WORK"/www/many/*.bin "$WORK"/www/huge/*.bin >/dev/null

start_busy "$BENCH_BUSY"
echo "load: $(uptime | sed 's/.*load average: //') on $(nproc) cores; ${BENCH_BUSY} busy programs beside the run; received files in $(df --output=fstype "$OUT" | tail -1) at $OUT"

# same_files FOLDER SERVED COUNT WHO: every f<i>.bin of FOLDER equals the
# served one.
same_files() {
    local i
    for i in $(seq 0 $(($3 - 1))); do same_file "$2/f$i.bin" "$1/f$i.bin" "$4"; done
}

# curl_round SERVED COUNT [OPTION...]: curl's "wall cpu" for COUNT files of
# the served folder, which it must receive unchanged.
curl_round() {
    local served=$1 count=$2
    shift 2
    local out=$OUT/curl
    rm -rf "$out" && mkdir -p "$out"
    local args=() i
    for i in $(seq 0 $((count - 1))); do args+=(-o "$out/f$i.bin" "$BASE${served#"$WORK/www"}/f$i.bin"); done
    sync
    timed_curl -sf --no-progress-meter "$@" "${args[@]}"
    same_files "$out" "$served" "$count" curl
    rm -rf "$out"
}

# program_round SERVED COUNT CONNECTIONS: the program's line for COUNT files
# of the served folder, which it must receive unchanged, every one of them.
program_round() {
    local out=$OUT/program
    rm -rf "$out" && mkdir -p "$out"
    sync
    "$PROGRAM" "$BASE${1#"$WORK/www"}" "$2" "$out/" "$3" 2>/dev/null || touch "$WORK/unfinished"
    same_files "$out" "$1" "$2" "program, $2 files, $3 connections"
    rm -rf "$out"
}
curl_parallel() { curl_round "$WORK/www" $FILES --parallel --parallel-max 6; }
program_six() { program_round "$WORK/www" $FILES 6; }
curl_sequential() { curl_round "$WORK/www" $FILES; }
program_one() { program_round "$WORK/www" $FILES 1; }
curl_huge() { curl_round "$WORK/www/huge" 1; }
program_huge() { program_round "$WORK/www/huge" 1 6; }

pass=1
echo
echo "1. $FILES files of $SIZE_MIB MiB ($((FILES * SIZE_MIB)) MiB of bodies), six connections against curl --parallel, $ROUNDS rounds"
rounds_against_curl "$ROUNDS" curl_parallel program_six || pass=0

echo
echo "2. the same files with one connection against curl one after the other, $ROUNDS rounds"
rounds_against_curl "$ROUNDS" curl_sequential program_one || pass=0

echo
echo "3. $MANY files of $MANY_KIB KiB, interval 0, $ROUNDS rounds each"
for connections in 6 1; do
    echo "   $connections connections:"
    click_to_finish "$ROUNDS" program_round "$WORK/www/many" $MANY $connections || pass=0
done

echo
echo "4. one file of 1 GiB, $BIG_ROUNDS rounds, curl and the program taking turns at going first"
rounds_against_curl "$BIG_ROUNDS" curl_huge program_huge || pass=0

echo
echo "load: $(uptime | sed 's/.*load average: //')"
[ ! -e "$WORK/different" ] || { echo "OUT OF BOUNDS: a received file differs from the served one"; pass=0; }
[ ! -e "$WORK/unfinished" ] || { echo "OUT OF BOUNDS: a run of the program did not finish every item"; pass=0; }
if [ $pass = 1 ]; then echo "all figures within their bounds"; else exit 1; fi
