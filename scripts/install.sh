#!/usr/bin/env bash
# Sets up, builds (Release, in build/) and installs Quillmere under a prefix:
# the program, its menu entry, its icons, its software-centre description and
# its manual page. The prefix is the first argument
# (default /usr/local); ~/.local installs for the current user alone.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="${1:-/usr/local}"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF
cmake --build build --target quillmere
cmake --install build --prefix "$prefix"
