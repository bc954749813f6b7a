#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then runs every test: the normal
# build, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# a bounded run of each fuzzer, the web build's capture against the native
# one, the web page in chromium, firefox and webkit, the 64-bit ARM build's
# capture and core tests under qemu-user, and the Windows build's capture
# under Wine. Each stage reports its time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
# A test that hangs is stopped after this long (seconds) rather than holding
# up the whole run, and runs once more; the slowest take well under a minute.
# A test that fails outright is not run again.
test_timeout="${KELVRA_TEST_TIMEOUT:-300}"
ctest_limits=(--timeout "$test_timeout" --repeat after-timeout:2)
started=$SECONDS
stage_started=$SECONDS

# Prints the time of the stage that ends and the name of the next one.
stage() {
  if ((SECONDS > started)); then
    echo "== ... took $((SECONDS - stage_started))s ($((SECONDS - started))s in all)" >&2
  fi
  stage_started=$SECONDS
  (($#)) && echo "== $*" >&2
  return 0
}

stage "set-up and build"
"$root/scripts/setup.sh"

stage "tests"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" "${ctest_limits[@]}" </dev/null

# Debug code at -O1: the checks stay on, the tests run in half the time.
stage "tests under ASan and UBSan"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DKELVRA_SANITIZE=ON -DKELVRA_BENCH=OFF >/dev/null
cmake --build "$root/build-asan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -LE nosan "${ctest_limits[@]}" </dev/null

# Each fuzzer for a bounded time from its seeded corpus, two at a time.
stage "fuzzers"
"$root/scripts/fuzz.sh" "${KELVRA_FUZZ_SECONDS:-60}" --jobs "${KELVRA_FUZZ_JOBS:-$jobs}"

stage "web build"
"$root/scripts/web.sh" --no-native-setup

stage "web capture against the native one"
"$root/scripts/web-check.sh"

stage "web page in chromium, firefox and webkit"
"$root/scripts/web-test.sh"

stage "arm64 build"
"$root/scripts/arm64.sh"

stage "arm64 capture against the native one and the core tests, under qemu"
"$root/scripts/arm64-check.sh"

stage "Windows build and zip"
"$root/scripts/windows.sh" --no-native-setup

stage "Windows capture against the native one, under Wine"
"$root/scripts/windows-check.sh"
stage
