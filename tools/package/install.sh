#!/usr/bin/env bash
# Installs QvCompressor from this folder, or removes what an earlier run installed:
#   ./install.sh              as a user: plug-ins into ~/.vst3 and ~/.lv2, programs into ~/.local/bin
#                             as root:   plug-ins into /usr/local/lib/vst3 and /usr/local/lib/lv2,
#                                        programs into /usr/local/bin
#   ./install.sh --uninstall  removes exactly the files and folders the last install made
# Every file and folder an install makes is listed in a manifest, which the uninstall reads.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if [ "$(id -u)" -eq 0 ]; then
    vst3=/usr/local/lib/vst3 lv2=/usr/local/lib/lv2 bin=/usr/local/bin share=/usr/local/share
else
    share="${XDG_DATA_HOME:-$HOME/.local/share}"
    vst3="$HOME/.vst3" lv2="$HOME/.lv2" bin="$HOME/.local/bin"
fi
manifest="$share/qvcompressor/installed-files"

uninstall() {
    [ -f "$manifest" ] || { echo "QvCompressor is not installed here (no $manifest)."; return 0; }
    # Files first (the manifest among them), then folders deepest first, each only if empty by then.
    local entries entry
    entries="$(cat -- "$manifest")"
    while IFS= read -r entry; do
        case "$entry" in f\ *) rm -f -- "${entry#f }" ;; esac
    done <<< "$entries"
    while IFS= read -r entry; do
        case "$entry" in d\ *) rmdir -- "${entry#d }" 2>/dev/null || true ;; esac
    done < <(sort -r <<< "$entries")
    echo "QvCompressor removed."
}

# Makes a folder and its missing parents, recording each folder it made.
make_dir() {
    local dir="$1" missing=()
    while [ ! -d "$dir" ]; do missing=("$dir" "${missing[@]}"); dir="$(dirname "$dir")"; done
    for dir in ${missing[@]+"${missing[@]}"}; do mkdir -- "$dir" && echo "d $dir" >> "$list"; done
}

# Copies a file or a folder tree to its destination, recording every file and folder.
place() {
    local from="$1" to="$2" mode="$3" item rel
    if [ -d "$from" ]; then
        rm -rf -- "$to"
        make_dir "$to"
        while IFS= read -r -d '' item; do
            rel="${item#"$from"/}"
            if [ -d "$item" ]; then make_dir "$to/$rel"
            else install -m 644 -- "$item" "$to/$rel" && echo "f $to/$rel" >> "$list"; fi
        done < <(find "$from" -mindepth 1 -print0 | sort -z)
    else
        make_dir "$(dirname "$to")"
        install -m "$mode" -- "$from" "$to" && echo "f $to" >> "$list"
    fi
}

install_all() {
    [ -f "$manifest" ] && uninstall > /dev/null # an earlier install is replaced, not mixed in
    list="$(mktemp)"
    trap 'rm -f -- "$list"' EXIT
    make_dir "$(dirname "$manifest")"
    place "$here/QvCompressor.vst3" "$vst3/QvCompressor.vst3" 644
    place "$here/QvCompressor.lv2" "$lv2/QvCompressor.lv2" 644
    place "$here/bin/qvcompressor" "$bin/qvcompressor" 755
    place "$here/bin/qv_render" "$bin/qv_render" 755
    place "$here/share/applications/qvcompressor.desktop" "$share/applications/qvcompressor.desktop" 644
    place "$here/share/icons/hicolor/256x256/apps/qvcompressor.png" \
        "$share/icons/hicolor/256x256/apps/qvcompressor.png" 644
    place "$here/share/man/man1/qvcompressor.1.gz" "$share/man/man1/qvcompressor.1.gz" 644
    place "$here/share/man/man1/qv_render.1.gz" "$share/man/man1/qv_render.1.gz" 644
    for doc in LICENSE THIRD-PARTY-NOTICES.md README.txt licenses; do
        place "$here/$doc" "$share/doc/qvcompressor/$doc" 644
    done
    echo "f $manifest" >> "$list"
    cp -- "$list" "$manifest"

    echo "QvCompressor installed:"
    echo "  VST 3 plug-in:   $vst3/QvCompressor.vst3"
    echo "  LV2 plug-in:     $lv2/QvCompressor.lv2"
    echo "  application:     $bin/qvcompressor"
    echo "  renderer:        $bin/qv_render"
    echo "  documents:       $share/doc/qvcompressor"
    echo "Remove it again with: $0 --uninstall"
}

case "${1:-}" in
    "") install_all ;;
    --uninstall) uninstall ;;
    *) echo "usage: $0 [--uninstall]" >&2; exit 2 ;;
esac
