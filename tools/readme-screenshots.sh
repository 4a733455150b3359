#!/usr/bin/env bash
# Writes the picture of each of the five tabs that the README shows into docs/screenshots/ (ignored by git),
# with the built program.
set -euo pipefail
cd "$(dirname "$0")/.."
exec build/bin/screenshots \
  --only tuner-1024x768,sounds-1024x768,analysis-spectral-1024x768,metronome-1024x768,settings-1024x768 \
  docs/screenshots "$@"
