#!/usr/bin/env bash
# Measures the whole program at 1024 x 768 on a virtual display with a private sound server: time to the first
# frame, resident and proportional memory at start, with each page open and after a while, and the CPU share of one
# core in the everyday states, the analysis page's plots among them. Each figure is printed beside its target, and
# the machine's load average beside each CPU figure, and last the same tone already playing when the program
# starts. Usage: tools/appfigures.sh [BUILD_DIR]
# DISPLAY_NUMBER (default 71), STATE_SECONDS (default 30) and MEMORY_MINUTES (default 10) change the set-up;
# SHOT_DIR, when set, receives a picture of the screen while tuning and while the metronome runs.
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
