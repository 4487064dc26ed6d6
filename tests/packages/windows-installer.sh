#!/usr/bin/env bash
# The Windows installer as a user meets it, under Wine in a prefix of the test's own: a silent
# install (/S) puts the VST 3 into the common VST 3 folder, the application into Program Files
# with a Start-menu entry, and an entry into the list of installed programs; a host loads the
# VST 3 from the common folder; the silent uninstall removes all of it and keeps the user's
# presets and settings under %APPDATA%.
#   tests/packages/windows-installer.sh <installer.exe> <Windows tree with the host test>
# Run it on an X display (xvfb-run): Wine opens one for its desktop.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/common.sh"
installer="$(realpath "$1")" tree="$(realpath "$2")"

export WINEPREFIX="$tree/installer-test-prefix" WINEDEBUG=-all
# No Mono or Gecko prompts; no menu entries of Wine's own in the desktop of the machine's user.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
rm -rf "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true; sleep 1; rm -rf "$WINEPREFIX" 2>/dev/null || true' EXIT
wineboot -i > /dev/null 2>&1
unix() { winepath -u "$1" 2>/dev/null; }
winenv() { wine cmd /c echo "%$1%" 2> /dev/null | tr -d '\r'; }

appdata="$(unix "$(winenv APPDATA)")"
common="$(unix "$(winenv CommonProgramFiles)")"
programs="$(unix "$(winenv ProgramFiles)")"
startmenu="$(unix "$(winenv ProgramData)")/Microsoft/Windows/Start Menu/Programs"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QvCompressor'

# The user's own files, written before the install as the plug-in writes them.
presets="$appdata/Qv Audio/QvCompressor/Presets"
mkdir -p "$presets"
printf '<?xml version="1.0"?>\n<QvPreset name="Mine"/>\n' > "$presets/Mine.qvpreset"
echo 150 > "$appdata/Qv Audio/QvCompressor/ui-scale.txt"
user_before="$(cd "$appdata/Qv Audio" && find . -type f -exec sha256sum {} + | sort)"

echo "silent install: $(basename "$installer") /S"
wine "$installer" /S
wineserver -w
vst3="$common/VST3/QvCompressor.vst3"
app="$programs/Qv Audio/QvCompressor"
for path in "$vst3/Contents/x86_64-win/QvCompressor.vst3" "$app/QvCompressor.exe" "$app/Uninstall.exe" \
    "$app/LICENSE.txt" "$app/THIRD-PARTY-NOTICES.md" "$startmenu/QvCompressor.lnk"; do
    [ -f "$path" ] || fail "not installed: $path"
    echo "  installed: ${path#"$WINEPREFIX"/dosdevices/}"
done
registry="$(wine reg query "$uninstall_key" 2> /dev/null | tr -d '\r')"
echo "$registry" | sed -n 's/^ */  registry: /p' | grep -E "DisplayName|DisplayVersion|UninstallString" || true
grep -q "QuietUninstallString.*Uninstall.exe\" /S" <<< "$registry" || fail "no uninstaller entry in the registry"
pass "silent install"

host_test_exe="$tree/tests/host/qv_hosttest_artefacts/Release/qv_hosttest.exe"
QV_HOSTTEST_VST3="$(winepath -w "$vst3/Contents/x86_64-win/QvCompressor.vst3" 2>/dev/null)" \
QV_TEST_TMP="$(winepath -w "$(mktemp -d)" 2>/dev/null)" \
    wine "$host_test_exe" --gtest_filter='Bundles/PluginHost.*' --gtest_brief=1
pass "the host test loads the VST 3 from the common VST 3 folder"

echo "silent uninstall: Uninstall.exe /S"
wine "$app/Uninstall.exe" /S
wineserver -w # the uninstaller runs on from a copy of itself in the temporary folder
expect_gone "$vst3" "$app" "$programs/Qv Audio" "$startmenu/QvCompressor.lnk"
wine reg query "$uninstall_key" > /dev/null 2>&1 && fail "the uninstaller entry is still in the registry"
user_after="$(cd "$appdata/Qv Audio" && find . -type f -exec sha256sum {} + | sort)"
[ "$user_before" = "$user_after" ] || fail "the user's files under %APPDATA% changed"
pass "silent uninstall: nothing of ours left, the user's preset and settings kept"
