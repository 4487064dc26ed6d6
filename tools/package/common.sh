# Shared by the packaging scripts: the version, the artefact folders and the documents every package
# carries. Sourced, not run.

# The one version: written by CMake from the project version into every configured tree.
qv_version() {
    local tree="$1"
    [ -f "$tree/qv-version.txt" ] || { echo "no $tree/qv-version.txt: configure $tree first" >&2; return 1; }
    tr -d '[:space:]' < "$tree/qv-version.txt"
}

qv_artefacts() { echo "$1/plugins/compressor/QvCompressor_artefacts/Release"; }

# Takes the arguments every packaging script takes (<built tree> <output folder>) and sets tree, out,
# version, artefacts and work, a scratch folder removed on exit.
qv_package_begin() {
    tree="$(cd "$1" && pwd)"
    out="$(mkdir -p "$2" && cd "$2" && pwd)"
    version="$(qv_version "$tree")"
    artefacts="$(qv_artefacts "$tree")"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
}

# Puts the Linux files into place below a root: qv_stage_linux <vst3 folder> <lv2 folder>
# <programs folder> <share folder>. Plug-in modules are loaded, not run: no execute bit; nothing
# is left with symbols.
qv_stage_linux() {
    local vst3="$1" lv2="$2" bin="$3" share="$4" page here repo
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
    repo="$(cd "$here/../.." && pwd)"
    mkdir -p "$vst3" "$lv2" "$bin" "$share/man/man1"
    cp -r "$artefacts/VST3/QvCompressor.vst3" "$vst3/"
    cp -r "$artefacts/LV2/QvCompressor.lv2" "$lv2/"
    install -m 755 "$artefacts/Standalone/QvCompressor" "$bin/qvcompressor"
    install -m 755 "$tree/tools/render/qv_render" "$bin/qv_render"
    install -D -m 644 "$here/qvcompressor.desktop" "$share/applications/qvcompressor.desktop"
    install -D -m 644 "$repo/assets/icon/qvcompressor.png" "$share/icons/hicolor/256x256/apps/qvcompressor.png"
    for page in qvcompressor qv_render; do gzip -9n < "$here/$page.1" > "$share/man/man1/$page.1.gz"; done
    find "$vst3" "$lv2" -name '*.so' -exec chmod 644 {} +
    qv_strip "$bin/qvcompressor" "$bin/qv_render" $(find "$vst3" "$lv2" -name '*.so')
}

# Copies the licence, the third-party notices and the licence texts they name into $1
# (licence file named $2, LICENSE by default).
qv_stage_documents() {
    local dest="$1" license_name="${2:-LICENSE}" repo
    repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
    mkdir -p "$dest/licenses"
    cp "$repo/LICENSE" "$dest/$license_name"
    cp "$repo/THIRD-PARTY-NOTICES.md" "$dest/"
    cp "$repo/assets/fonts/OFL-HankenGrotesk.txt" "$repo/assets/fonts/OFL-Inter.txt" "$dest/licenses/"
}

# Strips symbols from the ELF files given, as Debian's packages ship them.
qv_strip() {
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$@"
}
