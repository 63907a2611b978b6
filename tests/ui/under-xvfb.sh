#!/bin/sh
# Runs the screenshot tests of the widget test binary on a virtual X server; skipped (77) without one.
# Arguments: the test binary, the folder the screenshots go into, then extra test arguments (a later
# --gtest_filter replaces the screenshot filter). With ZERVIKON_TEST_WINDOW_MANAGER set (openbox),
# that window manager runs on the server beside the tests; skipped (77) when it is not installed.
binary="$1"
output="$2"
shift 2
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: the screenshot test is skipped."
  exit 77
fi
manager="${ZERVIKON_TEST_WINDOW_MANAGER:-}"
if [ -n "$manager" ] && ! command -v "$manager" >/dev/null 2>&1; then
  echo "$manager is not installed: the test under a window manager is skipped."
  exit 77
fi
mkdir -p "$output"
if [ -z "$manager" ]; then
  exec xvfb-run -a -s "-screen 0 1440x900x24" \
    env QT_QPA_PLATFORM=xcb ZERVIKON_TEST_OUTPUT="$output" "$binary" --gtest_filter='XvfbScreenshot.*' "$@"
fi
# The tests wait until the window manager has taken the screen (RealXInput::waitForWindowManager).
exec xvfb-run -a -s "-screen 0 1440x900x24" sh -c '
  manager="$1"; shift
  "$manager" --sm-disable >/dev/null 2>&1 &
  pid=$!
  env QT_QPA_PLATFORM=xcb "$@"
  status=$?
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit $status
' sh "$manager" env ZERVIKON_TEST_OUTPUT="$output" "$binary" --gtest_filter='XvfbScreenshot.*' "$@"
