#!/usr/bin/env bash
# Tries the Debian package on a fresh Debian 12 as a user would (as root; needs
# the network and some minutes, so it is not part of the test command):
#   1. debootstrap makes a minimal Debian 12 in a folder (TRY_ROOT, default
#      /var/tmp/quillmere-try), with this machine's apt sources;
#   2. apt-get installs the package there (the first argument, default the one
#      scripts/package.sh made), which brings what it depends on;
#   3. the menu entry's command starts the program inside, on a virtual X
#      server of this machine; a screenshot is saved as TRY_SHOT (default
#      build-package/try-package.png), and where its data went is shown;
#   4. apt-get removes it, and nothing of the package may be left.
# The folder is removed at the end unless TRY_KEEP=1; the logs of each step are
# kept beside it (TRY_ROOT.*.log).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" = 0 ] || { echo "try-package: run as root" >&2; exit 1; }

deb=$(realpath "${1:-$(ls build-package/quillmere_*.deb)}")
root="${TRY_ROOT:-/var/tmp/quillmere-try}"
shot=$(realpath -m "${TRY_SHOT:-build-package/try-package.png}")
wait_s="${TRY_WAIT:-20}"

need=()
for tool in debootstrap:debootstrap Xvfb:xvfb import:imagemagick; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool##*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

mounted=()
xpid=
apid=
cleanup() {
  [ -n "$apid" ] && kill "$apid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[$i]}" 2>/dev/null || umount -lR "${mounted[$i]}" || true
  done
  if [ "${TRY_KEEP:-0}" != 1 ] && [ -d "$root" ]; then
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
step() {
  printf '\n== %s (%s s)\n' "$1" "$SECONDS"
}

# The mirror of this machine's apt sources.
mirror="${TRY_MIRROR:-}"
if [ -z "$mirror" ]; then
  mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
fi
if [ -z "$mirror" ]; then
  mirror=$(awk '$1 == "deb" && $3 == "bookworm" {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
fi
[ -n "$mirror" ] || { echo "try-package: no Debian mirror in this machine's apt sources; set TRY_MIRROR" >&2; exit 1; }

step "debootstrap bookworm into $root"
rm -rf --one-file-system "$root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -n 20 "$root.debootstrap.log" >&2; exit 1; }
# The same sources as this machine (updates and security included).
if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
  rm -f "$root/etc/apt/sources.list"
  for f in /etc/apt/sources.list.d/*.sources; do cp "$f" "$root/etc/apt/sources.list.d/"; done
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

for fs in proc sys dev; do
  mount --rbind "/$fs" "$root/$fs"
  mount --make-rslave "$root/$fs"
  mounted+=("$root/$fs")
done
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mounted+=("$root/tmp/.X11-unix")

in_root() {
  chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

step "apt-get update"
in_root apt-get update -qq
before=$(in_root dpkg-query -W -f '${Package}\n' | sort)
echo "$(wc -l <<<"$before") packages installed before"

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get install -y -q "./tmp/$(basename "$deb")" >"$root.install.log" 2>&1 ||
  { tail -n 30 "$root.install.log" >&2; exit 1; }
grep -E 'newly installed|^Need to get|^After this operation|^Setting up quillmere' "$root.install.log"
after=$(in_root dpkg-query -W -f '${Package}\n' | sort)
echo "$(comm -13 <(echo "$before") <(echo "$after") | wc -l) packages installed with it"
in_root dpkg-query -W -f '${Package} ${Version} ${Status}\n' quillmere

step "start the program with its menu entry's command"
entry=$(in_root sh -c 'ls /usr/share/applications/*.desktop' | grep -i quillmere)
exec_line=$(sed -n 's/^Exec=//p' "$root$entry")
echo "$entry: Exec=$exec_line"
for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
sleep 1
# The entry's command holds no field codes: it is the program's path.
in_root env DISPLAY=":$n" $exec_line >"$root.program.log" 2>&1 &
apid=$!
sleep "$wait_s"
kill -0 "$apid" 2>/dev/null || { cat "$root.program.log" >&2; echo "try-package: the program ended" >&2; exit 1; }
mkdir -p "$(dirname "$shot")"
DISPLAY=":$n" import -window root "$shot"
echo "screenshot: $shot"
echo "data folder of root:"
in_root find /root/.local/share/Quillmere /root/.config/Quillmere -maxdepth 2 2>/dev/null | sort || true
echo "beside the program:"
in_root ls -A /usr/bin | grep -E '^(ListJournal\.json|SaveList\.dat|10[123]\.wav)$' || echo "  (none of the data files)"
kill "$apid"
wait "$apid" 2>/dev/null || true
apid=
kill "$xpid"
wait "$xpid" 2>/dev/null || true
xpid=

step "apt-get remove quillmere"
files=$(dpkg-deb --contents "$deb" | awk '{print substr($6, 2)}')
in_root apt-get remove -y -q quillmere >"$root.remove.log" 2>&1 || { cat "$root.remove.log" >&2; exit 1; }
grep -E 'newly installed|^Removing' "$root.remove.log"
if in_root dpkg -L quillmere; then
  echo "try-package: dpkg still lists quillmere" >&2
  exit 1
fi
in_root dpkg-query -W -f '${Package} ${Status}\n' quillmere 2>&1 || true
left=0
while read -r path; do
  case "$path" in */) continue ;; esac
  if [ -e "$root$path" ]; then
    echo "left behind: $path"
    left=1
  fi
done <<<"$files"
[ "$left" = 0 ] || exit 1
in_root find /usr /etc /var/lib/dpkg/info -iname '*quillmere*' | sed 's/^/found: /'
echo "nothing of the package is left"
echo "what it brought in can go with apt-get autoremove: $(in_root apt-get autoremove -s | grep -c '^Remv ') packages"
step "done"
