#!/usr/bin/env bash
# Installs the package built by deb_package_test.sh system-wide with apt-get,
# starts the installed program by its name from another directory, and
# removes the package again. Runs only as root, only when the package would
# add nothing but itself, and only when no kelvra package is installed
# already; the package is removed on every way out, also on failure.
# Usage: deb_system_install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "installing system-wide needs root"
command -v apt-get >/dev/null || skip "no apt-get"
arch="$(dpkg --print-architecture)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[^=]*=//p' "$build/CMakeCache.txt")"
deb="$build/package/kelvra_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb (deb_package_test.sh makes it)"
if dpkg-query -W -f='${Status}' kelvra 2>/dev/null | grep -q "ok installed"; then
  skip "a kelvra package is installed already; it is left alone"
fi
apt=(apt-get -o DPkg::Lock::Timeout=300 -y -q --no-install-recommends)
# Only the package itself may be installed: whatever else apt would bring
# would stay behind after the removal.
plan="$(LC_ALL=C "${apt[@]}" -s install "$deb" | grep '^Inst ' || true)"
[ "$(wc -l <<<"$plan")" -eq 1 ] && grep -q '^Inst kelvra ' <<<"$plan" \
  || skip "apt-get would install more than the package: $(tr '\n' ' ' <<<"$plan")"

work="$(mktemp -d /tmp/kelvra-deb-XXXXXX)"
remove() {
  if dpkg-query -W -f='${Status}' kelvra 2>/dev/null | grep -q "installed"; then
    "${apt[@]}" purge kelvra >/dev/null 2>&1 || dpkg --purge kelvra >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap remove EXIT
trap 'exit 1' INT TERM HUP

DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$deb" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; fail "apt-get install"; }
[ "$(command -v kelvra)" = /usr/bin/kelvra ] || fail "kelvra is not on the PATH"
cd "$work"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 kelvra --capture frames --fps 10 --max-seconds 2 \
  --resolution 320x200 2>capture.log || { cat capture.log >&2; fail "the installed show did not run"; }
[ "$(wc -l <frames/timeline.tsv)" -eq 21 ] || fail "the installed show made no 20 frames"
man -w kelvra >/dev/null || fail "man kelvra finds no page"
kelvra-archive list /usr/share/kelvra/Kelvra.dat >/dev/null || fail "the installed archive is refused"

DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge kelvra >"$work/remove.log" 2>&1 \
  || { cat "$work/remove.log" >&2; fail "apt-get purge"; }
for path in /usr/bin/kelvra /usr/bin/kelvra-archive /usr/share/kelvra /usr/share/applications/org.kelvra.Kelvra.desktop; do
  [ ! -e "$path" ] || fail "$path is left after the removal"
done
echo "installed with apt-get, run from $work, removed"
