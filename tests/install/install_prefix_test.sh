#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the installed program started
# from another directory without --data: a short capture must give the very
# frames the build's own program makes from the build's data, also after the
# prefix has been moved. The installed archive packs back to the same bytes.
# Usage: install_prefix_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d /tmp/kelvra-install-XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/kelvra bin/kelvra-archive share/kelvra/Kelvra.dat share/kelvra/Kelvra.xm; do
  [ -f "$work/prefix/$f" ] || fail "$f is not installed"
done

capture() {  # capture PROGRAM OUTDIR [ARGS...]: two seconds of the title at 10 frames a second
  local program="$1" out="$2"; shift 2
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 "$program" "$@" \
    --capture "$out" --fps 10 --max-seconds 2 --resolution 320x200 2>"$out.log" \
    || { cat "$out.log" >&2; fail "$program $* --capture $out ended with status $?"; }
}

mkdir "$work/elsewhere"
cd "$work/elsewhere"
capture "$build/kelvra" "$work/reference" --data "$build/data"
capture "$work/prefix/bin/kelvra" installed
[ "$(wc -l <installed/timeline.tsv)" -eq 21 ] || fail "the installed program made no 20 frames"
[ -f installed/frame_000019.png ] && [ -f installed/audio.wav ] || fail "frames or sound missing"
cmp -s installed/timeline.tsv "$work/reference/timeline.tsv" \
  || fail "the installed program's frames differ from the build's: $(diff installed/timeline.tsv "$work/reference/timeline.tsv" | head -5)"
[ "$(cut -f6 installed/timeline.tsv | sort -u | wc -l)" -gt 10 ] || fail "the frames do not change: not the show"

# The same prefix moved elsewhere still finds its data.
mv "$work/prefix" "$work/moved"
capture "$work/moved/bin/kelvra" moved
cmp -s moved/timeline.tsv "$work/reference/timeline.tsv" || fail "the moved installation made other frames"

# Without data anywhere the message names every place looked at; the exit
# code is the loader's for a missing archive.
mv "$work/moved/share/kelvra" "$work/data-away"
set +e
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$work/moved/bin/kelvra" --capture /dev/null 2>nodata.log
status=$?
set -e
[ "$status" -eq 2 ] || fail "missing data ended with $status, not 2"
grep -qF "  $work/elsewhere (the current directory)" nodata.log || fail "message lacks the current directory: $(cat nodata.log)"
grep -qF "  $work/moved/share/kelvra (installed with the program)" nodata.log || fail "message lacks the share directory: $(cat nodata.log)"

# The installed archive taken apart and packed again is the same file.
"$work/moved/bin/kelvra-archive" extract "$work/data-away/Kelvra.dat" parts >/dev/null
"$work/moved/bin/kelvra-archive" pack parts again.dat >/dev/null
cmp "$work/data-away/Kelvra.dat" again.dat || fail "extract then pack changed the show's archive"
echo "installed, run from elsewhere, moved, round trip: ok"
