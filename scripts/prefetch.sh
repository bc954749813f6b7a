#!/usr/bin/env bash
# Gets ready what the later stages of scripts/test.sh need, while its earlier
# stages run: scripts/test.sh starts it in the background and waits for it
# before the web build.
#   1. the Debian packages of the web, browser, arm64 and Windows stages, in
#      one installation (their downloads and dpkg's writes wait on the disk
#      and the network, not on the processors);
#   2. the libraries' Debian sources and the browser tests' node modules;
#   3. the web and Windows libraries (scripts/web-deps.sh,
#      scripts/windows-deps.sh) at the lowest priority, so that they take
#      only the processor time that the stages in front leave over.
# Each step that fails is only reported: the stage that needs it does the
# same again and fails there with its own message.
#
#   scripts/prefetch.sh [--no-libraries] [--marks DIR]
# With --marks, DIR/web-libraries appears once the web libraries are done
# (built or failed): the web build need not wait for the Windows ones.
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
# lets a package installation end as it must, stops a library build at once
# (the cache keeps nothing half made) and takes no further step.
stop=0
library_build=""
trap 'stop=1; if [ -n "$library_build" ]; then kill -TERM -- "-$library_build" 2>/dev/null; fi' TERM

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
}

add_arm64() {
  dpkg --print-foreign-architectures | grep -qx arm64 && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo dpkg --add-architecture arm64
}

later_packages() {
  local packages=("${web_packages[@]}" "${browser_test_packages[@]}" "${windows_packages[@]}")
  # The arm64 libraries only once dpkg knows the architecture.
  if dpkg --print-foreign-architectures | grep -qx arm64; then packages+=("${arm64_packages[@]}"); fi
  # Debian's nodejs comes without npm; another build of it may have it.
  command -v npm >/dev/null || packages+=(npm)
  install_missing_packages "${packages[@]}"
}

step add_arm64
step later_packages
step "$root/scripts/web-deps.sh" --fetch
step "$root/scripts/windows-deps.sh" --fetch
step "$root/scripts/web-test.sh" --prepare
# A library build runs in a process group of its own, to be stopped whole.
library() {
  setsid nice -n 19 "$@" </dev/null &
  library_build=$!
  local status=0
  wait "$library_build" || status=$?
  # A signal ends the wait, not the build: wait for the build's end too.
  while kill -0 "$library_build" 2>/dev/null; do wait "$library_build" || status=$?; done
  library_build=""
  return "$status"
}
if ((libraries)); then
  step library "$root/scripts/web-deps.sh"
  mark web-libraries
  # After a failure the web build does it again, reading the same sources'
  # lists: the Windows libraries are then left to their own stage.
  ((failed)) || step library "$root/scripts/windows-deps.sh"
fi
mark web-libraries
children_cpu cpu
echo "prefetch: $SECONDS s in all, $cpu s of processor time" >&2
exit "$failed"
