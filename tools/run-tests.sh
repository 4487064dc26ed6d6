#!/usr/bin/env bash
# Installs the dependencies, builds everything the tests need and runs the whole test suite:
#   1. the release build with every unit, host and tool test, then the signal path's tests and a render
#      on an emulated baseline x86-64 processor without AVX (tools/baseline-cpu-check.sh);
#   2. the Windows build (MinGW-w64) with its unit tests, host test and an editor screenshot under Wine;
#      then the release packages (tools/package.sh), each installed, loaded by a host and removed as a
#      user would (tests/packages: dpkg, install.sh, the Windows installer under Wine);
#   3. the unit tests and the fuzzers under AddressSanitizer + UndefinedBehaviorSanitizer (clang);
#   4. the unit tests, the concurrency stress test among them, under ThreadSanitizer (clang).
# QV_QUICK=1 runs only the first stage; QV_SKIP_WINDOWS=1 leaves out the Windows stage.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

jobs="$(nproc)"
export CCACHE_BASEDIR="$PWD"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# Debug builds (the sanitizer trees) share cached objects across checkouts in other folders.
export CCACHE_NOHASHDIR=1

# Editor and font code needs an X display; a virtual one keeps the run headless.
headless() { xvfb-run -a --server-args="-screen 0 1280x1024x24" "$@"; }

# Each stage says how long it took, so a slow one shows in the log.
stage_name="" stage_start=$SECONDS
stage() {
    [ -n "$stage_name" ] && echo "=== $stage_name took $(((SECONDS - stage_start) / 60)) min $(((SECONDS - stage_start) % 60)) s"
    stage_name="$1" stage_start=$SECONDS
    [ -n "$stage_name" ] && echo "=== $stage_name"
    return 0
}
trap 'stage ""' EXIT

stage "release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
headless ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900
bash tools/baseline-cpu-check.sh build

[ "${QV_QUICK:-0}" = "1" ] && exit 0

if [ "${QV_SKIP_WINDOWS:-0}" != "1" ]; then
    stage "Windows: cross build with MinGW-w64, tests under Wine"
    bash tools/build-windows.sh build-windows
    headless ctest --test-dir build-windows --output-on-failure -j "$jobs" --timeout 1200
fi

stage "packages: built, installed and removed as users do"
if [ "${QV_SKIP_WINDOWS:-0}" != "1" ]; then bash tools/package.sh; else bash tools/package.sh --linux-only; fi
version="$(cat build/qv-version.txt)"
bash tests/packages/deb.sh "dist/QvCompressor-$version-linux-amd64.deb" build
bash tests/packages/tarball.sh "dist/QvCompressor-$version-linux-x86_64.tar.gz" build
if [ "${QV_SKIP_WINDOWS:-0}" != "1" ]; then
    headless bash tests/packages/windows-installer.sh "dist/QvCompressor-$version-windows-x64.exe" build-windows
fi

sanitized_build() {
    local dir="$1" sanitizers="$2"; shift 2
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQV_SANITIZE="$sanitizers" -DQV_BUILD_BENCHMARKS=OFF "$@"
}

# The sanitizer trees build the unit tests and fuzzers only; the artwork checks run in the release stage.
stage "AddressSanitizer + UndefinedBehaviorSanitizer: unit tests and fuzzers"
sanitized_build build-asan address,undefined -DQV_FUZZ=ON
cmake --build build-asan -j "$jobs" --target qv_tests qv_fuzz_seeds qv_fuzz_state qv_fuzz_preset qv_fuzz_layout \
    qv_fuzz_settings qv_fuzz_valuechip qv_fuzz_audio
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    headless ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 -E "^plate_"

stage "ThreadSanitizer: unit tests and the concurrency stress test"
sanitized_build build-tsan thread
cmake --build build-tsan -j "$jobs" --target qv_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp" \
    headless ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -E "^plate_"
