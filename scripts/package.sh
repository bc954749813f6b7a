#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then makes the Debian package
# build/package/kelvra_<version>_<arch>.deb and prints its path.
#   scripts/package.sh --arm64   the same from the 64-bit ARM build
#                                (scripts/arm64.sh): build-arm64/package/kelvra_<version>_arm64.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${1:-}" in
  "")
    build="$root/build"
    "$root/scripts/setup.sh"
    ;;
  --arm64)
    build="$root/build-arm64"
    "$root/scripts/arm64.sh"
    # dpkg-shlibdeps looks for the libraries of the architecture named here.
    export DEB_HOST_ARCH=arm64
    ;;
  *) echo "usage: scripts/package.sh [--arm64]" >&2; exit 64 ;;
esac
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
ls "$build"/package/kelvra_*.deb
