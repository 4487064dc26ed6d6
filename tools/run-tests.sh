#!/usr/bin/env bash
# Installs the dependencies, builds everything the tests need and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build="${QV_BUILD_DIR:-build}"
jobs="$(nproc)"
export CCACHE_BASEDIR="$PWD"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"

# Editor and font code needs an X display; a virtual one keeps the run headless.
xvfb-run -a --server-args="-screen 0 1280x1024x24" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
