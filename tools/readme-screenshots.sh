#!/usr/bin/env bash
# Writes the picture of each of the five tabs that the README shows into docs/screenshots/, with the built
# program, and makes them small (pngquant and optipng, where they are installed).
set -euo pipefail
cd "$(dirname "$0")/.."
names=(tuner-1024x768 sounds-1024x768 analysis-spectral-1024x768 metronome-1024x768 settings-1024x768)
build/bin/screenshots --only "$(IFS=,; echo "${names[*]}")" docs/screenshots "$@"
for name in "${names[@]}"; do
  picture="docs/screenshots/$name.png"
  if command -v pngquant > /dev/null; then pngquant --force --skip-if-larger --output "$picture" 64 "$picture" || true; fi
  if command -v optipng > /dev/null; then optipng -quiet -o2 "$picture"; fi
done
