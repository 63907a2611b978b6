#!/usr/bin/env bash
# Sets up (Debian packages), builds and starts the app. Arguments are passed to zervikon.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh --target zervikon
exec ./build/Zervikon/App/zervikon "$@"
