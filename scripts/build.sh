#!/usr/bin/env bash
# Configures and builds into build/ (Ninja, RelWithDebInfo). Extra arguments go to cmake --build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build build --parallel "$jobs" "$@"
