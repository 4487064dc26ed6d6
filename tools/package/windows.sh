#!/usr/bin/env bash
# Builds the Windows packages from a built Windows (MinGW-w64) tree:
#   tools/package/windows.sh <Windows tree> <output folder>
# a .zip with the VST 3 bundle, the application, the documents and a read-me, and an installer
# made with NSIS.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/common.sh"

qv_package_begin "$@"
name="QvCompressor-$version-windows-x64"
stage="$work/$name"
mkdir -p "$stage"

cp -r "$artefacts/VST3/QvCompressor.vst3" "$stage/"
cp "$artefacts/Standalone/QvCompressor.exe" "$stage/"
qv_stage_documents "$stage" LICENSE.txt
# The statically linked libraries' own licence texts, from the sources and packages they came from.
deps="$tree/windows-deps-build"
cp "$deps/libpng/src/qv_libpng/LICENSE" "$stage/licenses/libpng-LICENSE.txt"
cp "$deps/libjpeg/src/qv_libjpeg/LICENSE.md" "$stage/licenses/libjpeg-turbo-LICENSE.md"
cp "$deps/libjpeg/src/qv_libjpeg/README.ijg" "$stage/licenses/libjpeg-turbo-README.ijg"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/mingw-w64-copyright.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime-copyright.txt"
cp /usr/share/doc/libz-mingw-w64/copyright "$stage/licenses/zlib-copyright.txt"

sed 's/$/\r/' > "$stage/README.txt" <<README
QvCompressor $version for 64-bit Windows

A single-band, feed-forward, stereo-linked compressor: a VST 3 plug-in and a standalone application.

The installer (QvCompressor-$version-windows-x64.exe) puts everything in place:
  VST 3 plug-in:  C:\\Program Files\\Common Files\\VST3\\QvCompressor.vst3
  application:    C:\\Program Files\\Qv Audio\\QvCompressor\\QvCompressor.exe (Start menu: QvCompressor)
Uninstall it from the system's list of installed programs ("Apps" or "Programs and Features").

Without the installer, from this archive: copy the folder QvCompressor.vst3 into
C:\\Program Files\\Common Files\\VST3 and start QvCompressor.exe from anywhere.

Your presets and settings live in %APPDATA%\\Qv Audio; installing and uninstalling never touch them.

Licence: GNU General Public License version 3 or later (LICENSE.txt); the work of others is listed
in THIRD-PARTY-NOTICES.md, their licence texts are in the licenses folder.
README
sed -i 's/$/\r/' "$stage/LICENSE.txt"

zip="$out/$name.zip"
rm -f "$zip"
(cd "$work" && zip -q -r -X "$zip" "$name")
echo "$zip"

installer="$out/$name.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$installer" "$here/QvCompressor.nsi" > "$work/makensis.log" \
    || { cat "$work/makensis.log"; exit 1; }
echo "$installer"
