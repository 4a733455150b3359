#!/usr/bin/env bash
# Measures the whole program at 1024 x 768 on a virtual display with a private sound server: time to the first
# frame, resident and proportional memory at start, with each page open and after a while, and the CPU share of one
# core in the everyday states, the analysis page's plots among them. Each figure is printed beside its target, and
# the machine's load average beside each CPU figure, and last the same tone already playing when the program
# starts. Usage: tools/appfigures.sh [BUILD_DIR]
# DISPLAY_NUMBER (default 71), STATE_SECONDS (default 30) and MEMORY_MINUTES (default 10) change the set-up;
# SHOT_DIR, when set, receives a picture of the screen while tuning and while the metronome runs.
# When the peer tuner lingot is installed, it then runs beside the program on the same display and sound server, and
# each state's CPU, the first frame and the memory are printed as the ratio ours / peer (below 1: we cost less).
# PEER_ONLY=1 measures only that.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
program="$build/bin/orvalta"
display_number="${DISPLAY_NUMBER:-71}"
state_seconds="${STATE_SECONDS:-30}"
memory_minutes="${MEMORY_MINUTES:-10}"
for tool in Xvfb pulseaudio pactl paplay sox xdotool; do
  command -v "$tool" >/dev/null || { echo "appfigures: $tool is missing"; exit 1; }
done

scratch="$(mktemp -d /tmp/orvalta-figures.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

export DISPLAY=":$display_number" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
pulseaudio -n --daemonize=no --exit-idle-time=-1 -L module-native-protocol-unix \
  -L 'module-null-sink norewinds=1' >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-source null.monitor
sox -n -r 48000 -c 1 "$scratch/tone.wav" synth "$((state_seconds + 5))" sine 442 vol 0.5
sox -n -r 48000 -c 1 "$scratch/long-tone.wav" synth "$((2 * state_seconds + 15))" sine 442 vol 0.5

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { alive "$1" && awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# Says so and stops when the program has ended by itself.
alive() {
  kill -0 "$1" 2>/dev/null && return 0
  {
    echo "appfigures: the program ended; its last words:"
    tail -20 "$scratch/stderr"
  } >&2
  exit 1
}
rss_mb() { alive "$1" && awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
# Resident / proportional / private set size in MB. The proportional size counts each shared page in part, so it
# moves a little with what else runs on the machine; the private size is what the program alone holds.
memory_mb() {
  alive "$1" && awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } /^Private_(Clean|Dirty):/ { u += $2 }
    END { printf "%.1f / %.1f / %.1f", r / 1024, p / 1024, u / 1024 }' "/proc/$1/smaps_rollup"
}
load() { cut -d' ' -f1 /proc/loadavg; }
# The share of one core the program takes over STATE_SECONDS, in percent.
cpu_share() {
  local before after
  before=$(cpu_ticks "$1")
  sleep "$state_seconds"
  after=$(cpu_ticks "$1")
  awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$state_seconds" -v l="$(load)" \
    'BEGIN { printf "%.1f (load %s)", 100 * t / hz / s, l }'
}
row() { printf '%-52s %18s   target %s\n' "$1" "$2" "$3"; }

# Starts the program as $app and sets $frame to its time to the first frame.
launch() {
  : >"$scratch/stderr"
  ORVALTA_REPORT_FIRST_FRAME=1 "$program" 2>"$scratch/stderr" &
  app=$!
  for _ in $(seq 100); do grep -q '^First frame' "$scratch/stderr" && break; sleep 0.1; done
  frame=$(awk '/^First frame/ { print $3 }' "$scratch/stderr")
}
quit() { kill "$app"; wait "$app" 2>/dev/null || true; }

# Both programs' CPU over the same STATE_SECONDS, as "ours / peer = ratio".
side_by_side() {
  local a0 b0 a1 b1
  a0=$(cpu_ticks "$1")
  b0=$(cpu_ticks "$2")
  sleep "$state_seconds"
  a1=$(cpu_ticks "$1")
  b1=$(cpu_ticks "$2")
  awk -v a=$((a1 - a0)) -v b=$((b1 - b0)) -v hz="$ticks_per_second" -v s="$state_seconds" -v l="$(load)" \
    'BEGIN { printf "%.2f / %.2f = %.2f (load %s)", 100 * a / hz / s, 100 * b / hz / s, (b > 0 ? a / b : 0), l }'
}
# Starts "$@" and sets $started to its id and $elapsed to the seconds from launch to its first visible window.
time_to_window() {
  local t0
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 &
  started=$!
  # Asked every 10 ms: xdotool's own --sync looks only every half second, which rounds both programs alike.
  until xdotool search --onlyvisible --pid "$started" >/dev/null 2>&1; do sleep 0.01; done
  elapsed=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
}
# Plays a sound file over and over into the microphone until stopped; its id in $player.
play_looped() {
  (while true; do paplay "$1" || exit 0; done) &
  player=$!
}
stop_playing() {
  pkill -P "$player" paplay 2>/dev/null || true
  kill "$player" 2>/dev/null || true
  wait "$player" 2>/dev/null || true
}

peer_figures() {
  if ! command -v lingot >/dev/null; then
    echo "appfigures: lingot is not installed, so nothing is measured beside it"
    return
  fi
  echo "Beside the peer tuner (ours / peer; below 1 means we cost less):"
  # The peer listens to the same server over the same range as our widest tuning range.
  mkdir -p "$HOME/.config/lingot"
  cat >"$HOME/.config/lingot/lingot.conf" <<'CONF'
{
  "VERSION":"1.1.1",
  "AUDIO_SYSTEM":"PulseAudio",
  "ROOT_FREQUENCY_ERROR":0.0,
  "FFT_SIZE":512,
  "TEMPORAL_WINDOW":0.3,
  "MIN_SNR":20.0,
  "CALCULATION_RATE":15.0,
  "MINIMUM_FREQUENCY":38.0,
  "MAXIMUM_FREQUENCY":2300.0,
  "AUDIO_DEV.OSS":"default",
  "AUDIO_DEV.ALSA":"default",
  "AUDIO_DEV.PulseAudio":"default",
  "AUDIO_DEV.JACK":"default"
}
CONF
  sox -n -r 48000 -c 1 "$scratch/sine.wav" synth 10 sine 442 vol 0.5
  sox -n -r 48000 -c 1 "$scratch/saw.wav" synth 10 sawtooth 196 vol 0.5
  # A plucked string every second, A3, with silence between.
  sox -n -r 48000 -c 1 "$scratch/pluck.wav" synth 0.7 pluck 220 vol 0.7 pad 0 0.3 repeat 9

  # First frames, each program alone: time to a visible window, measured the same way for both.
  local ours_frame peer_frame
  time_to_window "$program"
  ours_frame=$elapsed
  kill "$started"
  wait "$started" 2>/dev/null || true
  sleep 1
  time_to_window lingot -c "$HOME/.config/lingot/lingot.conf"
  peer_frame=$elapsed
  kill "$started"
  wait "$started" 2>/dev/null || true
  row "  First window (s), ours / peer" \
    "$(awk -v a="$ours_frame" -v b="$peer_frame" 'BEGIN { printf "%s / %s = %.2f", a, b, a / b }')" "<= 1"

  "$program" >/dev/null 2>"$scratch/stderr" &
  local ours=$!
  pids+=("$ours")
  lingot -c "$HOME/.config/lingot/lingot.conf" >/dev/null 2>&1 &
  local peer=$!
  pids+=("$peer")
  local window
  window=$(xdotool search --sync --onlyvisible --pid "$ours" | head -1)
  xdotool search --sync --onlyvisible --pid "$peer" >/dev/null
  sleep 3
  local page state
  for page in Tuner Analysis; do
    if [ "$page" = Analysis ]; then
      # The analysis page with its spectrum: the plot chooser under the plot's title, its second row.
      xdotool mousemove --window "$window" 500 400 key ctrl+3
      sleep 1
      xdotool mousemove --window "$window" 160 298 click 1
      sleep 0.5
      xdotool mousemove --window "$window" 140 406 click 1
      sleep 1
    fi
    for state in silent sine saw pluck; do
      [ "$state" = silent ] || play_looped "$scratch/$state.wav"
      sleep 2
      row "  CPU, $page page, $state (% of a core)" "$(side_by_side "$ours" "$peer")" "< 1"
      [ "$state" = silent ] || stop_playing
    done
  done
  xdotool mousemove --window "$window" 500 400 key ctrl+1
  # Memory after a tone, every page opened.
  for tab in 2 3 4 5 1; do
    xdotool mousemove --window "$window" 500 400 key "ctrl+$tab"
    sleep 2
  done
  play_looped "$scratch/sine.wav"
  sleep $((memory_minutes * 60))
  stop_playing
  row "  Memory after $memory_minutes min of a tone, ours (resident / proportional / private MB)" \
    "$(memory_mb "$ours")" "< 80 resident"
  row "  Memory after $memory_minutes min of a tone, peer (resident / proportional / private MB)" \
    "$(memory_mb "$peer")" ""
  kill "$ours" "$peer"
  wait "$ours" "$peer" 2>/dev/null || true
}

if [ "${PEER_ONLY:-0}" = 1 ]; then
  peer_figures
  exit 0
fi

# The first launch sets up a new library; the second is the everyday one.
launch
first=$frame
quit
launch
pids+=("$app")
row "First frame, first launch (s)" "$first" "<= 0.7"
row "First frame, later launch (s)" "$frame" "<= 0.7"
sleep 2
rss_start=$(rss_mb "$app")
row "Resident memory at start (MB)" "$rss_start" "<= 150"
row "  resident / proportional / private (MB)" "$(memory_mb "$app")" ""
started_at=$SECONDS

row "CPU, silent tuner page (% of a core)" "$(cpu_share "$app")" "<= 3"

paplay "$scratch/tone.wav" &
player=$!
sleep 1
[ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/tuning.png"
row "CPU, tuning a 442 Hz tone (% of a core)" "$(cpu_share "$app")" "<= 15"
kill "$player" 2>/dev/null || true
wait "$player" 2>/dev/null || true

window=$(xdotool search --sync --pid "$app" --onlyvisible | head -1)
xdotool windowminimize "$window" 2>/dev/null || true
# Without a window manager nothing iconifies the window; unmapping it is what minimising does to the program.
xdotool windowunmap "$window"
sleep 2
row "CPU, minimised and idle (% of a core)" "$(cpu_share "$app")" "<= 1"
xdotool windowmap "$window"
sleep 2

# The sounds page with nothing sounding, after a pluck every second for ten seconds has come and gone.
xdotool mousemove --window "$window" 500 400 key ctrl+2
sleep 2
sox -n -r 48000 -c 1 "$scratch/plucks.wav" synth 0.7 pluck 220 vol 0.7 pad 0 0.3 repeat 9
paplay "$scratch/plucks.wav"
sleep 6
row "CPU, sounds page idle after plucks (% of a core)" "$(cpu_share "$app")" "< 1"
xdotool mousemove --window "$window" 500 400 key ctrl+1
sleep 2

# Memory with each page open in turn (what a page built stays built when the next one opens), then the diary's
# calendar and the recordings browser, both opened from the Settings tab.
echo "Memory with each page open, resident / proportional / private (MB):"
row "  Tuner page, after the states above" "$(memory_mb "$app")" "<= 150 resident"
for tab in 2:Sounds 3:Analysis 4:Metronome 5:Settings; do
  xdotool mousemove --window "$window" 500 400 key "ctrl+${tab%%:*}"
  sleep 3
  row "  ${tab#*:} page" "$(memory_mb "$app")" "<= 150 resident"
done
# The settings form, scrolled from its top by whole wheel steps to the row named.
settings_row() {
  xdotool mousemove --window "$window" 500 400
  for _ in $(seq 60); do xdotool click 4; done
  for _ in $(seq "$1"); do xdotool click 5; done
  sleep 0.5
  xdotool mousemove --window "$window" 500 "$2" click 1
  sleep 3
}
settings_row 12 562
[ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/activity.png"
row "  practice calendar (Show All Activity)" "$(memory_mb "$app")" "<= 150 resident"
xdotool mousemove --window "$window" 500 400 key Escape
sleep 1
settings_row 34 538
[ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/recordings.png"
row "  recordings browser (Browse Recordings)" "$(memory_mb "$app")" "<= 150 resident"
xdotool mousemove --window "$window" 500 400 key Escape
sleep 1
xdotool mousemove --window "$window" 500 400 key ctrl+1
sleep 3
row "  every page visited, back on the tuner page" "$(memory_mb "$app")" "<= 150 resident"

"$program" --action startMet 2>/dev/null
# The Metronome tab, fourth of the five along the bottom of the 1024 x 768 window.
xdotool mousemove --window "$window" 717 743 click 1
sleep 2
[ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/metronome.png"
row "CPU, metronome animating (% of a core)" "$(cpu_share "$app")" "<= 20"

"$program" --action stopMet 2>/dev/null
sleep 1

# The analysis page with each of its plots while a tone plays. The plot chooser opens under the plot's title; its
# rows follow in the chooser's order.
xdotool mousemove --window "$window" 500 400 key ctrl+3
sleep 1
plot_row=358
for plot in "Waveform/Pitch" "Spectral" "Harmonic" "Note Staff" "Interval Trainer"; do
  xdotool mousemove --window "$window" 160 298 click 1
  sleep 0.5
  xdotool mousemove --window "$window" 140 "$plot_row" click 1
  plot_row=$((plot_row + 48))
  paplay "$scratch/tone.wav" &
  player=$!
  sleep 2
  [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/analysis-${plot%%/*}.png"
  row "CPU, analysis page, $plot, tone (% of a core)" "$(cpu_share "$app")" "<= 15"
  kill "$player" 2>/dev/null || true
  wait "$player" 2>/dev/null || true
done
xdotool mousemove --window "$window" 160 298 click 1
sleep 0.5
xdotool mousemove --window "$window" 140 358 click 1

"$program" --action startMet 2>/dev/null
# Memory over time, with the metronome playing and animating, sampled once a minute.
peak=$rss_start
while ((SECONDS - started_at < memory_minutes * 60)); do
  sleep 60
  now=$(rss_mb "$app")
  peak=$(awk -v a="$peak" -v b="$now" 'BEGIN { print (b > a) ? b : a }')
  echo "  resident after $(((SECONDS - started_at) / 60)) min: $now MB"
done
now=$(rss_mb "$app")
peak=$(awk -v a="$peak" -v b="$now" 'BEGIN { print (b > a) ? b : a }')
row "Resident memory after $(((SECONDS - started_at) / 60)) min (MB)" "$now" "<= 150, not growing"
row "Resident memory, highest seen (MB)" "$peak" "<= 150"

# The tone already coming in when the program starts: the cost must not depend on which came first.
quit
paplay "$scratch/long-tone.wav" &
player=$!
pids+=("$player")
sleep 1
launch
pids+=("$app")
sleep 3
row "CPU, tone playing since before launch, tuner (% of a core)" "$(cpu_share "$app")" "<= 15"
window=$(xdotool search --sync --pid "$app" --onlyvisible | head -1)
xdotool mousemove --window "$window" 500 400 key ctrl+3
sleep 2
row "CPU, tone playing since before launch, analysis (% of a core)" "$(cpu_share "$app")" "<= 15"
quit
peer_figures
