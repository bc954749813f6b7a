#!/usr/bin/env bash
# The 64-bit ARM build against the native one, under qemu-user: the same
# captures as the web check (the whole show at 320x200 and 20 fps, a part at
# 640x480 from a start position, two damaged data folders), whose timelines,
# sound and PNG frames must be the same bytes; here fused multiply-adds or
# the wider long double would show. Then the core libraries' test suites
# under emulation. Needs build/ (scripts/setup.sh) and build-arm64/
# (scripts/arm64.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/capture-compare.sh"
source "$root/scripts/arm64-env.sh"
capture_check arm64-check arm64 "${arm64_emulator[@]}" "$root/build-arm64/kelvra"

compare_standard_captures
echo "arm64-check: the arm64 capture under qemu: $(cat "$work/whole-show.fps") frames per second at 320x200," \
  "$(cat "$work/from-position-10.fps") at 640x480" >&2

# The captures above hold the frames; that no fused multiply-add is in the
# code at all is seen in it: the ARM compiler forms them from a * b + c
# wherever contraction is allowed (in the lighting and the normals, for one),
# and the same captures need not show every such place.
fused="$(find "$root/build-arm64" -name 'libkelvra_*.a' -exec aarch64-linux-gnu-objdump -d {} + |
         grep -cE '\s(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\s' || true)"
if [ "$fused" -ne 0 ]; then
  echo "arm64-check: $fused fused multiply-adds in the arm64 libraries: -ffp-contract=off did not reach them" >&2
  failed=1
else
  echo "arm64-check: no fused multiply-add in the arm64 libraries" >&2
fi

# The data the arm64 tools made must be the native data too.
for file in Kelvra.dat Kelvra.xm; do
  if ! cmp -s "$root/build/data/$file" "$root/build-arm64/data/$file"; then
    echo "arm64-check: $file made by the arm64 build differs from the native one" >&2
    failed=1
  fi
done

ctest --test-dir "$root/build-arm64" --output-on-failure -j "$(nproc)" -L "$arm64_core_tests" --timeout 600 --repeat after-timeout:2 </dev/null ||
  failed=1
exit "$failed"
