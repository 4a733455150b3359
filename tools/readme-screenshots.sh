#!/usr/bin/env bash
# Writes the few pictures the README shows into docs/screenshots/ (ignored by git) with the built program.
set -euo pipefail
cd "$(dirname "$0")/.."
exec build/bin/screenshots \
  --only tuner-1024x768,sounds-1024x768,metronome-polyrhythm-1024x768,tuner-strings-390x844 \
  docs/screenshots "$@"
