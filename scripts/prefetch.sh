#!/usr/bin/env bash
# Gets ready what the later stages of scripts/test.sh need, while its earlier
# stages run: scripts/test.sh starts it in the background, waits for the web
# part before the web build and for the rest before the Windows build.
#   1. the web build's packages (emscripten), its libraries' Debian sources,
#      and then the web libraries (scripts/web-deps.sh) at the lowest
#      priority, so that they take only the processor time that the stages
#      in front leave over;
#   2. meanwhile the packages of the browser, arm64 and Windows stages, in
#      one installation (their downloads and dpkg's writes wait on the disk
#      and the network more than on the processors), the Windows libraries'
#      sources and the browser tests' node modules;
#   3. the Windows libraries (scripts/windows-deps.sh), at the lowest
#      priority too.
# Each step that fails is only reported: the stage that needs it does the
# same again and fails there with its own message.
#
#   scripts/prefetch.sh [--no-libraries] [--marks DIR]
# With --marks, DIR/web-libraries appears once the web part is done (built
# or failed): the web build need not wait for the rest.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
libraries=1
marks=""
while (($#)); do
  case "$1" in
    --no-libraries) libraries=0; shift ;;
    --marks) marks="$2"; shift 2 ;;
    *) echo "usage: scripts/prefetch.sh [--no-libraries] [--marks DIR]" >&2; exit 64 ;;
  esac
done
mark() { if [ -n "$marks" ]; then mkdir -p "$marks" && touch "$marks/$1"; fi; }
source "$root/scripts/packages.sh"
source "$root/scripts/windows-env.sh"
source "$root/scripts/cpu-time.sh"

# Stopped (SIGTERM: scripts/test.sh failed before it needed all this), it
# lets a package installation end as it must, stops the library builds at
# once (the cache keeps nothing half made) and takes no further step.
stop=0
library_builds=()
trap 'stop=1; for group in "${library_builds[@]}"; do kill -TERM -- "-$group" 2>/dev/null; done' TERM

failed=0
step() {
  ((stop)) && return 0
  local started=$SECONDS status=0
  "$@" || status=$?
  if ((status != 0)); then
    echo "prefetch: '$*' failed (exit $status); its stage does it again" >&2
    failed=1
  else
    echo "prefetch: '$*' took $((SECONDS - started)) s" >&2
  fi
  return "$status"
}

add_arm64() {
  dpkg --print-foreign-architectures | grep -qx arm64 && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo dpkg --add-architecture arm64
}

web_packages() { install_missing_packages "${web_packages[@]}"; }

later_packages() {
  local packages=("${browser_test_packages[@]}" "${windows_packages[@]}")
  # The arm64 libraries only once dpkg knows the architecture.
  if dpkg --print-foreign-architectures | grep -qx arm64; then packages+=("${arm64_packages[@]}"); fi
  # Debian's nodejs comes without npm; another build of it may have it.
  command -v npm >/dev/null || packages+=(npm)
  install_missing_packages "${packages[@]}"
}

# A library build runs in a process group of its own, to be stopped whole,
# and beside what this script does next: library_build NAME COMMAND...
# starts it; library_wait NAME waits for it.
declare -A library_of
library_build() {
  local name="$1"
  shift
  ((stop)) && return 0
  setsid nice -n 19 "$@" </dev/null &
  library_of[$name]=$!
  library_builds+=("$!")
}
library_wait() {
  local pid="${library_of[$1]:-}" status=0
  [ -n "$pid" ] || return 0
  wait "$pid" || status=$?
  # A signal ends the wait, not the build: wait for the build's end too.
  while kill -0 "$pid" 2>/dev/null; do wait "$pid" || status=$?; done
  return "$status"
}

step add_arm64
started=$SECONDS
if step web_packages && step "$root/scripts/web-deps.sh" --fetch && ((libraries)); then
  library_build web "$root/scripts/web-deps.sh"
fi
step later_packages
step "$root/scripts/windows-deps.sh" --fetch
step "$root/scripts/web-test.sh" --prepare
if [ -n "${library_of[web]:-}" ] && step library_wait web; then
  echo "prefetch: the web libraries were ready $((SECONDS - started)) s after the start" >&2
fi
mark web-libraries
# After a failure the web build does it again, reading the same sources'
# lists: the Windows libraries are then left to their own stage.
if ((libraries && !failed)); then
  library_build windows "$root/scripts/windows-deps.sh"
  step library_wait windows
fi
children_cpu cpu
echo "prefetch: $SECONDS s in all, $cpu s of processor time" >&2
exit "$failed"
