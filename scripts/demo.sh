#!/usr/bin/env bash
# Installs what is missing, builds the demonstration program and starts it on the embedded
# sample database (created on first use in DIGEST_DATA_DIR, else the user's data folder).
#   DIGEST_BUILD_DIR     build folder (default: build)
# Further arguments go to the program (--server NAME offers another server).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build=${DIGEST_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DDIGEST_WERROR=ON >/dev/null
cmake --build "$build" --target digest-demo -j "$(nproc)"
exec "$build/src/demo/digest-demo" --start "$@"
