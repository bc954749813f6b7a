#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one for
# the given number of seconds (default 60). Any crash or sanitizer report fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVRA_FUZZ=ON -DKELVRA_CORE_ONLY=ON -DKELVRA_BENCH=OFF >/dev/null
cmake --build "$root/build-fuzz"
shopt -s nullglob
for fuzzer in "$root"/build-fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  echo "-- $name for ${seconds}s" >&2
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus" 2>"$root/build-fuzz/$name.log" \
    || { tail -n 60 "$root/build-fuzz/$name.log"; exit 1; }
  grep -E "stat::number_of_executed_units" "$root/build-fuzz/$name.log" >&2 || true
done
