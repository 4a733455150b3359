#!/usr/bin/env bash
# Builds and runs every benchmark; each prints every figure on one line, "FIGURE: VALUE (target LIMIT) met" or
# "... missed" ("(no target)" where none is set), and each heading gives the machine's
# load average as the benchmark starts, since the paint and timing figures follow it.
# The pitch detector's benchmark runs in its quick mode (fewer notes a case); `--full` runs all of them, and
# the video benchmark's cases a minute each instead of ten seconds.
# `--app` also measures the whole program on a virtual display (tools/appfigures.sh, about twelve minutes).
set -euo pipefail
cd "$(dirname "$0")"
full=0
app=0
for argument in "$@"; do
  case "$argument" in
    --full) full=1 ;;
    --app) app=1 ;;
    *) echo "Usage: $0 [--full] [--app]"; exit 2 ;;
  esac
done
tools/install-deps.sh tools/packages.txt tools/packages-bench.txt
cmake --preset default >/dev/null
targets=$(cmake --build --preset default --target help | awk -F: '/^bench_/ { print $1 }')
# shellcheck disable=SC2086
cmake --build --preset default --target $targets orvalta
status=0
[ "$full" -eq 0 ] || export OV_BENCH_VIDEO_SECONDS=60
for program in build/bin/bench_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  arguments=()
  [ "$name" != bench_pitch ] || [ "$full" -eq 1 ] || arguments=(--quick)
  echo "== ${name#bench_}${arguments:+ (${arguments[*]})} (load $(cut -d' ' -f1 /proc/loadavg))"
  QT_QPA_PLATFORM=offscreen tools/isolated-net.sh "$program" "${arguments[@]}" || status=1
done
if [ "$app" -eq 1 ]; then
  echo "== whole program"
  tools/appfigures.sh || status=1
fi
exit $status
