#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only loopback up, so that tempo-sync discovery and
# network MIDI and OSC broadcasts stay on this machine. Where a mount namespace is allowed too, the command also
# gets a shared-memory folder of its own: the JACK library keeps a table of servers there that holds eight, and
# a server that ends uncleanly stays in it, so the runs would otherwise fill the machine's table for good.
# Falls back to running it plainly where none of that is allowed.
set -euo pipefail
if unshare -rnm true 2>/dev/null; then
  exec unshare -rnm bash -c 'ip link set lo up && { mount -t tmpfs -o mode=1777 tmpfs /dev/shm 2>/dev/null || true; } &&
    exec "$@"' _ "$@"
fi
if unshare -rn true 2>/dev/null; then
  exec unshare -rn bash -c 'ip link set lo up && exec "$@"' _ "$@"
fi
echo "isolated-net: no network namespace here; running with the host network" >&2
exec "$@"
