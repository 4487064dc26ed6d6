#!/usr/bin/env python3
"""What an open editor costs a host at rest: runs the host-window tool with the plug-in, lets it
settle with the transport stopped (no audio blocks), and measures the process over a window of wall
time with the editor open and again after closing it: CPU time (user + system, all threads) and the
voluntary context switches of the message thread (the tool's main thread), i.e. how often it was
woken. Optionally plays the test signal for a moment before settling, so the rest follows audio.

    xvfb-run -a bench/hostwindow_rest.py --hostwindow build/.../qv_hostwindow \
        --plugin build/.../QvCompressor.vst3 [--seconds 15] [--settle 10] [--audio-first 2]

Prints one line per phase: phase, CPU percent of one core, message-thread wake-ups per second.
"""

import argparse
import os
import subprocess
import sys
import time


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime
    return ticks / os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    with open(f"/proc/{pid}/task/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def measure(pid, seconds):
    c0, w0, t0 = cpu_seconds(pid), wakeups(pid), time.monotonic()
    time.sleep(seconds)
    c1, w1, t1 = cpu_seconds(pid), wakeups(pid), time.monotonic()
    wall = t1 - t0
    return 100.0 * (c1 - c0) / wall, (w1 - w0) / wall


def wait_for(process, word, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        line = process.stdout.readline()
        if not line:
            break
        if line.split("\t")[0] == word:
            return True
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hostwindow", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--name", default="QvCompressor")
    parser.add_argument("--seconds", type=float, default=15.0)
    parser.add_argument("--settle", type=float, default=10.0)
    parser.add_argument("--audio-first", type=float, default=0.0)
    parser.add_argument("--label", default="")
    args = parser.parse_args()

    process = subprocess.Popen(
        [args.hostwindow, "--format", "vst3", "--plugin", args.plugin, "--name", args.name],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)

    try:
        if not wait_for(process, "ready"):
            print("error: the editor did not open", file=sys.stderr)
            return 1

        def send(command):
            process.stdin.write(command + "\n")
            process.stdin.flush()

        results = []
        for phase in ("editor", "no-editor"):
            if phase == "no-editor":
                send("close")
            if args.audio_first > 0:
                send("signal on")
                time.sleep(args.audio_first)
                send("signal off")
            time.sleep(args.settle)
            cpu, rate = measure(process.pid, args.seconds)
            results.append((phase, cpu, rate))

        for phase, cpu, rate in results:
            print(f"{args.label}\t{phase}\tcpu_pct={cpu:.3f}\twakeups_per_s={rate:.1f}")
        send("quit")
        process.wait(timeout=10)
        return 0
    finally:
        if process.poll() is None:
            process.kill()


if __name__ == "__main__":
    sys.exit(main())
