#!/usr/bin/env bash
# Builds the Debian package from a built release tree:
#   tools/package/deb.sh <release tree> <output folder>
# The VST 3 goes to /usr/lib/vst3, the LV2 to /usr/lib/lv2, the standalone application and qv_render
# to /usr/bin, with a desktop entry, an icon and the documents. Its dependencies come from the
# binaries through dpkg-shlibdeps.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
. "$here/common.sh"

qv_package_begin "$@"
package=qvcompressor
root="$work/root"
doc="$root/usr/share/doc/$package"
qv_stage_linux "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$root/usr/bin" "$root/usr/share"
mkdir -p "$doc"

# Documents: the copyright file points at the system's copy of the GPL and carries the notices.
qv_stage_documents "$doc"
rm "$doc/LICENSE" # the same text as /usr/share/common-licenses/GPL-3, which copyright names
{
    echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    echo "Upstream-Name: QvCompressor"
    echo
    echo "Files: *"
    echo "Copyright: 2026 qvtone (Qv Audio)"
    echo "License: GPL-3+"
    echo " This program is free software: you can redistribute it and/or modify it under the terms of"
    echo " the GNU General Public License as published by the Free Software Foundation, either version 3"
    echo " of the License, or (at your option) any later version."
    echo " ."
    echo " On Debian systems, the complete text of the GNU General Public License version 3 can be found"
    echo " in /usr/share/common-licenses/GPL-3. The licences of the parts of other authors are in"
    echo " /usr/share/doc/$package/THIRD-PARTY-NOTICES.md and the licenses folder beside it."
} > "$doc/copyright"
{
    echo "$package ($version) unstable; urgency=medium"
    echo
    sed -n "/^## $version/,/^## /{/^## /d;/^\$/d;s/^- /  * /;s/^  \([^ *]\)/    \1/;p}" "$repo/CHANGELOG.md"
    echo
    echo " -- qvtone <support@qvtone.example>  $(date -R -u -d @"${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)}")"
} | gzip -9n > "$doc/changelog.gz"
chmod -R u=rwX,go=rX "$root"

# Dependencies from the binaries' shared libraries.
mkdir -p "$work/src/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$package" "$package" > "$work/src/debian/control"
depends="$(cd "$work/src" && dpkg-shlibdeps -O "$root/usr/bin/qvcompressor" "$root/usr/bin/qv_render" \
    $(find "$root/usr/lib" -name '*.so') 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
cat > "$root/DEBIAN/control" <<CONTROL
Package: $package
Version: $version
Architecture: amd64
Maintainer: qvtone <support@qvtone.example>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Homepage: https://www.qvtone.example/support
Description: single-band stereo compressor plug-in (VST 3, LV2, standalone)
 QvCompressor is a feed-forward, stereo-linked compressor with zero latency:
 threshold, ratio, attack, release, makeup, auto makeup, mix and a side-chain
 high-pass filter, factory and user presets, A/B comparison and undo.
 .
 This package installs the VST 3 and LV2 plug-ins, the standalone application
 (qvcompressor) and the offline renderer qv_render.
CONTROL

deb="$out/QvCompressor-$version-linux-amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
echo "$deb"
