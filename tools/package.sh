#!/usr/bin/env bash
# Builds every release package into dist/ (or the folder given with --out):
#   QvCompressor-<version>-linux-amd64.deb      Debian package
#   QvCompressor-<version>-linux-x86_64.tar.gz  other distributions, with install.sh
#   QvCompressor-<version>-windows-x64.zip      VST 3 bundle and application
#   QvCompressor-<version>-windows-x64.exe      Windows installer
#   SHA256SUMS
# It builds what the packages need in the release tree (build/) and the Windows tree
# (build-windows/) first. --linux-only leaves out the Windows packages.
set -euo pipefail
cd "$(dirname "$0")/.."

out=dist windows=1 release_tree=build windows_tree=build-windows
while [ $# -gt 0 ]; do
    case "$1" in
        --out) out="$2"; shift ;;
        --linux-only) windows=0 ;;
        *) echo "usage: $0 [--out folder] [--linux-only]" >&2; exit 2 ;;
    esac
    shift
done

bash tools/install-deps.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

cmake -S . -B "$release_tree" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$release_tree" -j "$(nproc)" --target QvCompressor_VST3 QvCompressor_LV2 QvCompressor_Standalone qv_render
if [ "$windows" = 1 ]; then
    bash tools/build-windows.sh "$windows_tree" > /dev/null
fi

rm -rf "$out"
mkdir -p "$out"
bash tools/package/deb.sh "$release_tree" "$out" > /dev/null
bash tools/package/tarball.sh "$release_tree" "$out" > /dev/null
[ "$windows" = 1 ] && bash tools/package/windows.sh "$windows_tree" "$out" > /dev/null

(cd "$out" && sha256sum QvCompressor-* > SHA256SUMS)
echo "Packages in $out:"
(cd "$out" && ls -l --time-style=+ QvCompressor-* SHA256SUMS | awk '{ printf "  %-48s %10d bytes\n", $NF, $5 }')
