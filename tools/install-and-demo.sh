#!/usr/bin/env bash
# The main job: installs the dependencies, builds the plug-in, installs the VST3 and LV2 bundles into
# ~/.vst3 and ~/.lv2, and renders the built-in demo through the compressor with a factory preset.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build="${QV_BUILD_DIR:-build}"
export CCACHE_BASEDIR="$PWD"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target QvCompressor_VST3 QvCompressor_LV2 QvCompressor_Standalone qv_render

artefacts="$build/plugins/compressor/QvCompressor_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/QvCompressor.vst3" "$HOME/.lv2/QvCompressor.lv2"
cp -r "$artefacts/VST3/QvCompressor.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/QvCompressor.lv2" "$HOME/.lv2/"
echo "Installed VST3:  $HOME/.vst3/QvCompressor.vst3"
echo "Installed LV2:   $HOME/.lv2/QvCompressor.lv2"
echo "Standalone:      $artefacts/Standalone/QvCompressor"

demo="$build/demo"
mkdir -p "$demo"
"$build/tools/render/qv_render" "$demo/demo.wav" --preset "Drums - Punch" --plot "$demo/demo.png"
