#!/usr/bin/env bash
# Configures and builds into build/ (Ninja, RelWithDebInfo). Extra arguments go to cmake --build.
# ZERVIKON_BUILD_DIR and ZERVIKON_CMAKE_ARGS (space-separated) pick another tree and its options.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ZERVIKON_BUILD_DIR:-build}
read -r -a options <<< "${ZERVIKON_CMAKE_ARGS:-}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build "$dir" --parallel "$jobs" "$@"
