#!/usr/bin/env python3
"""Opens the Windows VST 3's editor in qv_hostwindow under Wine on the current X display, takes a
screenshot of it with ImageMagick and checks that the editor painted: a blank or single-coloured
window (the host window's black, or a plug-in that drew nothing) fails. A second screenshot a moment
later must differ from the first in the gain-reduction and meter windows, which move with the test
signal: an editor that painted its first frame only fails.

    editor_screenshot.py --wine WINE --hostwindow qv_hostwindow.exe --plugin QvCompressor.vst3 --out shot.png
"""
import argparse
import os
import queue
import subprocess
import sys
import threading
import time

SKIP = 77


def read_lines(stream, lines):
    for line in stream:
        lines.put(line.rstrip("\r\n"))
    lines.put(None)


def wait_for(lines, keyword, seconds):
    """The first output line starting with keyword, as its fields; None on timeout or exit."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            line = lines.get(timeout=max(0.1, deadline - time.monotonic()))
        except queue.Empty:
            break
        if line is None:
            return None
        print("host:", line, flush=True)
        fields = line.split("\t")
        if fields[0] == keyword:
            return fields
    return None


def image_figures(path):
    """Mean brightness (0..1), its standard deviation and the number of distinct colours."""
    out = subprocess.run(["convert", path, "-format", "%[fx:mean] %[fx:standard_deviation] %k", "info:"],
                         check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), float(out[1]), int(out[2])


def changed_pixels(first, second, width, height, box):
    """Pixels that differ between two shots inside box (fractions of the window: x0, y0, x1, y1)."""
    x0, y0 = int(box[0] * width), int(box[1] * height)
    crop = f"{int(box[2] * width) - x0}x{int(box[3] * height) - y0}+{x0}+{y0}"
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%",
                             "(", first, "-crop", crop, "+repage", ")",
                             "(", second, "-crop", crop, "+repage", ")", "null:"],
                            capture_output=True, text=True)
    # compare exits with 1 when the images differ; the count goes to standard error.
    if result.returncode not in (0, 1):
        raise RuntimeError(result.stderr)
    return int(float(result.stderr.split()[0]))


# The gain-reduction history and the level meters, as fractions of the editor (design pixels
# 278..777 of 801 across, 66..306 of 621 down).
MOVING_WINDOWS = (278 / 801, 66 / 621, 777 / 801, 306 / 621)


def shoot(path, width, height, x, y):
    subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                   check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--hostwindow", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--settle", type=float, default=3.0, help="seconds between ready and the shot")
    parser.add_argument("--interval", type=float, default=1.0, help="seconds between the two shots")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        print("no X display; run under xvfb-run")
        return SKIP

    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    if os.path.exists(args.out):
        os.remove(args.out)

    host = subprocess.Popen(
        [args.wine, args.hostwindow, "--format", "vst3", "--plugin", args.plugin, "--name", "QvCompressor",
         "--title", "qv-wine-shot", "--signal"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    lines = queue.Queue()
    threading.Thread(target=read_lines, args=(host.stdout, lines), daemon=True).start()

    try:
        ready = wait_for(lines, "ready", 120)
        if ready is None:
            print("FAIL: the editor window did not come up")
            return 1
        x, y, width, height = (int(v) for v in ready[3:7])
        print(f"editor at {x},{y} size {width}x{height}", flush=True)
        time.sleep(args.settle)  # the plate is rebuilt for the window's size a moment after opening

        shoot(args.out, width, height, x, y)
        mean, deviation, colours = image_figures(args.out)
        print(f"screenshot {args.out}: {width}x{height}, mean brightness {mean:.3f}, "
              f"deviation {deviation:.3f}, {colours} colours", flush=True)

        # The photographed plate is light porcelain with thousands of shades; an unpainted window
        # is one flat colour.
        if colours < 1000 or deviation < 0.02 or not 0.15 < mean < 0.98:
            print("FAIL: the editor looks blank")
            return 1

        later = os.path.splitext(args.out)[0] + "_later.png"
        time.sleep(args.interval)
        shoot(later, width, height, x, y)
        moving = changed_pixels(args.out, later, width, height, MOVING_WINDOWS)
        everywhere = changed_pixels(args.out, later, width, height, (0, 0, 1, 1))
        print(f"second screenshot {later} after {args.interval:.1f} s: {moving} pixels changed in the "
              f"gain-reduction and meter windows, {everywhere} in the whole editor", flush=True)
        if moving < 50:
            print("FAIL: the editor does not update (the meters stand still)")
            return 1
        return 0
    finally:
        try:
            host.stdin.write("quit\n")
            host.stdin.flush()
            host.stdin.close()
            host.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            host.kill()


if __name__ == "__main__":
    sys.exit(main())
