#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git
    juce-modules-source juce-tools
    libgtest-dev libbenchmark-dev
    libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libfreetype-dev libfontconfig1-dev libgl-dev libflac-dev libvorbis-dev libogg-dev
    libebur128-dev # loudness measurement in the renderer
    xvfb xauth
    xdotool imagemagick x11-utils python3 # real-window end-to-end tests
    clang-14 libclang-rt-14-dev
    x42-plugins # other LV2 plug-ins beside ours: the host test must find its own by URI
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest # Windows build
    wine wine64 # runs the Windows build's tests
    qemu-user # runs the signal path on an emulated processor without AVX
    nsis lintian zip # release packages (tools/package.sh) and their checks
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
