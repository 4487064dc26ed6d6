#!/usr/bin/env bash
# Builds the archive for other Linux distributions from a built release tree:
#   tools/package/tarball.sh <release tree> <output folder>
# It holds the same files as the Debian package and install.sh, which puts them in place.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/common.sh"

qv_package_begin "$@"
name="QvCompressor-$version-linux-x86_64"
root="$work/$name"
qv_stage_linux "$root" "$root" "$root/bin" "$root/share"
install -m 755 "$here/install.sh" "$root/install.sh"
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
