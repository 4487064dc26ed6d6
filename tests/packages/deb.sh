#!/usr/bin/env bash
# The Debian package as a user meets it: lintian has no errors on it; dpkg installs it; a host loads
# the installed VST 3 from /usr/lib/vst3 and the LV2 from /usr/lib/lv2; the installed qv_render
# renders the demo; removing the package leaves none of its files.
#   tests/packages/deb.sh <package.deb> <release tree with the host test>
# Needs root (or sudo) for dpkg.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/common.sh"
deb="$(realpath "$1")" tree="$(realpath "$2")"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo -n"
package=qvcompressor

# Errors fail the test; warnings (no manual pages, long changelog lines) are printed.
lintian_log="$(mktemp)"
lintian --allow-root --tag-display-limit 0 "$deb" > "$lintian_log" 2>&1 || true
cat "$lintian_log"
grep -q '^E:' "$lintian_log" && fail "lintian reports errors"
pass "lintian: $(grep -c '^E:' "$lintian_log") errors, $(grep -c '^W:' "$lintian_log") warnings"

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    fail "$package is installed on this machine already; the test would remove it"
fi
trap '$sudo dpkg --purge "$package" > /dev/null 2>&1 || true' EXIT
$sudo dpkg -i "$deb" > /dev/null
files="$(dpkg -L "$package")"
pass "installed $(wc -l <<< "$files") paths"

for path in /usr/lib/vst3/QvCompressor.vst3 /usr/lib/lv2/QvCompressor.lv2 /usr/bin/qvcompressor \
    /usr/bin/qv_render /usr/share/applications/qvcompressor.desktop \
    /usr/share/icons/hicolor/256x256/apps/qvcompressor.png /usr/share/doc/$package/copyright \
    /usr/share/doc/$package/THIRD-PARTY-NOTICES.md; do
    [ -e "$path" ] || fail "not installed: $path"
done
ldd /usr/bin/qvcompressor /usr/bin/qv_render | grep -q "not found" && fail "a shared library is missing"
pass "files in place, every shared library found"

host_test "$tree" QV_HOSTTEST_VST3=/usr/lib/vst3/QvCompressor.vst3 QV_HOSTTEST_LV2=/usr/lib/lv2/QvCompressor.lv2
pass "the host test loads the installed VST 3 and LV2"

version="$(tr -d '[:space:]' < "$tree/qv-version.txt")"
[ "$(dpkg-query -W -f='${Version}' "$package")" = "$version" ] || fail "the package's version is not $version"
[ "$(qv_render --version)" = "qv_render $version" ] || fail "qv_render --version: $(qv_render --version)"
pass "the package and the installed qv_render say version $version"

render="$(mktemp -d)"
HOME="$render" XDG_CONFIG_HOME="$render/config" qv_render "$render/demo.wav" --preset "Drums - Punch" > "$render/log"
[ -s "$render/demo.wav" ] || fail "the installed qv_render wrote no demo"
pass "the installed qv_render renders the demo ($(stat -c %s "$render/demo.wav") bytes)"
rm -rf "$render"

$sudo dpkg --purge "$package" > /dev/null
dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed" && fail "still installed"
while IFS= read -r path; do
    [ -d "$path" ] && continue # folders shared with other packages stay
    expect_gone "$path"
done <<< "$files"
expect_gone /usr/lib/vst3/QvCompressor.vst3 /usr/lib/lv2/QvCompressor.lv2 /usr/share/doc/$package
pass "removed: none of its files is left"
