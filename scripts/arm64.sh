#!/usr/bin/env bash
# Builds the show for 64-bit ARM (Linux arm64) into build-arm64/ with Debian's
# cross compiler, against the arm64 builds of Debian's libraries installed
# beside the native ones (multiarch); installs what is missing first. The
# build's own generators (the show's data, the icon) run under qemu-user.
#
#   scripts/arm64.sh                              # the program, its data and the core tests
#   qemu-aarch64 build-arm64/kelvra --data build-arm64/data --capture DIR
#   scripts/package.sh --arm64                    # build-arm64/package/kelvra_<version>_arm64.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-arm64"
case "${1:-}" in
  "") ;;
  *) echo "usage: scripts/arm64.sh" >&2; exit 64 ;;
esac

source "$root/scripts/packages.sh"
source "$root/scripts/arm64-env.sh"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Adding arm64 to dpkg's architectures, for the arm64 libraries beside the native ones" >&2
  $sudo dpkg --add-architecture arm64
fi
install_missing_packages "${arm64_packages[@]}"

# The same build type as build/, the benchmarks left out (they measure this
# machine, not the target). The install step builds only what is installed,
# not every test, so the package needs no more than the targets below.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DKELVRA_BENCH=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=arm64 >/dev/null
cmake --build "$build" --target kelvra kelvra-archive kelvra_show_data kelvra_icons kelvra_man_pages \
  "${arm64_core_targets[@]}"
