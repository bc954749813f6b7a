#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then makes the Debian package
# build/package/kelvra_<version>_<arch>.deb and prints its path.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
rm -rf "$root/build/package"
(cd "$root/build" && cpack -G DEB >cpack.log 2>&1) || { cat "$root/build/cpack.log" >&2; exit 1; }
ls "$root"/build/package/kelvra_*.deb
