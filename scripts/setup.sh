#!/usr/bin/env bash
# Installs whatever Debian packages are missing, then configures and builds
# into build/. Quiet when everything is already there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libsdl2-dev libopenmpt-dev libjpeg62-turbo-dev libimgui-dev libpng-dev
  libfreetype-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth ffmpeg
  dpkg-dev desktop-file-utils appstream man-db
)

source "$root/scripts/packages.sh"
install_missing_packages "${packages[@]}"

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build"
