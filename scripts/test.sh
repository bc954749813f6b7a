#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then runs every test: the normal
# build, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# and a bounded run of each fuzzer.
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
# Each fuzzer for a bounded time from its seeded corpus, two at a time.
fuzz_started=$SECONDS
"$root/scripts/fuzz.sh" "${KELVRA_FUZZ_SECONDS:-60}" --jobs "${KELVRA_FUZZ_JOBS:-2}"
echo "== fuzzers took $((SECONDS - fuzz_started))s" >&2
