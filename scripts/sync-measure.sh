#!/usr/bin/env bash
# The picture against the sound heard, measured from outside the program:
# the real-time show in a real window on an X server of its own (Xvfb), its
# sound to a null sink of a PulseAudio of its own, one ffmpeg recording the
# window and the sink's monitor with one clock; every recorded picture and
# every moment of recorded sound is matched against the program's own capture
# at 1000 frames a second (bench/sync, sync_measure).
#
#   scripts/sync-measure.sh [--runs N] [--load none|job|stress] [--page native|chromium|firefox]
#                           [--display :N] [--keep]
#
#   --runs N    shows to record (default 3), each about two minutes
#   --load      none: the machine as it is; job: another job using both cores
#               beside the show at a lower priority (stress-ng --cpu 2 at nice
#               10, as a build would run); stress: stress-ng --cpu 2 at the
#               show's own priority
#   --page      the native program (default) or the web page in a browser
#               with a visible window (needs build-web/, scripts/web.sh)
#   --display   the X display number to take (default :140)
#   --keep      keep the recordings (3.5 GB each) beside the reports
#
# First a check of the recording chain on a known stimulus (sync_stimulus:
# a tone burst every 250 ms and a window painted white when the sound server
# says it is heard): the recording must give back the true offset. Then each
# show, and a summary. Sign everywhere: the picture's show clock minus the
# heard sound's, in ms; negative = the picture is late. It needs an idle or
# deliberately loaded machine and takes three to four minutes a show; it is
# no test. Reports go to build/sync-measure/RUN-DATE/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KELVRA_BUILD:-$root/build}"

usage() {
  echo "usage: scripts/sync-measure.sh [--runs N] [--load none|job|stress] [--page native|chromium|firefox] [--display :N] [--keep]" >&2
  exit 64
}
runs=3
load=none
page=native
display=:140
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) [ $# -ge 2 ] && [[ $2 =~ ^[1-9][0-9]?$ ]] || usage; runs=$2; shift 2 ;;
    --load) [ $# -ge 2 ] && [[ $2 =~ ^(none|job|stress)$ ]] || usage; load=$2; shift 2 ;;
    --page) [ $# -ge 2 ] && [[ $2 =~ ^(native|chromium|firefox)$ ]] || usage; page=$2; shift 2 ;;
    --display) [ $# -ge 2 ] && [[ $2 =~ ^:[0-9]+$ ]] || usage; display=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) usage ;;
  esac
done

missing=()
for tool in Xvfb pulseaudio pactl ffmpeg ffprobe xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ "$load" != none ]; then command -v stress-ng >/dev/null 2>&1 || missing+=(stress-ng); fi
if [ "$page" != native ]; then command -v node >/dev/null 2>&1 || missing+=(node); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "sync-measure: missing tools: ${missing[*]} (Debian: xvfb pulseaudio pulseaudio-utils ffmpeg x11-utils stress-ng nodejs)" >&2
  exit 69
fi
if [ ! -f "$build/build.ninja" ]; then
  echo "sync-measure: no build in $build: run scripts/setup.sh first" >&2
  exit 66
fi
cmake --build "$build" --target kelvra kelvra_show_data sync_measure sync_stimulus >/dev/null ||
  { echo "sync-measure: the build failed (cmake --build $build --target sync_measure sync_stimulus)" >&2; exit 1; }
if [ "$page" != native ] && [ ! -f "$root/build-web/kelvra-web.wasm" ]; then
  echo "sync-measure: the page is not built: run scripts/web.sh first" >&2
  exit 66
fi

out="$build/sync-measure/$(date -u +%Y%m%d-%H%M%S)-$page-$load"
mkdir -p "$out"
# The recordings are written to memory while the show runs: written to the
# disk, their 30 MB a second are flushed in bursts that take the CPU from
# the show at those moments.
work="$(mktemp -d /dev/shm/sync-measure-XXXXXX)"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
say() { echo "$*" | tee -a "$out/summary.txt"; }
load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# ---- the reference: the program's own capture at 1000 frames a second
# (show clock = frame number in ms), every 10th frame kept as a picture.
# Made again when the program or the show's data changed.
reference="$build/sync-measure/reference"
if [ ! -f "$reference/done" ] || [ "$build/kelvra" -nt "$reference/done" ] || [ "$build/data/Kelvra.dat" -nt "$reference/done" ]; then
  echo "Making the reference capture (1000 frames a second, a few minutes)..." >&2
  rm -rf "$reference" && mkdir -p "$reference"
  "$build/kelvra" --no-dialogs --data "$build/data" --capture "$reference" --resolution 640x480 --fps 1000 \
    --max-seconds 110 --frames "$(seq -s, 0 10 109990)" >"$reference/capture.log" 2>&1 ||
    { echo "sync-measure: the reference capture failed ($reference/capture.log)" >&2; exit 1; }
  touch "$reference/done"
fi

# ---- an X server and a sound server of our own
screen_w=1024 screen_h=768
export DISPLAY="$display"
Xvfb "$display" -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export XDG_RUNTIME_DIR="$work/run"
export PULSE_RUNTIME_PATH="$work/run/pulse"
export PULSE_SERVER="unix:$work/run/pulse/native"
mkdir -p "$PULSE_RUNTIME_PATH" && chmod 700 "$XDG_RUNTIME_DIR"
HOME="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/run/pulse/native" \
  -L "module-null-sink sink_name=measure format=s16le rate=48000 channels=2" \
  --log-target=file:"$work/pulse.log" &
pids+=($!)
for _ in $(seq 100); do
  if xwininfo -root >/dev/null 2>&1 && pactl info >/dev/null 2>&1; then break; fi
  sleep 0.1
done
xwininfo -root >/dev/null 2>&1 || { echo "sync-measure: the X server on $display did not start (display taken?)" >&2; exit 1; }
pactl info >/dev/null 2>&1 || { echo "sync-measure: the sound server did not start ($work/pulse.log)" >&2; exit 1; }
pactl set-default-sink measure

# The show's 640x480 window, centred on the screen (checked in every run).
win_w=640 win_h=480
win_x=$(((screen_w - win_w) / 2)) win_y=$(((screen_h - win_h) / 2))

# One ffmpeg grabs the window's place (97 grabs a second: no divisor of the
# 120 ms rows, so the grabs fall at every phase of them) and the sink's
# monitor; both keep their own wall-clock stamps (-copyts), each grab its own.
record() {
  local file="$1" seconds="$2"
  ffmpeg -nostdin -hide_banner -loglevel warning -y \
    -thread_queue_size 1024 -f x11grab -draw_mouse 0 -framerate 97 -video_size "${win_w}x${win_h}" -t "$seconds" \
    -i "${display}+${win_x},${win_y}" \
    -thread_queue_size 1024 -f pulse -sample_rate 48000 -channels 2 -fragment_size 960 -t "$seconds" -i measure.monitor \
    -copyts -map 0:v -map 1:a -fps_mode:v passthrough -enc_time_base:v -1 -c:v rawvideo -pix_fmt gray -c:a pcm_s16le \
    -f nut "$file"
}

# The deliberate load, from before the show starts until it ends.
start_load() {
  load_pid=""
  case "$load" in
    job) nice -n 10 stress-ng --cpu 2 --timeout "$1"s >/dev/null 2>&1 & load_pid=$! ;;
    stress) stress-ng --cpu 2 --timeout "$1"s >/dev/null 2>&1 & load_pid=$! ;;
  esac
  if [ -n "$load_pid" ]; then pids+=("$load_pid"); fi
}
stop_load() {
  if [ -n "$load_pid" ]; then kill "$load_pid" 2>/dev/null || true; wait "$load_pid" 2>/dev/null || true; fi
}

say "sync-measure: $page, load $load, $runs show(s), $(date -u '+%F %T') UTC; $(nproc) cores, load average $(load_average)"
say "commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)$(git -C "$root" diff --quiet HEAD 2>/dev/null || echo ' (with changes)')"

# ---- the recording chain on the known stimulus
chain_seconds=34
start_load $((chain_seconds + 10))
record "$work/chain.nut" "$chain_seconds" >"$out/chain-ffmpeg.log" 2>&1 &
recorder=$!
sleep 3
"$build/sync_stimulus" $((chain_seconds - 5)) 0 "$win_x" "$win_y" "$win_w" "$win_h" "$out/stimulus.log" >"$out/stimulus.err" 2>&1 ||
  { echo "sync-measure: the stimulus failed ($out/stimulus.err)" >&2; exit 1; }
wait "$recorder" || { echo "sync-measure: the recorder failed ($out/chain-ffmpeg.log)" >&2; exit 1; }
stop_load
say "$("$build/sync_measure" chain "$work/chain.nut" "$out/stimulus.log") [load average $(load_average)]"
rm -f "$work/chain.nut"

# ---- the shows
# The native show starts 3 s after the recorder (its sound stamps settle in
# the first second and a half). The page is opened first, to find where its
# picture lands; then the recorder starts, and 3 s later the show.
start_show() {
  local run="$1"
  if [ "$page" = native ]; then
    record "$work/show.nut" "$seconds" >"$out/show-$run-ffmpeg.log" 2>&1 &
    recorder=$!
    sleep 3
    SDL_AUDIODRIVER=pulseaudio "$build/kelvra" --no-dialogs --data "$build/data" --resolution 640x480 --windowed \
      >"$out/show-$run.log" 2>&1 &
    show=$!
  else
    rm -f "$work/place" "$work/go"
    node "$root/bench/sync/page-show.mjs" --browser "$page" --root "$root" --place "$work/place" --go "$work/go" \
      >"$out/show-$run.log" 2>&1 &
    show=$!
    for _ in $(seq 1200); do
      if [ -s "$work/place" ] || ! kill -0 "$show" 2>/dev/null; then break; fi
      sleep 0.1
    done
    [ -s "$work/place" ] || { echo "sync-measure: the page did not start ($out/show-$run.log)" >&2; exit 1; }
    read -r win_x win_y _ < "$work/place"
    record "$work/show.nut" "$seconds" >"$out/show-$run-ffmpeg.log" 2>&1 &
    recorder=$!
    sleep 3
    touch "$work/go"
  fi
  pids+=("$recorder" "$show")
}
seconds=118
figures="$out/figures.tsv"
: >"$figures"
for run in $(seq 1 "$runs"); do
  start_load $((seconds + 10))
  before="$(load_average)"
  start_show "$run"
  sleep 4
  place="$(xwininfo -root -tree 2>/dev/null | grep -E '640x480\+' | head -1 || true)"
  echo "window: ${place:-not found}; grabbed at +$win_x+$win_y" >>"$out/show-$run.log"
  # The show ends by itself after its last position (about 108 s); the
  # recording's end is the backstop.
  status=0
  for _ in $(seq 1 $((seconds - 6))); do kill -0 "$show" 2>/dev/null || break; sleep 1; done
  if kill -0 "$show" 2>/dev/null; then kill "$show"; fi
  wait "$show" || status=$?
  wait "$recorder" || { echo "sync-measure: the recorder failed ($out/show-$run-ffmpeg.log)" >&2; exit 1; }
  stop_load
  say "== show $run (exit $status; load average $before before, $(load_average) after)"
  "$build/sync_measure" show "$reference" "$work/show.nut" --figures "$figures" >"$work/report.txt" ||
    say "the analysis of show $run failed"
  tail -n +2 "$work/report.txt" | tee -a "$out/summary.txt"
  if ((keep)); then mv "$work/show.nut" "$out/show-$run.nut"; else rm -f "$work/show.nut"; fi
done

# ---- over all shows
say "== $runs show(s), $page, load $load:"
awk -F'\t' -v out="$out/summary.txt" '
  { n++; tm += $2; if (n == 1 || $2 < tlo) tlo = $2; if (n == 1 || $2 > thi) thi = $2
    if ($3 > tw) tw = $3; rm += $5; if ($6 > rmax) rmax = $6; miss += $7; drops += $8 }
  END {
    if (n == 0) exit
    printf "title: mean offset %.1f ms (runs %.1f to %.1f), 95%% of title frames within %.1f ms (worst run)\n", tm / n, tlo, thi, tw
    printf "row changes seen after heard: mean %.1f ms, max %.1f ms\n", rm / n, rmax
    printf "sound: %.1f ms missing in all, %d drop-outs in %d shows\n", miss, drops, n
  }' "$figures" | tee -a "$out/summary.txt"
echo "reports: $out" >&2
