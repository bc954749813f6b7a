#!/usr/bin/env bash
# The web capture against the native one: the whole show at 320x200 and
# 20 fps, and a part at 640x480 from a start position, made by both builds;
# their timelines (with every frame's hash), their sound and the frames kept
# as PNG must be the same bytes. Needs build/ (scripts/setup.sh) and
# build-web/ (scripts/web.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/web-env.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failed=0
# compare NAME OPTIONS...: one capture by each build, file by file.
compare() {
  local name="$1"
  shift
  local native="$work/$name-native" web="$work/$name-web" start end
  start=$(date +%s.%N)
  "$root/build/kelvra" --data "$root/build/data" --capture "$native" "$@" 2>"$work/$name-native.log" ||
    { cat "$work/$name-native.log" >&2; echo "web-check: $name: the native capture failed" >&2; exit 1; }
  end=$(date +%s.%N)
  node "$root/build-web/kelvra-capture.mjs" --data "$root/build/data" --capture "$web" "$@" 2>"$work/$name-web.log" ||
    { cat "$work/$name-web.log" >&2; echo "web-check: $name: the web capture failed" >&2; exit 1; }
  printf 'web-check: %s: native %.1f s, web %.1f s\n' "$name" "$(echo "$end - $start" | bc)" \
    "$(echo "$(date +%s.%N) - $end" | bc)" >&2
  local file
  for file in $(cd "$native" && ls); do
    if ! cmp -s "$native/$file" "$web/$file"; then
      echo "web-check: $name: $file differs between the native and the web capture" >&2
      if [ "$file" = timeline.tsv ]; then
        diff "$native/$file" "$web/$file" | head -n 6 >&2
      fi
      failed=1
    fi
  done
  if [ "$(cd "$native" && ls)" != "$(cd "$web" && ls)" ]; then
    echo "web-check: $name: the captures hold different files" >&2
    failed=1
  fi
  [ "$failed" -ne 0 ] || echo "web-check: $name: $(wc -l <"$web/timeline.tsv") timeline lines and the sound identical" >&2
}

# refuse NAME DATA-DIR: both builds refuse the same data with the same
# message and exit code.
refuse() {
  local name="$1" data="$2" native_code=0 web_code=0
  "$root/build/kelvra" --data "$data" --capture "$work/refused" >"$work/$name-native.out" 2>&1 || native_code=$?
  node "$root/build-web/kelvra-capture.mjs" --data "$data" --capture "$work/refused" >"$work/$name-web.out" 2>&1 ||
    web_code=$?
  if [ "$native_code" -eq 0 ] || [ "$native_code" -ne "$web_code" ] ||
     ! cmp -s "$work/$name-native.out" "$work/$name-web.out"; then
    echo "web-check: $name: native exit $native_code, web exit $web_code" >&2
    diff "$work/$name-native.out" "$work/$name-web.out" | head -n 6 >&2
    failed=1
  else
    echo "web-check: $name: both refuse it with exit code $web_code and the same words" >&2
  fi
}

compare whole-show --resolution 320x200 --fps 20 --frames 0,700,1500,2100
compare from-position-10 --resolution 640x480 --fps 60 --start-position 10 --max-seconds 12 --frames 0,300,700

mkdir -p "$work/cut-archive" "$work/no-song"
head -c 20000 "$root/build/data/Kelvra.dat" >"$work/cut-archive/Kelvra.dat"
cp "$root/build/data/Kelvra.xm" "$work/cut-archive/"
cp "$root/build/data/Kelvra.dat" "$work/no-song/"
refuse cut-archive "$work/cut-archive"
refuse no-song "$work/no-song"
exit "$failed"
