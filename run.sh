#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orvalta with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/bin/orvalta "$@"
