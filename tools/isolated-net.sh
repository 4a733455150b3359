#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only loopback up, so that tempo-sync discovery and
# network MIDI and OSC broadcasts stay on this machine. Falls back to running it plainly where that is not allowed.
set -euo pipefail
if unshare -rn true 2>/dev/null; then
  exec unshare -rn bash -c 'ip link set lo up && exec "$@"' _ "$@"
fi
echo "isolated-net: no network namespace here; running with the host network" >&2
exec "$@"
