#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made (or the one named as
# the first argument): its name, its control fields and contents as dpkg-deb
# shows them, lintian's verdict, and what it installs: the program starts,
# and the menu entry, the AppStream description and the manual page pass
# desktop-file-validate, appstreamcli validate and man --warnings.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "check-package: $*" >&2
  exit 1
}

version=$(sed -n 's/^project(Quillmere VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
id=invalid.quillmere.Quillmere
if [ $# -gt 0 ]; then
  deb="$1"
else
  debs=(build-package/quillmere_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in build-package/, found: ${debs[*]}"
  deb="${debs[0]}"
fi
[ "$(basename "$deb")" = "quillmere_${version}-1_${arch}.deb" ] || fail "unexpected file name $deb"
echo "checking $deb"

# Control fields.
dpkg-deb --info "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quillmere ] || fail "Package is $(field Package)"
[ "$(field Version)" = "${version}-1" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = net ] || fail "Section is $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority is $(field Priority)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is $(field Maintainer)"
description=$(field Description)
[ "$(head -n 1 <<<"$description")" = "search a publisher's library and download the articles' PDFs" ] ||
  fail "the synopsis is $(head -n 1 <<<"$description")"
[ "$(wc -l <<<"$description")" -ge 5 ] || fail "the long description is missing"
# Depends comes from dpkg-shlibdeps: a versioned entry for each library the
# program links, the browser engine among them.
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6network6 libqt6widgets6 libqt6webenginewidgets6 \
  libqt6multimedia6 zlib1g; do
  [[ ", $depends" == *", $library (>= "* ]] || fail "Depends has no versioned $library: $depends"
done
[ "$(field Recommends)" = fonts-noto-cjk ] || fail "Recommends is $(field Recommends)"
[ -n "$(field Installed-Size)" ] || fail "no Installed-Size"
control_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v '/$' | sort | tr '\n' ' ')
[ "$control_files" = "./control ./md5sums " ] || fail "unexpected control files: $control_files"

# Contents: exactly these files, owned by root, the program executable.
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$contents" | sort)
expected=(
  ./usr/bin/quillmere
  "./usr/share/applications/$id.desktop"
  ./usr/share/doc/quillmere/changelog.Debian.gz
  ./usr/share/doc/quillmere/copyright
  ./usr/share/icons/hicolor/scalable/apps/quillmere.svg
  ./usr/share/lintian/overrides/quillmere
  ./usr/share/man/man1/quillmere.1.gz
  "./usr/share/metainfo/$id.metainfo.xml"
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/quillmere.png")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$files") || fail "the package's files differ from the expected (< expected, > found)"
awk '$2 != "root/root" {exit 1}' <<<"$contents" || fail "files not owned by root"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {exit 1}' <<<"$contents" || fail "folders not 0755"
awk '$1 !~ /^d/ && $6 != "./usr/bin/quillmere" && $1 != "-rw-r--r--" {exit 1}' <<<"$contents" ||
  fail "files not 0644"
grep -q '^-rwxr-xr-x .* \./usr/bin/quillmere$' <<<"$contents" || fail "the program is not 0755"

# lintian: neither an error nor a warning; those that do not apply to this
# package are explained in its overrides (shown here), so a new one fails.
echo "lintian (overrides: $(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/lintian/overrides/quillmere |
  grep -v '^#' | tr '\n' ' '))"
lintian --info --display-level '>=pedantic' --fail-on error,warning "$deb" || fail "lintian rejects the package"

# What the package installs.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb --extract "$deb" "$root"
said=$("$root/usr/bin/quillmere" --version) || fail "the packaged program does not start"
[ "$said" = "Quillmere $version" ] || fail "the packaged program says $said"

entry="$root/usr/share/applications/$id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the menu entry"
grep -qx 'Exec=/usr/bin/quillmere' "$entry" || fail "the menu entry does not start /usr/bin/quillmere"
grep -qx 'TryExec=/usr/bin/quillmere' "$entry" || fail "the menu entry's TryExec is not /usr/bin/quillmere"

metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the AppStream description"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream description has no release $version"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the AppStream description launches another entry"

page="$root/usr/share/man/man1/quillmere.1.gz"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" | grep -q -- '--data-folder' || fail "the manual page lacks --data-folder"

changelog=$(gzip -dc "$root/usr/share/doc/quillmere/changelog.Debian.gz")
[[ "$(head -n 1 <<<"$changelog")" =~ ^quillmere\ \(${version//./\\.}-1\)\  ]] ||
  fail "the changelog starts: $(head -n 1 <<<"$changelog")"
echo "the package is as expected"
