#!/usr/bin/env python3
"""End-to-end tests: the plug-in's editor in real windows, driven with real X input.

    run_e2e.py --hostwindow <qv_hostwindow> --vst3 <bundle> --lv2 <bundle> --standalone <app>
               --platecheck <qv_platecheck> --out <folder> --scenario <name>[,<name>...]|all [--list]

Each scenario starts its own processes with a fresh configuration folder, has a time limit, and
cleans up after itself. Screenshots land in <out>/shots/. Exit status: 0 passed, 1 failed,
77 skipped (ctest's SKIP_RETURN_CODE). The scenarios run on a virtual X server of their own
(Xvfb), or with --shared-display on the one DISPLAY names.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
import scenarios  # noqa: E402
from harness import ScenarioFailure, ScenarioSkipped, log  # noqa: E402

SKIPPED = 77
OVERALL_LIMIT_S = 600


class Config:
    """Paths of everything the scenarios use; ctest passes the built targets' locations."""

    def __init__(self, args):
        self.source = os.path.abspath(args.source)
        self.out = os.path.abspath(args.out)
        self.hostwindow = args.hostwindow
        self.vst3 = args.vst3
        self.lv2 = args.lv2
        self.lv2_uri = args.lv2_uri
        self.standalone = args.standalone
        self.platecheck = args.platecheck
        self.layout_json = os.path.join(self.source, "assets", "layout.json")
        self.plate0 = os.path.join(self.source, "assets", "plate0.jpg")
        self.plate1 = os.path.join(self.source, "assets", "plate1.jpg")
        self.shots = os.path.join(self.out, "shots")
        for path in (self.hostwindow, self.vst3):
            if not path or not os.path.exists(path):
                raise ScenarioSkipped("not built: %s" % path)


class PrivateDisplay:
    """A virtual X server of the suite's own. Other tests of the same run may put windows on the
    shared display (at its top-left corner, where ours open too); on a display of its own nothing
    covers the editor in screenshots and no real click lands in another test's window."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=harness.die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def stop(self):
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(5)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait(5)


class TimeLimit(Exception):
    pass


def _alarm(signum, frame):
    raise TimeLimit()


def run_scenario(config, name):
    function, limit = scenarios.ALL[name]
    log("=== %s (limit %d s)" % (name, limit))
    ctx = scenarios.Context(config, name)
    started = time.monotonic()
    signal.signal(signal.SIGALRM, _alarm)
    signal.alarm(limit)
    try:
        function(ctx)
        status, text = 0, "passed"
    except ScenarioSkipped as e:
        status, text = SKIPPED, "skipped: %s" % e
    except ScenarioFailure as e:
        status, text = 1, "FAILED: %s" % e
    except TimeLimit:
        status, text = 1, "FAILED: over the time limit of %d s" % limit
    except Exception:  # a fault in the scenario itself is a failure too
        status, text = 1, "FAILED: %s" % traceback.format_exc()
    finally:
        signal.alarm(0)
        ctx.cleanup()
    log("=== %s %s (%.1f s)" % (name, text, time.monotonic() - started))
    if status == 1:
        log("    logs in %s" % ctx.workdir)
    return status


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--out", default="e2e", help="screenshots go to <out>/shots, scenario logs to <out>/run")
    parser.add_argument("--hostwindow")
    parser.add_argument("--vst3")
    parser.add_argument("--lv2")
    parser.add_argument("--lv2-uri", default="https://qvtone.example/plugins/qvcompressor")
    parser.add_argument("--standalone")
    parser.add_argument("--platecheck")
    parser.add_argument("--scenario", default="all")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--shared-display", action="store_true",
                        help="use the display in DISPLAY instead of a virtual one of the suite's own")
    args = parser.parse_args()

    if args.list:
        print("\n".join(scenarios.ALL))
        return 0

    try:
        config = Config(args)
    except ScenarioSkipped as e:
        log("skipped: %s" % e)
        return SKIPPED

    display = None
    if shutil.which("Xvfb") and not args.shared_display:
        display = PrivateDisplay()
        os.environ["DISPLAY"] = display.name
    elif not os.environ.get("DISPLAY"):
        log("skipped: no X display and no Xvfb")
        return SKIPPED
    log("display %s" % os.environ["DISPLAY"])
    try:
        return run_scenarios(config, args.scenario)
    finally:
        if display is not None:
            display.stop()


def run_scenarios(config, which):
    names = list(scenarios.ALL) if which == "all" else which.split(",")
    unknown = [n for n in names if n not in scenarios.ALL]
    if unknown:
        log("unknown scenario(s): %s" % ", ".join(unknown))
        return 1

    deadline = time.monotonic() + OVERALL_LIMIT_S
    results = {}
    for name in names:
        if time.monotonic() > deadline:
            log("=== %s not run: the suite's overall limit of %d s is spent" % (name, OVERALL_LIMIT_S))
            results[name] = 1
            continue
        results[name] = run_scenario(config, name)

    if len(names) > 1:
        log("summary: " + ", ".join("%s %s" % (n, {0: "ok", 1: "FAILED", SKIPPED: "skipped"}[s])
                                     for n, s in results.items()))
    if any(s == 1 for s in results.values()):
        return 1
    return SKIPPED if all(s == SKIPPED for s in results.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
