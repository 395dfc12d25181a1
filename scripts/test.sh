#!/usr/bin/env bash
# Installs what is missing, builds the project and runs its tests.
#   DIGEST_SANITIZE=ON   build with AddressSanitizer and UndefinedBehaviorSanitizer
#   DIGEST_BUILD_DIR     build folder (default: build, or build-asan when sanitizing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

sanitize=${DIGEST_SANITIZE:-OFF}
if [[ $sanitize == ON ]]; then default_dir=build-asan; else default_dir=build; fi
build=${DIGEST_BUILD_DIR:-$root/$default_dir}
jobs=$(nproc)

cmake -S "$root" -B "$build" -DDIGEST_SANITIZE="$sanitize" -DDIGEST_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
