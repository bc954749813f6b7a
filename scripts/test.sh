#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then runs every test: the normal
# build, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# a bounded run of each fuzzer, the web build's capture against the native
# one, and the web page in headless chromium.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/setup.sh"

echo "== tests" >&2
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

echo "== tests under ASan and UBSan" >&2
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKELVRA_SANITIZE=ON -DKELVRA_BENCH=OFF >/dev/null
cmake --build "$root/build-asan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -LE nosan

echo "== fuzzers" >&2
"$root/scripts/fuzz.sh" "${KELVRA_FUZZ_SECONDS:-60}"

echo "== web build, its capture against the native one, the page in chromium" >&2
"$root/scripts/web.sh"
"$root/scripts/web-check.sh"
"$root/scripts/web-test.sh"
