#!/usr/bin/env bash
# Method 2 of the download window against curl on the same files from nginx
# on 127.0.0.1, in one run, with bounds:
#
#   bench/multitransfer_bench.sh [rounds]      (5 unless told; never fewer)
#
# 1. Six files of 32 MiB: the program with six connections against
#    `curl --parallel --parallel-max 6`, in rounds that take turns at going
#    first. Per round: curl's seconds and the program's line (see
#    multitransfer_bench.cpp): "seconds" from the first tick (the transfers'
#    start) to the finished list, "from_start" from the click on "开始下载",
#    and the growth of resident memory. Bounds: the median ratio program/curl
#    from the first tick at most 1.1, and the largest growth under 32 MiB for
#    the 192 MiB of bodies. The median ratio from the click is shown beside it.
# 2. The same six files with one connection, one round.
# 3. 200 files of 20 KiB with interval 0, with six connections and with one:
#    the median from the click to the finished list under 0.5 s.
# Every file received, by curl or by the program, must be byte-identical to
# the one served.
#
# The received files go to a folder under $BENCH_OUT (default: the temporary
# work folder, on the same disk as /tmp); point it elsewhere to see what
# another file system costs.
#
# Exits 1 when a figure is out of its bound or a file differs. Installs nginx
# and curl with apt-get when they are missing (no service is started: nginx
# runs here from a temporary configuration as a plain child process and is
# stopped at the end). Builds the benchmark program in $BUILD (default
# build-mc-bench beside this folder's parent, Release) unless $BENCH_PROGRAM
# names a built one.
set -euo pipefail

ROUNDS=${1:-5}
[ "$ROUNDS" -ge 5 ] || ROUNDS=5
FILES=6
SIZE_MIB=32
MANY=200
MANY_KIB=20
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-mc-bench}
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
    stop_local_nginx
    rm -rf "$WORK" "$OUT"
}
trap cleanup EXIT

# The served files; nginx's workers must be able to read them.
mkdir -p "$WORK/www/many"
for i in $(seq 0 $((FILES - 1))); do
    head -c $((SIZE_MIB * 1024 * 1024)) /dev/urandom >"$WORK/www/f$i.bin"
done
for i in $(seq 0 $((MANY - 1))); do
    head -c $((MANY_KIB * 1024)) /dev/urandom >"$WORK/www/many/f$i.bin"
done

start_local_nginx "$WORK"
BASE=$BASE_URL
curl -sf -o /dev/null "$BASE/f0.bin"
# Everything served from the page cache from here on.
cat "$WORK"/www/*.bin "$WORK"/www/many/*.bin >/dev/null

echo "load: $(uptime | sed 's/.*load average: //') on $(nproc) cores; received files in $(df --output=fstype "$OUT" | tail -1) at $OUT"

# same_files FOLDER SERVED COUNT WHO: every f<i>.bin of FOLDER equals the
# served one; a difference is reported and marked.
same_files() {
    local i
    for i in $(seq 0 $(($3 - 1))); do
        if ! cmp -s "$1/f$i.bin" "$2/f$i.bin"; then
            echo "$4: f$i.bin differs from the served file" >&2
            touch "$WORK/different"
        fi
    done
}

# curl's seconds for the six large files, which it must receive unchanged.
curl_round() {
    local out=$OUT/curl
    rm -rf "$out" && mkdir -p "$out"
    local args=() i start end
    for i in $(seq 0 $((FILES - 1))); do args+=(-o "$out/f$i.bin" "$BASE/f$i.bin"); done
    start=$(date +%s.%N)
    curl -sf --no-progress-meter --parallel --parallel-max 6 "${args[@]}"
    end=$(date +%s.%N)
    same_files "$out" "$WORK/www" $FILES curl
    python3 -c "print(f'{$end - $start:.3f}')"
}

# program_round FOLDER COUNT CONNECTIONS: the program's line for COUNT files
# of the served FOLDER, which it must receive unchanged and every one of them.
program_round() {
    local out=$OUT/program
    rm -rf "$out" && mkdir -p "$out"
    local base=$BASE${1#"$WORK/www"}
    "$PROGRAM" "$base" "$2" "$out/" "$3" 2>/dev/null || touch "$WORK/unfinished"
    same_files "$out" "$1" "$2" "program, $2 files, $3 connections"
}
large_files_six_connections() { program_round "$WORK/www" $FILES 6; }

pass=1
echo
echo "1. $FILES files of $SIZE_MIB MiB ($((FILES * SIZE_MIB)) MiB of bodies), six connections against curl --parallel, $ROUNDS rounds"
rounds_against_curl "$ROUNDS" 1.10 curl_round large_files_six_connections || pass=0

echo
echo "2. the same files with one connection"
echo "   $(program_round "$WORK/www" $FILES 1)"

echo
echo "3. $MANY files of $MANY_KIB KiB, interval 0, $ROUNDS rounds each"
for connections in 6 1; do
    echo "   $connections connections:"
    click_to_finish "$ROUNDS" program_round "$WORK/www/many" $MANY $connections || pass=0
done

echo
echo "load: $(uptime | sed 's/.*load average: //')"
[ ! -e "$WORK/different" ] || { echo "OUT OF BOUNDS: a received file differs from the served one"; pass=0; }
[ ! -e "$WORK/unfinished" ] || { echo "OUT OF BOUNDS: a run of the program did not finish every item"; pass=0; }
if [ $pass = 1 ]; then echo "all figures within their bounds"; else exit 1; fi
