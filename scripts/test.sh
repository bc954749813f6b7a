#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then runs every test: the normal
# build, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# a bounded run of each fuzzer, the web build's capture against the native
# one, the web page in chromium, firefox and webkit, the 64-bit ARM build's
# capture and core tests under qemu-user, and the Windows build's capture
# under Wine. From the sanitizer stage on, the later stages' packages,
# sources and libraries are got ready beside (scripts/prefetch.sh). Each
# stage reports its time, and the end a table of every stage's wall time and
# processor time.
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
stage_cpu_started=0
stage_name=""
stage_rows=()

source "$root/scripts/cpu-time.sh"

# Ends the stage that runs (printing its time) and starts the next one, if
# named; without a name it prints the table of every stage's time.
stage() {
  local now cpu
  now=$SECONDS
  children_cpu cpu
  if [ -n "$stage_name" ]; then
    echo "== ... took $((now - stage_started))s ($((now - started))s in all)" >&2
    stage_rows+=("$(printf '%-68s %6d %6d' "$stage_name" "$((now - stage_started))" "$((cpu - stage_cpu_started))")")
  fi
  stage_started=$now
  stage_cpu_started=$cpu
  stage_name="$*"
  if [ -n "$stage_name" ]; then
    echo "== $stage_name" >&2
  else
    print_stage_table
  fi
  return 0
}

# Wall time and processor time (user and system, all processes) of each stage.
print_stage_table() {
  local row cpu
  {
    echo "== stages (seconds)"
    printf '%-68s %6s %6s\n' "stage" "wall" "cpu"
    for row in "${stage_rows[@]}"; do echo "$row"; done
    children_cpu cpu
    printf '%-68s %6d %6d\n' "all" "$((SECONDS - started))" "$cpu"
  } >&2
}

# A failed stage ends the run: the table then shows how far it came.
prefetch=""
ended() {
  local status=$?
  if ((status != 0)); then
    echo "== $stage_name: failed (exit $status)" >&2
    print_stage_table
  fi
  if [ -n "$prefetch" ] && kill -0 "$prefetch" 2>/dev/null; then
    echo "== stopping what was got ready beside (a package installation in progress ends first)" >&2
    kill -TERM "$prefetch" 2>/dev/null || true
    wait "$prefetch" 2>/dev/null || true
  fi
}
trap ended EXIT

stage "set-up and build"
"$root/scripts/setup.sh"

stage "tests"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" "${ctest_limits[@]}" </dev/null

# From here on no test uses apt (the package tests ran above): the later
# stages' packages, sources and libraries are got ready beside the stages
# that follow, which wait for the processors while these wait for the disk
# and the network; the libraries are built at the lowest priority.
prefetch_log="$root/build/log-prefetch.txt"
prefetch_marks="$root/build/prefetch-marks"
rm -rf "$prefetch_marks"
"$root/scripts/prefetch.sh" --marks "$prefetch_marks" </dev/null >"$prefetch_log" 2>&1 &
prefetch=$!

# Debug code at -O1: the checks stay on, the tests run in half the time.
stage "tests under ASan and UBSan"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DKELVRA_SANITIZE=ON -DKELVRA_BENCH=OFF >/dev/null
cmake --build "$root/build-asan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -LE nosan "${ctest_limits[@]}" </dev/null

# Frames drawn by several threads, under ThreadSanitizer: the test program
# alone, a frame every half second of the show.
stage "threads under ThreadSanitizer"
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DKELVRA_TSAN=ON -DKELVRA_BENCH=OFF >/dev/null
cmake --build "$root/build-tsan" --target band_threads_test
KELVRA_DATA="$root/build/data" KELVRA_BAND_STEP_MS=500 TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" -R '^BandThreads\.' "${ctest_limits[@]}" </dev/null

# Each fuzzer for a bounded time from its seeded corpus, two at a time.
stage "fuzzers"
"$root/scripts/fuzz.sh" "${KELVRA_FUZZ_SECONDS:-30}" --jobs "${KELVRA_FUZZ_JOBS:-$jobs}"

# What was got ready beside: the packages, the sources and the web libraries
# before the web build; the Windows libraries go on building beside the
# stages up to the Windows build. What failed there, a stage does again.
stage "waiting for the packages and web libraries got ready beside"
while [ ! -e "$prefetch_marks/web-libraries" ] && kill -0 "$prefetch" 2>/dev/null; do sleep 2; done
grep '^prefetch: ' "$prefetch_log" >&2 || true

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

stage "waiting for the Windows libraries built beside"
prefetch_status=0
wait "$prefetch" || prefetch_status=$?
grep '^prefetch: .*windows' "$prefetch_log" >&2 || true
if ((prefetch_status != 0)); then echo "== (the stage below does again what failed there)" >&2; fi

stage "Windows build and zip"
"$root/scripts/windows.sh" --no-native-setup

stage "Windows capture against the native one, under Wine"
"$root/scripts/windows-check.sh"
stage
