#!/usr/bin/env python3
"""Compares two 32-bit float WAV files sample by sample.

    compare-wav.py a.wav b.wav tolerance

Prints the largest absolute difference; exits with 1 when it is above the tolerance or when the files
differ in rate, channels or length (2 when a file is not a 32-bit float WAV)."""

import array
import struct
import sys

FLOAT_FORMAT = 3
EXTENSIBLE_FORMAT = 0xFFFE


def read_float_wav(path):
    """Returns (sample rate, channels, interleaved samples) of a 32-bit float WAV."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")

    fmt, samples = None, None
    position = 12
    while position + 8 <= len(data):
        chunk_id, size = struct.unpack_from("<4sI", data, position)
        body = data[position + 8 : position + 8 + size]
        if chunk_id == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == EXTENSIBLE_FORMAT:
                tag = struct.unpack_from("<H", body, 24)[0]  # the sub-format's first two bytes
            fmt = (tag, channels, rate, bits)
        elif chunk_id == b"data":
            samples = body
        position += 8 + size + (size & 1)

    if fmt is None or samples is None:
        raise ValueError(f"{path}: no format or data chunk")
    tag, channels, rate, bits = fmt
    if tag != FLOAT_FORMAT or bits != 32:
        raise ValueError(f"{path}: format {tag} with {bits} bits, not 32-bit float")

    values = array.array("f")
    values.frombytes(samples[: len(samples) - len(samples) % 4])
    if sys.byteorder != "little":
        values.byteswap()
    return rate, channels, values


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    first, second, tolerance = sys.argv[1], sys.argv[2], float(sys.argv[3])
    try:
        a, b = read_float_wav(first), read_float_wav(second)
    except ValueError as error:
        print(f"compare-wav: {error}", file=sys.stderr)
        return 2

    if a[:2] != b[:2] or len(a[2]) != len(b[2]):
        print(f"compare-wav: the files differ in rate, channels or length: {a[:2]} {len(a[2])} samples, "
              f"{b[:2]} {len(b[2])} samples", file=sys.stderr)
        return 1

    channels = a[1]
    largest, where = 0.0, 0
    for i, (x, y) in enumerate(zip(a[2], b[2])):
        difference = abs(x - y)
        if not difference <= largest:  # a NaN counts as the largest difference
            largest, where = difference, i

    print(f"compare-wav: largest difference {largest:.3g} at frame {where // channels}, channel "
          f"{where % channels} ({len(a[2]) // channels} frames, tolerance {tolerance:g})")
    return 0 if largest <= tolerance else 1


if __name__ == "__main__":
    sys.exit(main())
