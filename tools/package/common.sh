# Shared by the packaging scripts: the version, the artefact folders and the documents every package
# carries. Sourced, not run.

# The one version: written by CMake from the project version into every configured tree.
qv_version() {
    local tree="$1"
    [ -f "$tree/qv-version.txt" ] || { echo "no $tree/qv-version.txt: configure $tree first" >&2; return 1; }
    tr -d '[:space:]' < "$tree/qv-version.txt"
}

qv_artefacts() { echo "$1/plugins/compressor/QvCompressor_artefacts/Release"; }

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
