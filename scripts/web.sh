#!/usr/bin/env bash
# Builds the web show into build-web/: installs what is missing (Debian's
# emscripten), builds the native show for its data (scripts/setup.sh), builds
# the libraries once into a cache outside the tree (scripts/web-deps.sh), then
# the same core with emscripten.
#
#   node build-web/kelvra-capture.mjs --data build/data --capture DIR [options]
#
# makes the offline capture in Node.js, as build/kelvra --capture does.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/scripts/packages.sh"
install_missing_packages emscripten dpkg-dev nodejs
"$root/scripts/setup.sh"
"$root/scripts/web-deps.sh"
source "$root/scripts/web-env.sh"

# emscripten's "ports" (-sUSE_SDL=2, -sUSE_LIBJPEG...) would download their
# sources: nothing here uses them, every library comes from the cache.
emcmake cmake -S "$root" -B "$root/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-web"

# The page's own show: the generated data and the start menu's picture.
mkdir -p "$root/build-web/data"
cp -p "$root/build/data/Kelvra.dat" "$root/build/data/Kelvra.xm" "$root/build-web/data/"
"$root/build/kelvra-data" --title-picture "$root/build-web/title.jpg"
