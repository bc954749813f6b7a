#!/usr/bin/env bash
# The page's frame times against the native program's on this machine: the
# native bench_show_frames (paced at 60 frames a second as the page's are,
# and for reference back to back), then the same show at 640x480 in headless
# chromium (title and scene, median and 95th percentile, the show's own work
# and the whole frame with presentation), then each way of presenting a
# frame. Ends with the line "show frame time: R1x native; with presentation:
# R2x native" (the ratio of the medians, title and scene averaged).
# Needs build/ with bench_show_frames and build-web/ (scripts/web.sh);
# KELVRA_WEB_DIR times another web build. --quick plays the page only to
# position 4. Takes five to six minutes (the whole show plays once in the
# page and once paced natively; --quick about two). It
# first names the kernels each side runs (native: what the processor offers,
# AVX2 or AVX-512; the page: WebAssembly SIMD, 128 bits). Where the page's
# time goes: tests/web/profile.mjs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
install_missing_packages "${browser_test_packages[@]}" nodejs
command -v npm >/dev/null || install_missing_packages npm
for needed in "$root/build/bench_show_frames" "${KELVRA_WEB_DIR:-$root/build-web}/kelvra-web.wasm"; do
  if [ ! -e "$needed" ]; then
    echo "web-bench: $needed is missing: build it first (scripts/setup.sh, scripts/web.sh)" >&2
    exit 66
  fi
done
cd "$root/tests/web"
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-progress --no-audit --no-fund >/dev/null
fi
env -u NODE_OPTIONS node bench.mjs "$@"
