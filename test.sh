#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with no display and no sound hardware.
# The tests that need a sound server or a MIDI server start and stop their own.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
tools/isolated-net.sh ctest --preset default -j "$(nproc)" "$@"
