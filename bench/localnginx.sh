# Shared by the transfer benchmarks (source it): nginx on 127.0.0.1 as a plain
# child process of the benchmark, serving a folder from a temporary
# configuration. No system service is started or touched.

# Installs nginx and curl with apt-get when they are missing. The package would
# start nginx as a system service on port 80: where no policy forbids service
# starts already, one does so for the install only.
ensure_nginx_and_curl() {
    local need=()
    command -v nginx >/dev/null 2>&1 || [ -x /usr/sbin/nginx ] || need+=(nginx)
    command -v curl >/dev/null 2>&1 || need+=(curl)
    [ ${#need[@]} -gt 0 ] || return 0
    echo "installing ${need[*]}"
    local made_policy=0
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
        chmod 755 /usr/sbin/policy-rc.d
        made_policy=1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
    [ "$made_policy" = 0 ] || rm -f /usr/sbin/policy-rc.d
}

# start_local_nginx WORK: serves WORK/www on a free port; sets NGINX_PID and
# BASE_URL and waits until the server answers. WORK must be readable by
# nginx's unprivileged workers.
start_local_nginx() {
    local work=$1
    local nginx
    nginx=$(command -v nginx || echo /usr/sbin/nginx)
    mkdir -p "$work/temp" "$work/logs"
    chmod a+x "$work"
    chmod -R a+rX "$work/www"
    local port
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >"$work/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_timeout 30;
    client_body_temp_path $work/temp/body;
    proxy_temp_path $work/temp/proxy;
    fastcgi_temp_path $work/temp/fastcgi;
    uwsgi_temp_path $work/temp/uwsgi;
    scgi_temp_path $work/temp/scgi;
    types { application/octet-stream bin; }
    server {
        listen 127.0.0.1:$port;
        root $work/www;
    }
}
CONF
    "$nginx" -p "$work/" -e "$work/logs/error.log" -c "$work/nginx.conf" &
    NGINX_PID=$!
    BASE_URL="http://127.0.0.1:$port"
    for _ in $(seq 50); do
        curl -s -o /dev/null "$BASE_URL/" && break
        sleep 0.1
    done
    echo "nginx $("$nginx" -v 2>&1 | sed 's/.*\///') on $BASE_URL (pid $NGINX_PID)"
}

stop_local_nginx() {
    [ -n "${NGINX_PID:-}" ] || return 0
    kill -QUIT "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
    NGINX_PID=
}
