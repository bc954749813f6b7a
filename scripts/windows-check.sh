#!/usr/bin/env bash
# The Windows build against the native one, under Wine: the same captures as
# the web and arm64 checks (the whole show at 320x200 and 20 fps, a part at
# 640x480 from a start position, two damaged data folders), whose timelines,
# sound and PNG frames must be the same bytes; then a data folder and a
# capture folder whose names hold spaces and letters beyond ASCII. Needs
# build/ (scripts/setup.sh) and build-windows/ (scripts/windows.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/capture-compare.sh"
source "$root/scripts/windows-env.sh"
mkdir -p "$WINEPREFIX"
# Wine makes its prefix on first use; done here so its time is not the capture's.
wineboot --init >/dev/null 2>&1 || true
capture_check windows-check windows wine "$root/build-windows/kelvra.exe"

compare_standard_captures
echo "windows-check: the Windows capture under Wine: $(cat "$work/whole-show.fps") frames per second at 320x200," \
  "$(cat "$work/from-position-10.fps") at 640x480" >&2

# Names in UTF-16 on Windows: the program takes and makes them as UTF-8.
odd="$work/Daten für die Schau ł λ"
mkdir -p "$odd"
cp "$root/build/data/Kelvra.dat" "$root/build/data/Kelvra.xm" "$odd/"
if wine "$root/build-windows/kelvra.exe" --data "$odd" --capture "$odd/Bilder Ünïcødé ł" --resolution 320x200 \
     --fps 20 --max-seconds 2 --frames 0,39 2>"$work/odd.log" &&
   [ -f "$odd/Bilder Ünïcødé ł/frame_000039.png" ] && [ -f "$odd/Bilder Ünïcødé ł/audio.wav" ]; then
  echo "windows-check: a data and a capture folder with spaces and non-ASCII letters work" >&2
else
  cat "$work/odd.log" >&2
  echo "windows-check: the folders with spaces and non-ASCII letters failed" >&2
  failed=1
fi
# Wine's PATH holds no ffmpeg.exe: a video capture says so before it starts.
code=0
wine "$root/build-windows/kelvra.exe" --data "$root/build/data" --capture "$work/show.mp4" 2>"$work/video.log" ||
  code=$?
if [ "$code" -eq 69 ] && grep -q "ffmpeg.exe, which is not on PATH" "$work/video.log"; then
  echo "windows-check: a video capture without ffmpeg.exe says so, exit code 69" >&2
else
  cat "$work/video.log" >&2
  echo "windows-check: a video capture without ffmpeg.exe: exit code $code" >&2
  failed=1
fi
exit "$failed"
