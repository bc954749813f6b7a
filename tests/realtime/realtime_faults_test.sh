#!/usr/bin/env bash
# The real-time show under a real sound server: a PulseAudio of its own with
# a null sink, started here in a private runtime directory and ended here.
#   realtime_faults_test.sh PROGRAM DATA_DIR CASE
# CASE:
#   device-lost  the sink is unloaded mid-show and loaded again: the show goes
#                on from the same position, says so once, and its clock
#                neither jumps nor stops (the stream the server drops is the
#                show's own, on PulseAudio's API)
#   focus        the window is hidden and shown again under Xvfb: the song
#                plays on and the picture follows it again at once
#   busy         both cores busy and a disk writer beside the show: the sink's
#                monitor is recorded and its missing sound counted against
#                the capture's audio.wav
# The bounds are generous on purpose (a loaded two-core machine): the test
# looks for faults (a clock that jumps, stops or runs away, sound lost for
# good), not for timings. Exit 77: the tools are not installed (skipped).
# KELVRA_REALTIME_REPORT=FILE appends the measured figures to FILE.
set -uo pipefail

program="$1"
data="$2"
case_name="$3"
report="${KELVRA_REALTIME_REPORT:-}"

for tool in pulseaudio pactl parec xvfb-run; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
if [ "$case_name" = focus ]; then
  command -v xdotool >/dev/null 2>&1 || { echo "SKIP: xdotool is not installed"; exit 77; }
fi

work="$(mktemp -d /tmp/kelvra-realtime-XXXXXX)"
pids=()
writer=""
cleanup() {
  local p
  touch "$work/stop"  # the disk writer ends after its current file
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  if [ -n "${writer:-}" ]; then wait "$writer" 2>/dev/null; fi
  if [ -n "${KELVRA_REALTIME_KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# ---- the sound server
export XDG_RUNTIME_DIR="$work/run"
export PULSE_RUNTIME_PATH="$work/run/pulse"
export PULSE_SERVER="unix:$work/run/pulse/native"
mkdir -p "$PULSE_RUNTIME_PATH" && chmod 700 "$XDG_RUNTIME_DIR"
sink_args="sink_name=kelvra rate=48000 format=s16le channels=2"
HOME="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-module-loading=no \
  -L "module-native-protocol-unix socket=$work/run/pulse/native" -L "module-null-sink $sink_args" \
  --log-target=file:"$work/pulse.log" &
pids+=($!)
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || fail "the sound server did not start"
pactl set-default-sink kelvra

# ---- the show
# Starts the show in the background (in Xvfb when $1 is "x"); its pid goes
# to $show, its frames to $work/frames.tsv, its output to $work/show.log.
start_show() {
  local env=(SDL_AUDIODRIVER=pulseaudio KELVRA_TEST_REPORT=1 KELVRA_TEST_FRAMES="$work/frames.tsv")
  if [ "$1" = x ]; then
    env+=(SDL_VIDEODRIVER=x11)
  else
    env+=(SDL_VIDEODRIVER=offscreen)
  fi
  env "${env[@]}" "$program" --no-dialogs --data "$data" --resolution 0 --windowed --no-vsync \
    >"$work/show.log" 2>&1 &
  show=$!
  pids+=("$show")
  for _ in $(seq 300); do
    grep -q "test: frames running" "$work/show.log" && return 0
    kill -0 "$show" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/show.log"
  fail "the show did not start making frames"
}

# The show plays through the sound server's own API (its stream "Music"),
# not through SDL's driver for it.
expect_own_stream() {
  local listed
  listed="$(pactl list sink-inputs)"
  grep -q 'media.name = "Music"' <<<"$listed" || {
    echo "$listed"
    fail "the show's sound does not go through its own PulseAudio stream"
  }
}

# Ends the show with Ctrl+C and checks that it ended cleanly.
end_show() {
  kill -INT "$show"
  local status=0
  for _ in $(seq 200); do
    kill -0 "$show" 2>/dev/null || break
    sleep 0.1
  done
  wait "$show" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/show.log"; fail "the show ended with $status"; }
}

# The show clock's faults, from the frames the show made after the first
# sound was heard (Elapsed above 0) up to the end: the largest jump (the
# clock running ahead of the wall clock from one frame to the next), the
# longest stall (the clock standing still while frames go on), the longest
# time between frames, and how far the clock ran in all against the wall.
clock_figures() {
  awk -F'\t' '
    $2 > 0 && !started { started = 1; w0 = $1; e0 = $2; pw = $1; pe = $2; still = 0; next }
    !started { next }
    {
      dw = $1 - pw; de = $2 - pe
      if (de - dw > jump) jump = de - dw
      if (dw > gap) gap = dw
      if (de == 0) still += dw; else still = 0
      if (still > stall) stall = still
      pw = $1; pe = $2; frames++
    }
    END { printf "%d %.0f %.0f %.0f %.0f %.0f\n", frames, jump, stall, gap, pw - w0, pe - e0 }
  ' "$work/frames.tsv"
}

say() {
  echo "$*"
  if [ -n "$report" ]; then echo "$case_name: $*" >>"$report"; fi
}

case "$case_name" in
  device-lost)
    start_show plain
    sleep 1
    expect_own_stream
    sleep 3
    module="$(pactl list short modules | awk -F'\t' '$2 == "module-null-sink" { print $1 }')"
    [ -n "$module" ] || fail "no sink module to unload"
    pactl unload-module "$module"
    sleep 2
    # A device that comes back is not taken up again, and changes nothing.
    pactl load-module module-null-sink $sink_args >/dev/null
    sleep 3
    end_show
    said="$(grep -c "the show goes on silently" "$work/show.log")"
    [ "$said" -eq 1 ] || { cat "$work/show.log"; fail "the loss was said $said times"; }
    read -r frames jump stall gap wall clock < <(clock_figures)
    say "frames $frames, largest jump ${jump} ms, longest stall ${stall} ms, longest time between frames ${gap} ms, clock ${clock} ms over ${wall} ms"
    [ "$frames" -gt 50 ] || fail "too few frames ($frames)"
    [ "$jump" -le 150 ] || fail "the show clock jumped by $jump ms"
    [ "$stall" -le 400 ] || fail "the show clock stood still for $stall ms"
    # The clock went on through the loss: it ran for most of the wall time.
    [ $((clock * 10)) -ge $((wall * 8)) ] || fail "the clock ran $clock ms in $wall ms"
    [ "$clock" -le $((wall + 100)) ] || fail "the clock ran ahead: $clock ms in $wall ms"
    ;;

  focus)
    # The whole run inside one X server; this script's second half runs there.
    export KELVRA_REALTIME_WORK="$work" KELVRA_REALTIME_PROGRAM="$program" KELVRA_REALTIME_DATA="$data"
    xvfb-run -a -s "-screen 0 640x480x24" bash -c '
      set -u
      work="$KELVRA_REALTIME_WORK"
      env SDL_AUDIODRIVER=pulseaudio KELVRA_TEST_REPORT=1 KELVRA_TEST_FRAMES="$work/frames.tsv" \
        "$KELVRA_REALTIME_PROGRAM" --no-dialogs --data "$KELVRA_REALTIME_DATA" --resolution 0 --windowed --no-vsync \
        >"$work/show.log" 2>&1 &
      show=$!
      for _ in $(seq 300); do grep -q "test: frames running" "$work/show.log" && break; sleep 0.1; done
      sleep 2
      window="$(xdotool search --pid "$show" 2>/dev/null | head -n 1)"
      [ -n "$window" ] || window="$(xdotool search --name "^Kelvra$" | head -n 1)"
      xdotool windowunmap --sync "$window"
      sleep 2
      xdotool windowmap --sync "$window"
      xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowactivate "$window" 2>/dev/null
      sleep 2
      kill -INT "$show"
      wait "$show"
      echo "$?" >"$work/status"
    ' >"$work/x.log" 2>&1
    status="$(cat "$work/status" 2>/dev/null || echo none)"
    [ "$status" = 0 ] || { cat "$work/x.log" "$work/show.log"; fail "the show ended with $status"; }
    # The hidden window made no frames: the longest time between frames is
    # the time it was hidden. The first frame after it has the song's time:
    # the clock moved with the wall across the gap, not frame by frame.
    read -r before_w before_e after_w after_e < <(awk -F'\t' '
      NR > 1 && $1 - pw > gap { gap = $1 - pw; bw = pw; be = pe; aw = $1; ae = $2 }
      { pw = $1; pe = $2 }
      END { print bw, be, aw, ae }' "$work/frames.tsv")
    read -r frames jump stall gap wall clock < <(clock_figures)
    hidden="$(awk -v a="$before_w" -v b="$after_w" 'BEGIN { printf "%.0f", b - a }')"
    moved=$((after_e - before_e))
    say "hidden for ${hidden} ms, the clock moved ${moved} ms across it; largest jump ${jump} ms, longest stall ${stall} ms"
    [ "$hidden" -ge 1000 ] || fail "the frames did not stop while the window was hidden (longest gap ${hidden} ms)"
    [ "$moved" -ge $((hidden - 300)) ] && [ "$moved" -le $((hidden + 300)) ] ||
      fail "across ${hidden} ms hidden the clock moved ${moved} ms"
    [ "$stall" -le 400 ] || fail "the show clock stood still for $stall ms after the window came back"
    ;;

  busy)
    seconds="${KELVRA_REALTIME_SECONDS:-15}"
    # The show's own sound, captured offline: what the sink should hear.
    "$program" --no-dialogs --data "$data" --capture "$work/capture" --fps 10 --max-seconds $((seconds + 10)) \
      --frames 0 >"$work/capture.log" 2>&1 || { cat "$work/capture.log"; fail "the capture failed"; }
    parec -d kelvra.monitor --raw --format=s16le --rate=48000 --channels=2 --latency-msec=20 >"$work/heard.raw" &
    recorder=$!
    pids+=("$recorder")
    if [ "${KELVRA_REALTIME_IDLE:-0}" != 1 ]; then
      for _ in 1 2; do
        bash -c 'while :; do :; done' &
        pids+=($!)
      done
      bash -c 'while [ ! -e "$0/stop" ]; do dd if=/dev/zero of="$0/disk" bs=1M count=64 conv=fsync status=none; done' \
        "$work" &
      writer=$!
    fi
    start_show plain
    sleep 1
    expect_own_stream
    sleep $((seconds - 1))
    end_show
    sleep 0.5
    kill "$recorder"
    # Runs of digital silence of 2 ms or more, in ms, over the heard sound
    # from its first sound to its last and over as much of the capture from
    # its first sound: what the first has and the second lacks went missing.
    silence() {
      od -An -v -t d2 -w4 | awk -v limit="${2:-0}" '
        { zero = ($1 == 0 && $2 == 0) }
        !zero { if (!begun) begun = 1; if (run >= 96) total += run; run = 0; n = 0; last = NR }
        zero && begun { run++ }
        begun { n++ }
        limit > 0 && begun && n >= limit { exit }
        END { printf "%d %d\n", total * 1000 / 48000, (last > 0 ? last : 0) }'
    }
    read -r heard_gaps heard_last < <(silence <"$work/heard.raw")
    read -r first_heard < <(od -An -v -t d2 -w4 "$work/heard.raw" | awk '!($1 == 0 && $2 == 0) { print NR; exit }')
    span=$((heard_last - first_heard))
    [ "$span" -gt 48000 ] || fail "the sink heard less than a second of the song"
    read -r song_gaps _ < <(tail -c +45 "$work/capture/audio.wav" | silence /dev/stdin "$span")
    missing=$((heard_gaps - song_gaps))
    ((missing < 0)) && missing=0
    say "$( [ "${KELVRA_REALTIME_IDLE:-0}" = 1 ] && echo idle || echo "both cores busy and a disk writer"): $((span / 48)) ms of the song heard, ${missing} ms missing"
    # The server's buffer is deep enough for a machine this busy: a tenth
    # of a second lost is a fault (the show's earlier output lost as much).
    limit="${KELVRA_REALTIME_MISSING_LIMIT:-100}"
    [ "$missing" -le "$limit" ] || fail "${missing} ms of the sound went missing"
    # Frames are left out, but the picture still follows the song.
    if [ -s "$work/frames.tsv" ]; then
      read -r frames jump stall gap wall clock < <(clock_figures)
      say "frames $frames in ${wall} ms, largest jump ${jump} ms, longest stall ${stall} ms, longest time between frames ${gap} ms"
      [ "$jump" -le 150 ] || fail "the show clock jumped by $jump ms"
      [ "$stall" -le 400 ] || fail "the show clock stood still for $stall ms"
    fi
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS"
