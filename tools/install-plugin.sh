#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in and copies the VST3 and LV2 bundles into ~/.vst3 and ~/.lv2.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build="${QV_BUILD_DIR:-build}"
export CCACHE_BASEDIR="$PWD"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target QvCompressor_VST3 QvCompressor_LV2 QvCompressor_Standalone

artefacts="$build/plugins/compressor/QvCompressor_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/QvCompressor.vst3" "$HOME/.lv2/QvCompressor.lv2"
cp -r "$artefacts/VST3/QvCompressor.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/QvCompressor.lv2" "$HOME/.lv2/"
echo "VST3: $HOME/.vst3/QvCompressor.vst3"
echo "LV2:  $HOME/.lv2/QvCompressor.lv2"
echo "Standalone: $artefacts/Standalone/QvCompressor"
