#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one for
# the given number of seconds (default 60). Any crash, hang or sanitizer
# report fails.
#
#   scripts/fuzz.sh [SECONDS] [--jobs N] [fuzz_NAME ...]
#
# Before each run the seed inputs (made by kelvra-fuzz-seeds of the normal
# build from the show's own data) are merged into the target's working
# corpus, build-fuzz/corpus/NAME, which grows from run to run. --jobs runs
# that many targets side by side (default 1). A long campaign is the same
# command with more seconds, e.g. `scripts/fuzz.sh 1800`.
#
# Per target the figures go to build-fuzz/NAME.log and one line of
# build-fuzz/fuzz-summary.tsv; a finding is kept in build-fuzz/artifacts/NAME/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fuzz_build="${KELVRA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
normal_build="${KELVRA_BUILD_DIR:-$root/build}"

seconds=60
jobs=1
targets=()
while (($#)); do
  case "$1" in
    --jobs) jobs="$2"; shift 2 ;;
    --jobs=*) jobs="${1#--jobs=}"; shift ;;
    fuzz_*) targets+=("$1"); shift ;;
    *[!0-9]* | "") echo "usage: scripts/fuzz.sh [SECONDS] [--jobs N] [fuzz_NAME ...]" >&2; exit 64 ;;
    *) seconds="$1"; shift ;;
  esac
done

# The seeds come from the normal build, which has the show's data writers.
if [ ! -f "$normal_build/build.ninja" ]; then
  cmake -S "$root" -B "$normal_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$normal_build" --target kelvra-fuzz-seeds
rm -rf "$fuzz_build/seeds"
"$normal_build/kelvra-fuzz-seeds" "$fuzz_build/seeds"

# Most fuzzers run with AddressSanitizer and UBSan; a few, whose runs would
# go to the address sanitizer's allocator, with UBSan alone (built in
# build-fuzz/undefined).
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVRA_FUZZ=ON -DKELVRA_CORE_ONLY=ON -DKELVRA_BENCH=OFF >/dev/null
cmake --build "$fuzz_build"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build/undefined" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVRA_FUZZ=ON -DKELVRA_FUZZ_ADDRESS=OFF -DKELVRA_CORE_ONLY=ON -DKELVRA_BENCH=OFF >/dev/null
cmake --build "$fuzz_build/undefined"

# The fuzzer executable of a target, from whichever build has it.
fuzzer_of() {
  local dir
  for dir in "$fuzz_build" "$fuzz_build/undefined"; do
    if [ -f "$dir/$1" ] && [ -x "$dir/$1" ]; then echo "$dir/$1"; return; fi
  done
  echo "no fuzzer $1" >&2
  return 1
}

if ((${#targets[@]} == 0)); then
  for fuzzer in "$fuzz_build"/fuzz_* "$fuzz_build"/undefined/fuzz_*; do
    [ -x "$fuzzer" ] && [ -f "$fuzzer" ] && targets+=("$(basename "$fuzzer")")
  done
fi
for name in "${targets[@]}"; do fuzzer_of "$name" >/dev/null; done

# Runs one target: merge the seeds, fuzz, and write its summary line.
run_target() {
  local name="$1"
  local fuzzer
  fuzzer="$(fuzzer_of "$name")"
  local corpus="$fuzz_build/corpus/$name"
  local artifacts="$fuzz_build/artifacts/$name/"
  local log="$fuzz_build/$name.log"
  local options=()
  mkdir -p "$corpus" "$artifacts"
  if [ -f "$fuzzer.options" ]; then mapfile -t options < "$fuzzer.options"; fi
  # Merge leaves out a seed that crashes; the run reads the seeds again
  # (without writing there), so that such a seed fails it like any finding.
  local seeds=()
  if [ -d "$fuzz_build/seeds/$name" ]; then
    seeds=("$fuzz_build/seeds/$name")
    "$fuzzer" -merge=1 "${options[@]}" "$corpus" "${seeds[@]}" >"$log.merge" 2>&1 || true
  fi
  local status=0
  "$fuzzer" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 -artifact_prefix="$artifacts" \
    "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  local runs speed last
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
  last="$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)"
  local cov ft
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  # Slow units are kept for a look but are no finding: on a busy machine a
  # run that waited for the processor counts as slow.
  local files findings
  files="$(find "$corpus" -type f | wc -l)"
  findings="$(find "$artifacts" -type f ! -name 'slow-unit-*' | wc -l)"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$seconds" "${runs:-0}" "${speed:-0}" "${cov:-0}" \
    "${ft:-0}" "$files" "$findings" >"$log.summary"
  printf -- '-- %s: %s runs (%s/s), cov %s, ft %s, corpus %s, findings %s\n' "$name" "${runs:-0}" \
    "${speed:-0}" "${cov:-0}" "${ft:-0}" "$files" "$findings" >&2
  if ((status != 0)); then
    echo "-- $name FAILED (exit $status); the input is in $artifacts" >&2
    tail -n 60 "$log" >&2
    return 1
  fi
}

started=$SECONDS
echo "-- fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time" >&2
failed=0
running=0
for name in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done

summary="$fuzz_build/fuzz-summary.tsv"
printf 'target\tseconds\texecutions\texec_per_s\tcov\tft\tcorpus\tfindings\n' >"$summary"
for name in "${targets[@]}"; do
  [ -f "$fuzz_build/$name.log.summary" ] && cat "$fuzz_build/$name.log.summary" >>"$summary"
done
echo "-- fuzzing took $((SECONDS - started))s; figures in $summary" >&2
exit "$failed"
