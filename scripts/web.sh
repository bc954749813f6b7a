#!/usr/bin/env bash
# Builds the web show into build-web/: installs what is missing (Debian's
# emscripten), builds the native show for its data (scripts/setup.sh --show), builds
# the libraries once into a cache outside the tree (scripts/web-deps.sh), then
# the same core with emscripten: the page (index.html with kelvra-web.js and
# .wasm, the show's data) and the offline capture for Node.js:
#
#   scripts/web.sh --serve      # then open the address it prints
#   node build-web/kelvra-capture.mjs --data build/data --capture DIR [options]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
serve=0
native_setup=1
for argument in "$@"; do
  case "$argument" in
    --serve) serve=1 ;;
    # The native build is there and must be left alone (scripts/test.sh
    # runs its tests meanwhile).
    --no-native-setup) native_setup=0 ;;
    *) echo "usage: scripts/web.sh [--serve]" >&2; exit 64 ;;
  esac
done

source "$root/scripts/packages.sh"
install_missing_packages "${web_packages[@]}"
if [ "$native_setup" -eq 1 ]; then "$root/scripts/setup.sh" --show; fi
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
# What makes it installable and playable offline: the icons, and the service
# worker with this build's list of files.
for size in 192 512; do "$root/build/kelvra-data" --icon "$size" "$root/build-web/icon-$size.png"; done
node "$root/scripts/web-offline.mjs" "$root/frontends/web/page/kelvra-sw.js" "$root/build-web" >/dev/null

if [ "$serve" -eq 1 ]; then
  echo "Serving build-web/ on 127.0.0.1; Ctrl+C stops it." >&2
  # Node's fetch must stay on for the server: start it without the
  # emscripten tools' options.
  exec env -u NODE_OPTIONS node "$root/scripts/web-serve.mjs" "$root/build-web" "${KELVRA_WEB_PORT:-8080}"
fi
