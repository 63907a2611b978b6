#!/usr/bin/env bash
# scripts/setup.sh on a machine that has everything (the test suite's own machine) and on one that
# lacks a package, with apt-get and the user id stubbed so nothing is installed.
set -euo pipefail
setup=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cat > "$stubs/apt-get" <<STUB
#!/bin/sh
echo "apt-get \$*" >> "$stubs/apt-calls"
STUB
cat > "$stubs/id" <<'STUB'
#!/bin/sh
echo 0
STUB
chmod +x "$stubs/apt-get" "$stubs/id"

# Everything installed: no output, no apt-get.
out=$(PATH="$stubs:$PATH" bash "$setup" 2>&1) || fail "setup exited with $?: $out"
[ -z "$out" ] || fail "setup printed: $out"
[ ! -e "$stubs/apt-calls" ] || fail "setup ran: $(cat "$stubs/apt-calls")"

# A package missing from the database: installed, and only that one.
real=$(command -v dpkg-query)
cat > "$stubs/dpkg-query" <<STUB
#!/bin/sh
"$real" "\$@" | grep -v ' fonts-lmodern,'
STUB
chmod +x "$stubs/dpkg-query"
out=$(PATH="$stubs:$PATH" bash "$setup" 2>&1) || fail "setup exited with $?: $out"
[ "$out" = "setup: installing 1 packages: fonts-lmodern" ] || fail "setup printed: $out"
grep -q '^apt-get update' "$stubs/apt-calls" || fail "no apt-get update"
grep -q '^apt-get install .* fonts-lmodern$' "$stubs/apt-calls" || fail "apt-get calls: $(cat "$stubs/apt-calls")"
echo "setup.sh: quiet when set up, installs what is missing"
