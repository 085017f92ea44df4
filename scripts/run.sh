#!/usr/bin/env bash
# Builds Durnavel Sync and starts it. Extra arguments go to the program (for example --minimized).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
exec build/durnavel-sync "$@"
