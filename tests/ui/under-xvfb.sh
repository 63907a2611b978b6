#!/bin/sh
# Runs the screenshot tests of the widget test binary on a virtual X server; skipped (77) without one.
# Arguments: the test binary, the folder the screenshots go into, then extra test arguments (a later
# --gtest_filter replaces the screenshot filter).
binary="$1"
output="$2"
shift 2
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: the screenshot test is skipped."
  exit 77
fi
mkdir -p "$output"
exec xvfb-run -a -s "-screen 0 1440x900x24" \
  env QT_QPA_PLATFORM=xcb ZERVIKON_TEST_OUTPUT="$output" "$binary" --gtest_filter='XvfbScreenshot.*' "$@"
