#!/usr/bin/env bash
# Cross-builds the 64-bit Windows plug-in with MinGW-w64: the VST 3 bundle, the Standalone
# application, the unit tests, the host test and the host-window tool, in build-windows/ (or the
# folder given as the first argument). The tests run through Wine: ctest --test-dir build-windows
# (under xvfb-run for the editor tests).
set -euo pipefail
cd "$(dirname "$0")/.."

dir="${1:-build-windows}"
bash tools/install-deps.sh

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"

# Debian's JUCE package is native; its juceaide and CMake helpers serve the cross build.
juce_dir="$(dirname "$(ls /usr/lib/*/cmake/JUCE-7.0.5/JUCEConfig.cmake | head -n 1)")"

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    -DJUCE_DIR="$juce_dir" -Wno-dev
cmake --build "$dir" -j "$(nproc)"

echo "VST 3 bundle: $dir/plugins/compressor/QvCompressor_artefacts/Release/VST3/QvCompressor.vst3"
echo "Standalone:   $dir/plugins/compressor/QvCompressor_artefacts/Release/Standalone/QvCompressor.exe"
