#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then runs every test: the normal
# build, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# a bounded run of each fuzzer, the web build's capture against the native
# one, and the web page in headless chromium.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/setup.sh"

# The web build (its libraries take minutes the first time) is made beside
# the native stages, on the processor time their waits leave over. Every
# package is installed first: a test of the native stage uses apt itself.
source "$root/scripts/packages.sh"
install_missing_packages "${web_packages[@]}" "${browser_test_packages[@]}"
web_log="$(mktemp)"
trap 'rm -f "$web_log"' EXIT
nice -n 10 "$root/scripts/web.sh" --no-native-setup >"$web_log" 2>&1 &
web_build=$!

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
if ! wait "$web_build"; then
  cat "$web_log" >&2
  echo "the web build failed" >&2
  exit 1
fi
grep -v '^\[' "$web_log" >&2 || true
"$root/scripts/web-check.sh"
"$root/scripts/web-test.sh"
