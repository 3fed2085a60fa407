#!/usr/bin/env bash
# Six files of 32 MiB from nginx on 127.0.0.1: the download window in method 2
# with six connections against `curl --parallel --parallel-max 6` on the same
# files in the same run, several rounds taking turns.
#
#   bench/multitransfer_bench.sh [rounds]
#
# Per round: curl's time for the six files, and the program's line (see
# multitransfer_bench.cpp): "seconds" from the scheduler tick that starts the
# transfers until every file is written, "from_start" from the click on
# "开始下载" (the first tick comes one second later), the resident memory
# before, its peak and the growth. Then the medians and the largest growth.
# Every file received is compared with the served one.
#
# Installs nginx and curl with apt-get when they are missing (no service is
# started: nginx runs here from a temporary configuration as a plain child
# process and is stopped at the end). Builds the benchmark program in
# $BUILD (default build-mc-bench beside this folder's parent, Release) unless
# $BENCH_PROGRAM names a built one.
set -euo pipefail

ROUNDS=${1:-3}
FILES=6
SIZE_MIB=32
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
mkdir -p "$WORK/www"
for i in $(seq 0 $((FILES - 1))); do
    head -c $((SIZE_MIB * 1024 * 1024)) /dev/urandom >"$WORK/www/f$i.bin"
done

start_local_nginx "$WORK"
BASE=$BASE_URL
curl -sf -o /dev/null "$BASE/f0.bin"
# Everything served from the page cache from here on.
cat "$WORK"/www/*.bin >/dev/null

curl_round() {
    local out=$WORK/curl
    mkdir -p "$out"
    local args=()
    for i in $(seq 0 $((FILES - 1))); do args+=(-o "$out/f$i.bin" "$BASE/f$i.bin"); done
    local start end
    start=$(date +%s.%N)
    curl -sf --no-progress-meter --parallel --parallel-max 6 "${args[@]}"
    end=$(date +%s.%N)
    for i in $(seq 0 $((FILES - 1))); do cmp -s "$out/f$i.bin" "$WORK/www/f$i.bin" || echo "curl: f$i.bin differs" >&2; done
    python3 -c "print(f'{$end - $start:.3f}')"
}

program_round() {
    local out=$WORK/program
    mkdir -p "$out"
    local line
    line=$("$PROGRAM" "$BASE" "$FILES" "$out/" 6 2>/dev/null)
    for i in $(seq 0 $((FILES - 1))); do cmp -s "$out/f$i.bin" "$WORK/www/f$i.bin" || echo "program: f$i.bin differs" >&2; done
    echo "$line"
}

echo "files=$FILES size_mib=$SIZE_MIB bodies_mib=$((FILES * SIZE_MIB)) rounds=$ROUNDS"
curl_times=()
program_times=()
growths=()
# Both sides meet the same machine: they take turns going first, and the
# files of a round are deleted before the next one.
for round in $(seq "$ROUNDS"); do
    if [ $((round % 2)) = 1 ]; then
        c=$(curl_round)
        p=$(program_round)
    else
        p=$(program_round)
        c=$(curl_round)
    fi
    rm -rf "$WORK/curl" "$WORK/program"
    s=$(sed -E 's/.* seconds=([0-9.]+).*/\1/' <<<"$p")
    g=$(sed -E 's/.* growth_kib=([0-9]+).*/\1/' <<<"$p")
    curl_times+=("$c")
    program_times+=("$s")
    growths+=("$g")
    echo "round=$round curl_seconds=$c $p"
done
python3 - "${curl_times[*]}" "${program_times[*]}" "${growths[*]}" $((FILES * SIZE_MIB)) <<'EOF'
import statistics, sys
curl = [float(x) for x in sys.argv[1].split()]
prog = [float(x) for x in sys.argv[2].split()]
growth = max(int(x) for x in sys.argv[3].split()) / 1024
bodies = int(sys.argv[4])
c, p = statistics.median(curl), statistics.median(prog)
print(f"median curl_seconds={c:.3f} program_seconds={p:.3f} ratio={p / c:.2f} (limit 1.25)")
print(f"largest memory growth={growth:.1f} MiB, bodies={bodies} MiB, limit={bodies + 64} MiB")
EOF
