#!/usr/bin/env bash
# zervikon-make-class as the README runs it: no display and no Qt platform named, the class folder
# left to its default. It writes the project of the 24 pupils of klas-4b and complains of nothing.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$tool" "$work/klas-4b.zervik" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/err")"
grep -q '24 pupils, 8 questions, 1 scan file' "$work/out" || fail "unexpected report: $(cat "$work/out")"
[ -s "$work/klas-4b.zervik" ] || fail "no project file written"
head -c 1 "$work/klas-4b.zervik" | grep -q '{' || fail "the project file is not JSON"
if grep -Ei 'QGuiApplication|QFontDatabase|abort' "$work/err"; then
  fail "complaints on stderr"
fi

# A wrong output name is refused without writing anything.
status=0
env -u QT_QPA_PLATFORM "$tool" "$work/klas.txt" >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a wrong output name exited with $status"
[ ! -e "$work/klas.txt" ] || fail "a wrong output name was written"
echo "zervikon-make-class: ok"
