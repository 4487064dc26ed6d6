#!/usr/bin/env bash
# The archive for other distributions as a user meets it: unpacked, its install.sh puts the
# plug-ins into a home of the test's own (a folder name with a space, another plug-in and a
# ~/.local/bin there already); a host loads them from there; --uninstall leaves the home exactly as
# it was. Run as root, it also installs system-wide into /usr/local and removes it again.
#   tests/packages/tarball.sh <archive.tar.gz> <release tree with the host test>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/common.sh"
archive="$(realpath "$1")" tree="$(realpath "$2")"

work="$(mktemp -d)"
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
tar -C "$work" -xzf "$archive"
unpacked="$(echo "$work"/QvCompressor-*)"
[ -x "$unpacked/install.sh" ] || fail "no install.sh in the archive"

home="$work/a home"
mkdir -p "$home/.vst3/Other.vst3" "$home/.local/bin"
echo keep > "$home/.vst3/Other.vst3/keep"
echo keep > "$home/.local/bin/mytool"
before="$(cd "$home" && find . | sort)"

# As the user, not as root: root would install system-wide.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$home"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env)
fi
run_install() { "${as_user[@]}" env HOME="$home" PATH=/usr/bin:/bin "$unpacked/install.sh" "$@"; }

log="$(run_install)"
echo "$log"
grep -qF "$home/.vst3/QvCompressor.vst3" <<< "$log" || fail "install.sh did not say where the VST 3 went"
grep -qF "$home/.lv2/QvCompressor.lv2" <<< "$log" || fail "install.sh did not say where the LV2 went"
for path in .vst3/QvCompressor.vst3/Contents/x86_64-linux/QvCompressor.so .lv2/QvCompressor.lv2/manifest.ttl \
    .local/bin/qvcompressor .local/bin/qv_render .local/share/applications/qvcompressor.desktop \
    .local/share/doc/qvcompressor/LICENSE; do
    [ -e "$home/$path" ] || fail "not installed: ~/$path"
done
pass "installed into the user's home"

host_test "$tree" QV_HOSTTEST_VST3="$home/.vst3/QvCompressor.vst3" QV_HOSTTEST_LV2="$home/.lv2/QvCompressor.lv2"
pass "the host test loads the VST 3 and LV2 from the user's home"

run_install > /dev/null # a second install replaces the first
run_install --uninstall
after="$(cd "$home" && find . | sort)"
[ "$before" = "$after" ] || { diff <(echo "$before") <(echo "$after") || true; fail "--uninstall did not restore the home"; }
pass "--uninstall leaves the home as it was"

if [ "$(id -u)" -eq 0 ]; then
    for path in /usr/local/lib/vst3/QvCompressor.vst3 /usr/local/lib/lv2/QvCompressor.lv2 /usr/local/bin/qvcompressor; do
        [ -e "$path" ] && fail "$path exists before the test; it would be replaced"
    done
    system_before="$(find /usr/local | sort)"
    trap '"$unpacked/install.sh" --uninstall > /dev/null 2>&1 || true; rm -rf "$work"' EXIT
    "$unpacked/install.sh" | grep -qF /usr/local/lib/vst3/QvCompressor.vst3 || fail "system install"
    [ -x /usr/local/bin/qv_render ] || fail "system install: no /usr/local/bin/qv_render"
    host_test "$tree" QV_HOSTTEST_VST3=/usr/local/lib/vst3/QvCompressor.vst3 \
        QV_HOSTTEST_LV2=/usr/local/lib/lv2/QvCompressor.lv2
    "$unpacked/install.sh" --uninstall > /dev/null
    [ "$system_before" = "$(find /usr/local | sort)" ] || fail "--uninstall as root did not restore /usr/local"
    pass "as root: installed into /usr/local, loaded by the host test, removed without a trace"
fi
