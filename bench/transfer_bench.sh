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

need=()
command -v nginx >/dev/null 2>&1 || [ -x /usr/sbin/nginx ] || need+=(nginx)
command -v curl >/dev/null 2>&1 || need+=(curl)
if [ ${#need[@]} -gt 0 ]; then
    echo "installing ${need[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    # The package would start nginx as a system service on port 80; a policy
    # that refuses service starts keeps it from doing so during the install.
    own_policy=0
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
        $SUDO chmod 755 /usr/sbin/policy-rc.d
        own_policy=1
    fi
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}" >/dev/null ||
        { $SUDO apt-get update >/dev/null && $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}" >/dev/null; }
    [ $own_policy -eq 0 ] || $SUDO rm -f /usr/sbin/policy-rc.d
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

echo "building the bench program in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_BENCH=ON -DQUILLMERE_TESTS=OFF >/dev/null
ninja -C "$BUILD" -j2 transfer_bench >/dev/null
BENCH="$BUILD/bench/transfer_bench"

WORK=$(mktemp -d /tmp/transfer-bench.XXXXXX)
NGINX_PID=""
cleanup() {
    if [ -n "$NGINX_PID" ] && kill -0 "$NGINX_PID" 2>/dev/null; then
        kill -QUIT "$NGINX_PID" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$NGINX_PID" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/www/many" "$WORK/logs" "$WORK/temp" "$WORK/out-curl" "$WORK/out-program" "$WORK/out-many"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$WORK/www/big.bin"
for i in $(seq 0 199); do head -c $((20 * 1024)) /dev/urandom >"$WORK/www/many/f$i.bin"; done
# nginx's workers drop to an unprivileged user: they must be able to read.
chmod -R a+rX "$WORK/www"
chmod a+x "$WORK"

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
cat >"$WORK/nginx.conf" <<EOF
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_timeout 30;
    client_body_temp_path $WORK/temp/client;
    proxy_temp_path $WORK/temp/proxy;
    fastcgi_temp_path $WORK/temp/fastcgi;
    uwsgi_temp_path $WORK/temp/uwsgi;
    scgi_temp_path $WORK/temp/scgi;
    types { application/octet-stream bin; }
    server {
        listen 127.0.0.1:$PORT;
        root $WORK/www;
    }
}
EOF
"$NGINX" -p "$WORK/" -e "$WORK/logs/error.log" -c "$WORK/nginx.conf"
for _ in $(seq 50); do [ -s "$WORK/nginx.pid" ] && break; sleep 0.1; done
NGINX_PID=$(cat "$WORK/nginx.pid")
URL="http://127.0.0.1:$PORT"
curl -sf -o /dev/null "$URL/many/f0.bin"
echo "nginx $("$NGINX" -v 2>&1 | sed 's/.*\///') on $URL (pid $NGINX_PID)"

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
