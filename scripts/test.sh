#!/usr/bin/env bash
# Sets up (Debian packages), builds and runs the whole test suite.
# The suite builds in its own tree, build/suite: with clang (which compiles unoptimised code nearly
# twice as fast as GCC), the app libraries unoptimised too and no line tables, which keeps a fresh
# run cheap. It builds every program of the default build, the benchmarks included (compiled, not
# run), so a change that breaks one fails here; build/ keeps the app (GCC, -O2) as it ships.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
ZERVIKON_BUILD_DIR=build/suite \
ZERVIKON_CMAKE_ARGS="-DCMAKE_CXX_COMPILER=clang++ -DZERVIKON_LIBRARY_OPTIMIZATION=-O0 -DZERVIKON_BENCH_COMPILE_OPTIONS=-O0 -DZERVIKON_DEBUG_INFO=-g0" \
  ./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd build/suite
ctest --output-on-failure --timeout 900 -j "$(nproc 2>/dev/null || echo 2)"
