#!/usr/bin/env bash
# Sets up, builds the program alone (Release, in build-package/) and makes its
# Debian package with cpack: build-package/quillmere_<version>-1_<arch>.deb.
# Arguments go to cmake when configuring (-DQUILLMERE_PACKAGE_MAINTAINER=...,
# -DCMAKE_CXX_COMPILER_LAUNCHER=ccache).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Debian's compiler and linker flags for packages, all hardening included;
# without -g: the program is stripped in the package anyway.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cxxflags="$(flags CPPFLAGS) $(flags CXXFLAGS | sed 's/\(^\| \)-g\( \|$\)/ /')"
# Only the program is built: cpack installs what is built without building
# everything first.
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" "$@"
cmake --build build-package --target quillmere
rm -f build-package/quillmere_*.deb
(cd build-package && cpack -G DEB)
ls build-package/quillmere_*.deb
