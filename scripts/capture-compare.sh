# shellcheck shell=bash
# Sourced by the checks that hold another build's capture against the native
# one (scripts/web-check.sh, scripts/arm64-check.sh): capture_check names
# them, compare and refuse check; $failed says whether anything differed.
# Needs build/ (scripts/setup.sh).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# capture_check CHECK OTHER COMMAND...: CHECK starts every line printed,
# OTHER names the other build in them ("web", "arm64"), and COMMAND runs the
# other build's capture (its options follow it).
capture_check() {
  check="$1"
  other="$2"
  shift 2
  other_command=("$@")
}

# compare NAME OPTIONS...: one capture by each build, file by file. Prints
# both builds' times; the other build's frames per second go to
# $work/NAME.fps for whoever wants that figure.
compare() {
  local name="$1"
  shift
  local native="$work/$name-native" theirs="$work/$name-$other" start end
  start=$(date +%s.%N)
  "$root/build/kelvra" --data "$root/build/data" --capture "$native" "$@" 2>"$work/$name-native.log" ||
    { cat "$work/$name-native.log" >&2; echo "$check: $name: the native capture failed" >&2; exit 1; }
  end=$(date +%s.%N)
  "${other_command[@]}" --data "$root/build/data" --capture "$theirs" "$@" 2>"$work/$name-$other.log" ||
    { cat "$work/$name-$other.log" >&2; echo "$check: $name: the $other capture failed" >&2; exit 1; }
  local seconds frames
  seconds="$(echo "$(date +%s.%N) - $end" | bc)"
  frames="$(($(wc -l <"$theirs/timeline.tsv") - 1))"
  printf 'scale=1; %s / %s\n' "$frames" "$seconds" | bc >"$work/$name.fps"
  printf '%s: %s: native %.1f s, %s %.1f s (%s frames, %s per second)\n' "$check" "$name" \
    "$(echo "$end - $start" | bc)" "$other" "$seconds" "$frames" "$(cat "$work/$name.fps")" >&2
  local file
  for file in $(cd "$native" && ls); do
    if ! cmp -s "$native/$file" "$theirs/$file"; then
      echo "$check: $name: $file differs between the native and the $other capture" >&2
      if [ "$file" = timeline.tsv ]; then
        diff "$native/$file" "$theirs/$file" | head -n 6 >&2
      fi
      failed=1
    fi
  done
  if [ "$(cd "$native" && ls)" != "$(cd "$theirs" && ls)" ]; then
    echo "$check: $name: the captures hold different files" >&2
    failed=1
  fi
  [ "$failed" -ne 0 ] ||
    echo "$check: $name: $(wc -l <"$theirs/timeline.tsv") timeline lines and the sound identical" >&2
}

# refuse NAME DATA-DIR: both builds refuse the same data with the same
# message and exit code.
refuse() {
  local name="$1" data="$2" native_code=0 their_code=0
  "$root/build/kelvra" --data "$data" --capture "$work/refused" >"$work/$name-native.out" 2>&1 || native_code=$?
  "${other_command[@]}" --data "$data" --capture "$work/refused" >"$work/$name-$other.out" 2>&1 ||
    their_code=$?
  # Windows ends its text lines with CR LF: the words are what must match.
  sed -i 's/\r$//' "$work/$name-$other.out"
  if [ "$native_code" -eq 0 ] || [ "$native_code" -ne "$their_code" ] ||
     ! cmp -s "$work/$name-native.out" "$work/$name-$other.out"; then
    echo "$check: $name: native exit $native_code, $other exit $their_code" >&2
    diff "$work/$name-native.out" "$work/$name-$other.out" | head -n 6 >&2
    failed=1
  else
    echo "$check: $name: both refuse it with exit code $their_code and the same words" >&2
  fi
}

# The checks every such build passes: the whole show at 320x200 and 20 fps,
# a part at 640x480 from position 10, and two damaged data folders.
compare_standard_captures() {
  compare whole-show --resolution 320x200 --fps 20 --frames 0,700,1500,2100
  compare from-position-10 --resolution 640x480 --fps 60 --start-position 10 --max-seconds 12 --frames 0,300,700
  # A size beyond the start menu's: wide, its 2D parts enlarged, projections in 64 bits.
  compare wide-1280x720 --resolution 1280x720 --fps 30 --start-position 10 --max-seconds 8 --frames 0,120,230

  mkdir -p "$work/cut-archive" "$work/no-song"
  head -c 20000 "$root/build/data/Kelvra.dat" >"$work/cut-archive/Kelvra.dat"
  cp "$root/build/data/Kelvra.xm" "$work/cut-archive/"
  cp "$root/build/data/Kelvra.dat" "$work/no-song/"
  refuse cut-archive "$work/cut-archive"
  refuse no-song "$work/no-song"
}
