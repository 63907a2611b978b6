#!/usr/bin/env bash
# Builds the app and the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer (clang)
# into build/asan and runs the suite there, as scripts/test.sh does for build/suite. Any report
# fails its ctest entry. Not part of CI: the build and the suite take several times the budget.
# Extra arguments go to ctest (-R, -E, …); ZERVIKON_SANITIZE_JOBS sets the build's and ctest's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/setup.sh
jobs=${ZERVIKON_SANITIZE_JOBS:-$(nproc 2>/dev/null || echo 2)}
sanitizers="-fsanitize=address,undefined"
# Unoptimised and with line tables: the reports name file and line, and the tree builds in about
# the time of the plain suite's.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZERVIKON_BUILD_BENCH=OFF -DZERVIKON_LIBRARY_OPTIMIZATION=-O0 -DZERVIKON_DEBUG_INFO=-gline-tables-only \
  "-DCMAKE_CXX_FLAGS=$sanitizers -fno-omit-frame-pointer" \
  "-DCMAKE_EXE_LINKER_FLAGS=$sanitizers" "-DCMAKE_SHARED_LINKER_FLAGS=$sanitizers" >/dev/null
cmake --build build/asan --parallel "$jobs"

# The symbolizer goes through scripts/sanitizer/llvm-symbolizer: bounded in time, and with its own
# messages to /dev/null, so that a test that dies while its report is symbolized leaves no
# llvm-symbolizer holding ctest's output pipe (ctest would wait for it for good).
symbolizer="$root/scripts/sanitizer/llvm-symbolizer"
# LeakSanitizer is off unless ZERVIKON_SANITIZE_LEAKS=1: Debian's libraries have no frame pointers,
# so the quick unwinder stops a leak's stack at the first library frame, and a suppression by
# library would hide leaks that the project's code causes through Qt. With it on, the full unwinder
# (slow) gives whole stacks, and lsan.supp suppresses two system libraries' own allocations.
leaks=${ZERVIKON_SANITIZE_LEAKS:-0}
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=$leaks:fast_unwind_on_malloc=$((1 - leaks)):allocator_may_return_null=1:external_symbolizer_path=$symbolizer"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:external_symbolizer_path=$symbolizer"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizer/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
cd build/asan
ctest --output-on-failure --timeout 1800 -j "$jobs" "$@"
