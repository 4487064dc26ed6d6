#!/usr/bin/env bash
# Runs the signal path's tests and a render of the demo on an emulated baseline x86-64 processor (QEMU's
# qemu64: SSE2, no AVX), the processor every build must still run on. An AVX instruction outside the code
# that checks for it crashes here. The render must match this machine's own within rounding: the narrow
# and the wide loops differ only where the wide ones fuse products and sums.
#   tools/baseline-cpu-check.sh [release build folder, default build]
# Needs qv_tests and qv_render built in that folder, and qemu-user (tools/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
cpu=qemu64
tolerance=7e-7

# The signal path's tests, without the editor's: the emulation is tens of times slower than the processor.
filter='GainComputer.*:FastMath.*:SvfFilter.*:DetectorFilter.*:EnvelopeFollower.*:CrestFactor.*'
filter+=':BypassCrossfader.*:*BlockLevels*:*CompressorKernel*:*CompressorReference*:CompressorProcessor.*'

baseline=(qemu-x86_64 -cpu "$cpu")
headless=(xvfb-run -a --server-args="-screen 0 1280x1024x24")

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

echo "--- signal path tests on $cpu"
QV_TEST_TMP="$scratch/tests" "${headless[@]}" "${baseline[@]}" "$build/tests/qv_tests" --gtest_filter="$filter"

echo "--- demo render on $cpu against this processor's"
"$build/tools/render/qv_render" "$scratch/native.wav" > /dev/null
"${baseline[@]}" "$build/tools/render/qv_render" "$scratch/baseline.wav" > /dev/null
python3 tools/compare-wav.py "$scratch/native.wav" "$scratch/baseline.wav" "$tolerance"
