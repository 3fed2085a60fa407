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
ensure_nginx_and_curl

if [ -z "${BENCH_PROGRAM:-}" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_BENCH=ON \
        -DQUILLMERE_TESTS=OFF >/dev/null
    ninja -C "$BUILD" -j2 multitransfer_bench >/dev/null
fi

WORK=$(mktemp -d /tmp/multitransfer-bench.XXXXXX)
cleanup() {
    stop_local_nginx
    rm -rf "$WORK"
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

echo "load: $(uptime | sed 's/.*load average: //') on $(nproc) cores"

DIFFERENT=0
# same_files FOLDER SERVED COUNT WHO: every f<i>.bin of FOLDER equals the served one.
same_files() {
    local i
    for i in $(seq 0 $(($3 - 1))); do
        if ! cmp -s "$1/f$i.bin" "$2/f$i.bin"; then
            echo "$4: f$i.bin differs from the served file" >&2
            DIFFERENT=1
        fi
    done
}

curl_round() {
    local out=$WORK/curl
    mkdir -p "$out"
    local args=()
    for i in $(seq 0 $((FILES - 1))); do args+=(-o "$out/f$i.bin" "$BASE/f$i.bin"); done
    local start end
    start=$(date +%s.%N)
    curl -sf --no-progress-meter --parallel --parallel-max 6 "${args[@]}"
    end=$(date +%s.%N)
    python3 -c "print(f'{$end - $start:.3f}')"
}

# program_round BASE COUNT CONNECTIONS: the program's line. A run that did
# not finish every item is marked, and counts as a file that differs.
program_round() {
    local out=$WORK/program
    mkdir -p "$out"
    "$PROGRAM" "$1" "$2" "$out/" "$3" 2>/dev/null || touch "$WORK/unfinished"
}

field() { sed -E "s/.* $1=([-0-9.]+).*/\\1/" <<<"$2"; }

median() { python3 -c "import statistics, sys; print(f'{statistics.median(map(float, sys.argv[1:])):.3f}')" "$@"; }

echo
echo "1. $FILES files of $SIZE_MIB MiB, six connections against curl --parallel, $ROUNDS rounds"
curl_times=()
tick_times=()
click_times=()
growths=()
# Both sides meet the same machine: they take turns at going first, and the
# files of a round are deleted before the next one.
for round in $(seq "$ROUNDS"); do
    if [ $((round % 2)) = 1 ]; then
        c=$(curl_round)
        same_files "$WORK/curl" "$WORK/www" $FILES curl
        p=$(program_round "$BASE" $FILES 6)
        same_files "$WORK/program" "$WORK/www" $FILES "program, six connections"
    else
        p=$(program_round "$BASE" $FILES 6)
        same_files "$WORK/program" "$WORK/www" $FILES "program, six connections"
        c=$(curl_round)
        same_files "$WORK/curl" "$WORK/www" $FILES curl
    fi
    rm -rf "$WORK/curl" "$WORK/program"
    curl_times+=("$c")
    tick_times+=("$(field seconds "$p")")
    click_times+=("$(field from_start "$p")")
    growths+=("$(field growth_kib "$p")")
    echo "   round $round: curl_seconds=$c $p"
done
c=$(median "${curl_times[@]}")
t=$(median "${tick_times[@]}")
k=$(median "${click_times[@]}")
ratio_tick=$(python3 -c "print(f'{$t / $c:.2f}')")
ratio_click=$(python3 -c "print(f'{$k / $c:.2f}')")
growth_kib=$(printf '%s\n' "${growths[@]}" | sort -n | tail -1)
echo "   median: curl ${c} s, program ${t} s from the first tick, ${k} s from the click"
echo "   ratio from the first tick ${ratio_tick} (bound <= 1.10), from the click ${ratio_click}"
echo "   largest memory growth $((growth_kib / 1024)) MiB for $((FILES * SIZE_MIB)) MiB of bodies (bound < 32 MiB)"

echo
echo "2. the same files with one connection"
p=$(program_round "$BASE" $FILES 1)
same_files "$WORK/program" "$WORK/www" $FILES "program, one connection"
rm -rf "$WORK/program"
echo "   $p"

echo
echo "3. $MANY files of $MANY_KIB KiB, interval 0, $ROUNDS rounds each"
many_bounds_ok=1
for connections in 6 1; do
    clicks=()
    for round in $(seq "$ROUNDS"); do
        p=$(program_round "$BASE/many" $MANY $connections)
        same_files "$WORK/program" "$WORK/www/many" $MANY "program, $MANY files, $connections connections"
        rm -rf "$WORK/program"
        clicks+=("$(field from_start "$p")")
        [ "$round" != 1 ] || echo "   $p"
    done
    m=$(median "${clicks[@]}")
    echo "   $connections connections: median ${m} s from the click to the finished list (bound < 0.5 s; rounds: ${clicks[*]})"
    python3 -c "import sys; sys.exit(0 if $m < 0.5 else 1)" || many_bounds_ok=0
done

echo
echo "load: $(uptime | sed 's/.*load average: //')"
pass=1
python3 -c "import sys; sys.exit(0 if $t <= 1.1 * $c else 1)" || { echo "OUT OF BOUNDS: ratio from the first tick ${ratio_tick} > 1.10"; pass=0; }
[ "$growth_kib" -lt $((32 * 1024)) ] || { echo "OUT OF BOUNDS: memory growth $((growth_kib / 1024)) MiB"; pass=0; }
[ "$many_bounds_ok" = 1 ] || { echo "OUT OF BOUNDS: $MANY small files took 0.5 s or more"; pass=0; }
[ "$DIFFERENT" = 0 ] || { echo "OUT OF BOUNDS: files differ from the served ones"; pass=0; }
[ ! -e "$WORK/unfinished" ] || { echo "OUT OF BOUNDS: a run of the program did not finish every item"; pass=0; }
if [ $pass = 1 ]; then echo "all figures within their bounds"; else exit 1; fi
