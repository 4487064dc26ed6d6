#!/usr/bin/env bash
# Builds the archive for other Linux distributions from a built release tree:
#   tools/package/tarball.sh <release tree> <output folder>
# It holds the same files as the Debian package and install.sh, which puts them in place.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
. "$here/common.sh"

tree="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
version="$(qv_version "$tree")"
artefacts="$(qv_artefacts "$tree")"
name="QvCompressor-$version-linux-x86_64"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/$name"

mkdir -p "$root/bin"
cp -r "$artefacts/VST3/QvCompressor.vst3" "$artefacts/LV2/QvCompressor.lv2" "$root/"
install -m 755 "$artefacts/Standalone/QvCompressor" "$root/bin/qvcompressor"
install -m 755 "$tree/tools/render/qv_render" "$root/bin/qv_render"
install -D -m 644 "$here/qvcompressor.desktop" "$root/share/applications/qvcompressor.desktop"
install -D -m 644 "$repo/assets/icon/qvcompressor.png" "$root/share/icons/hicolor/256x256/apps/qvcompressor.png"
mkdir -p "$root/share/man/man1"
for page in qvcompressor qv_render; do gzip -9n < "$here/$page.1" > "$root/share/man/man1/$page.1.gz"; done
install -m 755 "$here/install.sh" "$root/install.sh"
find "$root" -name '*.so' -exec chmod 644 {} +
qv_strip "$root/bin/"* $(find "$root" -name '*.so')
qv_stage_documents "$root"
cat > "$root/README.txt" <<README
QvCompressor $version for 64-bit Linux

A single-band, feed-forward, stereo-linked compressor: VST 3 and LV2 plug-ins, a standalone
application (qvcompressor) and an offline renderer (qv_render).

Install:    ./install.sh
            as a user: plug-ins into ~/.vst3 and ~/.lv2, programs into ~/.local/bin;
            as root: into /usr/local/lib/vst3, /usr/local/lib/lv2 and /usr/local/bin.
Uninstall:  ./install.sh --uninstall (removes exactly what the install put in place)

Your presets and settings live in \$XDG_CONFIG_HOME/Qv Audio (else ~/.config/Qv Audio);
neither install nor uninstall touches them.

The programs need the usual desktop libraries (ALSA, X11, FreeType, fontconfig, libpng,
libjpeg, FLAC, Ogg Vorbis, libebur128). Licence: GNU GPL version 3 or later (LICENSE); the work of others
is listed in THIRD-PARTY-NOTICES.md.
README
chmod -R u=rwX,go=rX "$root"

archive="$out/$name.tar.gz"
tar -C "$work" --owner=0 --group=0 --numeric-owner --sort=name -czf "$archive" "$name"
echo "$archive"
