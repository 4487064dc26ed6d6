# Shared by the package tests. Sourced, not run.

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

# Runs the built host test on installed bundles: QV_HOSTTEST_VST3 / QV_HOSTTEST_LV2 name them.
# The host test makes its own throw-away home and configuration folders.
host_test() {
    local tree="$1"; shift
    env "$@" QV_TEST_TMP="$(mktemp -d)" xvfb-run -a --server-args="-screen 0 1280x1024x24" \
        "$tree/tests/host/qv_hosttest_artefacts/Release/qv_hosttest" --gtest_filter='Bundles/PluginHost.*' --gtest_brief=1
}

# Fails when any of the paths given exists.
expect_gone() {
    local path
    for path in "$@"; do [ ! -e "$path" ] && [ ! -L "$path" ] || fail "left behind: $path"; done
}
