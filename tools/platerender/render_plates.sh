#!/usr/bin/env bash
# Renders the two plate photographs assets/plate0.jpg and assets/plate1.jpg from assets/layout.json.
#
#   tools/platerender/render_plates.sh                 full size, writes assets/plate0.jpg and plate1.jpg
#   PERCENT=25 SAMPLES=32 tools/platerender/render_plates.sh    quick preview PNGs in $WORK only
#
# Needs Debian's blender, python3-numpy and python3-pil (see README.md). Not part of the build.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
samples="${SAMPLES:-192}"
percent="${PERCENT:-100}"
quality="${QUALITY:-96}"
work="${WORK:-/tmp/platerender}"
py=/usr/bin/python3 # Debian's interpreter: the one that has numpy and PIL

mkdir -p "$work"
start=$(date +%s)
"$py" "$here/platedesign.py" "$repo/assets/layout.json" "$work/maps"
nice -n 10 blender -b --factory-startup -noaudio -P "$here/blender_scene.py" -- \
    "$work/maps" "$work/render.npy" "$samples" "$percent" > "$work/blender.log" 2>&1 \
    || { tail -n 30 "$work/blender.log"; exit 1; }
if [ "$percent" = 100 ]; then
    "$py" "$here/finish.py" "$work/render.npy" "$work/maps" "$repo/assets" --quality "$quality" --png "$work"
else
    "$py" "$here/finish.py" "$work/render.npy" "$work/maps" "$work" --preview
    echo "previews: $work/preview0.png $work/preview1.png"
fi
echo "done in $(( $(date +%s) - start )) s"
