#!/usr/bin/env bash
# Installs whatever Debian packages are missing, then configures and builds
# into build/. Quiet when everything is already there.
#   scripts/setup.sh          everything: the program, its tools, the tests and
#                             the benchmarks, with the build's own output
#   scripts/setup.sh --show   only the program and the show's data, with a line
#                             or two of progress (the compiler's lines go to
#                             build/log-build.txt)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

show_only=0
case "${1:-}" in
  --show) show_only=1 ;;
  "") ;;
  *) echo "usage: scripts/setup.sh [--show]" >&2; exit 64 ;;
esac

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libsdl2-dev libpulse-dev libopenmpt-dev libjpeg62-turbo-dev libimgui-dev libpng-dev
  libtinyobjloader-dev libtomlplusplus-dev
  libfreetype-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth ffmpeg pulseaudio pulseaudio-utils xdotool
  dpkg-dev desktop-file-utils appstream man-db lintian
)

source "$root/scripts/packages.sh"
install_missing_packages "${packages[@]}"

configure() { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; }

# Reads the build's output and shows one line for it: the title once the
# first real step starts (nothing at all when everything is up to date) and,
# on a terminal, a step counter that overwrites itself.
show_build_progress() {
  local title="$1" announced="$2" line
  while IFS= read -r line; do
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\ (.*)$ ]] || continue
    [[ ${BASH_REMATCH[3]} == "Re-checking globbed directories..." ]] && continue
    if ((!announced)); then
      echo "$title..." >&2
      announced=1
    fi
    if [ -t 2 ]; then printf '\r  step %s of %s ' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" >&2; fi
  done
  if ((announced)) && [ -t 2 ]; then printf '\r\033[K' >&2; fi
  echo "$announced"
}

# Builds the program and the show's data; the compiler's lines are kept in
# build/log-build.txt and shown only when the build fails.
build_show() {
  local title="Bringing the show up to date" announced=0 started=$SECONDS
  local log="$build/log-build.txt"
  if [ ! -x "$build/kelvra" ]; then title="Building the show (first time: about a minute)"; fi
  if [ ! -f "$build/build.ninja" ]; then
    echo "$title..." >&2
    announced=1
  fi
  configure
  local status=0 shown
  shown="$(cmake --build "$build" --target kelvra kelvra_show_data 2>&1 | tee "$log" |
    show_build_progress "$title" "$announced")" || status=$?
  if ((status != 0)); then
    echo "The build failed; what the compiler said:" >&2
    # From the first failed step on, or the end of the log when none is named.
    if grep -q '^FAILED: ' "$log"; then
      sed -n '/^FAILED: /,$p' "$log" | head -n 60 >&2
    else
      tail -n 30 "$log" >&2
    fi
    echo "(the whole build log: $log)" >&2
    exit 1
  fi
  if ((shown)); then echo "Built in $((SECONDS - started)) s." >&2; fi
}

if ((show_only)); then
  build_show
else
  configure
  cmake --build "$build"
fi
