#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures beside their targets.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
status=0
for program in build/bin/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  tools/isolated-net.sh "$program" || status=1
done
exit $status
