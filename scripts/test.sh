#!/usr/bin/env bash
# Installs what is missing, builds the project and runs its tests.
#   DIGEST_SANITIZE=ON   build with AddressSanitizer and UndefinedBehaviorSanitizer
#   DIGEST_SANITIZE=thread  the data-layer and digest tests only, with ThreadSanitizer
#   DIGEST_BUILD_DIR     build folder (default: build, or build-asan when sanitizing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

sanitize=${DIGEST_SANITIZE:-OFF}
jobs=$(nproc)
if [[ $sanitize == thread ]]; then
    # The suites that run the background read of large results, in their own build folder.
    build=${DIGEST_BUILD_DIR:-$root/build-tsan}
    cmake -S "$root" -B "$build" -DDIGEST_SANITIZE=thread -DDIGEST_WERROR=ON \
        -DDIGEST_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$build" -j "$jobs" --target data_tests data_layer_tests digest_tests
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}
    for suite in data/data_tests data/data_layer_tests core/digest_tests; do
        "$build/tests/$suite"
    done
    exit 0
fi
if [[ $sanitize == ON ]]; then default_dir=build-asan; else default_dir=build; fi
build=${DIGEST_BUILD_DIR:-$root/$default_dir}

cmake -S "$root" -B "$build" -DDIGEST_SANITIZE="$sanitize" -DDIGEST_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
