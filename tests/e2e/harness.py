"""Processes, real X input and screenshots for the end-to-end tests.

Everything here talks to the X server named by DISPLAY: the pointer and keyboard events come
from xdotool (XTEST, exactly what a user's devices produce), screenshots from ImageMagick's
import, and pixel statistics from ImageMagick's convert.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import threading
import time

_PR_SET_PDEATHSIG = 1


def die_with_parent():
    """For preexec_fn: the child gets SIGTERM when the runner dies, even if it is killed outright
    (ctest's own timeout), so no window or X server outlives the suite."""
    os.setsid()
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


class ScenarioFailure(Exception):
    """A check of a scenario did not hold."""


class ScenarioSkipped(Exception):
    """The scenario cannot run here (something it needs is not in this build)."""


def check(condition, message):
    if not condition:
        raise ScenarioFailure(message)


def log(message):
    print(message, flush=True)


def _tool(name):
    # Prefer the distribution's binaries; a PATH entry of the same name may be a wrapper.
    system = os.path.join("/usr/bin", name)
    return system if os.path.exists(system) else (shutil.which(name) or name)


def run(args, timeout=20, check_status=True):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=timeout)
    if check_status and result.returncode != 0:
        raise ScenarioFailure("%s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr.strip()))
    return result.stdout


# ---------------------------------------------------------------------------------------------
# Geometry


class Geometry:
    """Where an editor is on screen, and how its base canvas (640 x 496) maps onto it."""

    def __init__(self, window_id, x, y, width, height, base=(640, 496)):
        self.window_id, self.x, self.y, self.width, self.height = window_id, x, y, width, height
        self.base = base

    @property
    def scale(self):
        return self.width / self.base[0]

    def point(self, bx, by):
        """Screen position of a point given in base pixels of the editor."""
        return (int(round(self.x + bx * self.width / self.base[0])),
                int(round(self.y + by * self.height / self.base[1])))

    def rect(self, bx, by, bw, bh):
        """Window-relative pixel rectangle (x, y, w, h) of a rectangle in base pixels."""
        sx, sy = self.width / self.base[0], self.height / self.base[1]
        return (int(round(bx * sx)), int(round(by * sy)), int(round(bw * sx)), int(round(bh * sy)))

    def __repr__(self):
        return "window %s at %d,%d size %dx%d" % (self.window_id, self.x, self.y, self.width, self.height)


# ---------------------------------------------------------------------------------------------
# Real X input


class Pointer:
    """Mouse and keyboard through xdotool. Every action waits a little afterwards, as a user's
    hand does, so that the message loop of the application under test has seen it."""

    def __init__(self, settle=0.06):
        self.settle = settle
        self.xdotool = _tool("xdotool")

    def _do(self, *args):
        run([self.xdotool] + [str(a) for a in args])
        time.sleep(self.settle)

    def move(self, point):
        # No --sync: xdotool then waits for a motion event that never comes when the pointer
        # already rests on the target.
        self._do("mousemove", point[0], point[1])

    def click(self, point, button=1):
        self.move(point)
        self._do("click", button)

    def double_click(self, point):
        self.multi_click(point, 2)

    def multi_click(self, point, count):
        """count clicks 60 ms apart: a double click, a triple click..."""
        self.move(point)
        self._do("click", "--repeat", count, "--delay", 60, 1)

    def wheel(self, point, up=True, notches=1):
        self.move(point)
        for _ in range(notches):
            self._do("click", 4 if up else 5)

    def drag(self, start, end, steps=12, step_delay=0.02, hold=0.0):
        """Press at start, move in steps to end, release: a real drag gesture."""
        self.move(start)
        self._do("mousedown", 1)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i / steps
            y = start[1] + (end[1] - start[1]) * i / steps
            run([self.xdotool, "mousemove", str(int(round(x))), str(int(round(y)))])
            time.sleep(step_delay)
        time.sleep(hold)
        self._do("mouseup", 1)

    def press(self, point):
        """Moves to the point and holds the left button down (until release)."""
        self.move(point)
        self._do("mousedown", 1)

    def release(self):
        self._do("mouseup", 1)

    def type(self, text):
        self._do("type", "--delay", 40, text)

    def key(self, *names):
        for name in names:
            self._do("key", name)

    def park(self):
        """Moves the pointer out of the way so hover effects do not show in screenshots."""
        self._do("mousemove", 1270, 1010)


def find_windows(name_regex):
    """X window ids whose name matches, visible ones only."""
    result = subprocess.run([_tool("xdotool"), "search", "--onlyvisible", "--name", name_regex],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=10)
    return [int(w) for w in result.stdout.split()]


def window_geometry(window_id):
    out = run([_tool("xdotool"), "getwindowgeometry", str(window_id)])
    pos = re.search(r"Position: (\d+),(\d+)", out)
    size = re.search(r"Geometry: (\d+)x(\d+)", out)
    check(pos and size, "no geometry for window %s" % window_id)
    return Geometry(window_id, int(pos.group(1)), int(pos.group(2)), int(size.group(1)), int(size.group(2)))


def count_x_windows():
    """Every window the X server knows, mapped or not: a leak shows up as a growing number."""
    out = run([_tool("xwininfo"), "-root", "-tree"])
    return len(re.findall(r"^\s+0x[0-9a-f]+ ", out, re.MULTILINE))


# ---------------------------------------------------------------------------------------------
# Screenshots and pixel statistics


class Shots:
    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.import_ = _tool("import")
        self.convert = _tool("convert")

    def path(self, name):
        return os.path.join(self.folder, name + ".png")

    def window(self, window_id, name):
        """Screenshot of one window (its content, child windows included)."""
        path = self.path(name)
        run([self.import_, "-window", str(window_id), path], timeout=30)
        log("  screenshot %s" % path)
        return path

    def screen(self, name, crop=None):
        """Screenshot of the whole screen, optionally cropped to (x, y, w, h)."""
        path = self.path(name)
        args = [self.import_, "-window", "root"]
        if crop:
            args += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"]
        run(args + [path], timeout=30)
        log("  screenshot %s" % path)
        return path

    def size(self, path):
        out = run([self.convert, path, "-format", "%w %h", "info:"])
        w, h = out.split()
        return int(w), int(h)

    def mean_difference(self, a, b, rect=None):
        """Mean absolute difference (0..255, grey) of two images of equal size, optionally
        inside a rectangle (x, y, w, h)."""
        args = [self.convert, a, b]
        if rect:
            args += ["-crop", "%dx%d+%d+%d" % (rect[2], rect[3], rect[0], rect[1]), "+repage"]
        args += ["-compose", "difference", "-composite", "-colorspace", "gray",
                 "-format", "%[fx:mean*255]", "info:"]
        return float(run(args))

    def differing_pixels(self, a, b, rect=None, fuzz="8%"):
        """How many pixels of two equal-size images differ by more than the fuzz, optionally only
        inside a rectangle (x, y, w, h)."""
        crop = "" if rect is None else "[%dx%d+%d+%d]" % (rect[2], rect[3], rect[0], rect[1])
        result = subprocess.run([_tool("compare"), "-metric", "AE", "-fuzz", fuzz, a + crop, b + crop, "null:"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
        if result.returncode not in (0, 1):
            raise ScenarioFailure("compare failed: %s" % result.stderr.strip())
        return int(float(result.stderr.split()[0]))

    def mean_colour(self, path, rect):
        """Mean (r, g, b) 0..255 inside a rectangle."""
        out = run([self.convert, path, "-crop", "%dx%d+%d+%d" % (rect[2], rect[3], rect[0], rect[1]), "+repage",
                   "-scale", "1x1!", "-format", "%[fx:r*255] %[fx:g*255] %[fx:b*255]", "info:"])
        return tuple(float(v) for v in out.split())


# ---------------------------------------------------------------------------------------------
# Processes


class Process:
    """A child process whose output lines are collected and can be waited for."""

    def __init__(self, args, env, log_path, name, quits_on_eof=True):
        self.name = name
        self.quits_on_eof = quits_on_eof
        self.log_file = open(log_path, "w", buffering=1)
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log_file,
                                     env=env, text=True, bufsize=1, preexec_fn=die_with_parent)
        self.lines = []
        self.arrivals = []  # time.monotonic() of each line
        self.cond = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            self.log_file.write(line + "\n")
            with self.cond:
                self.lines.append(line.split("\t"))
                self.arrivals.append(time.monotonic())
                self.cond.notify_all()
        with self.cond:
            self.cond.notify_all()

    @property
    def pid(self):
        return self.proc.pid

    def mark(self):
        """Index of the next line to arrive; pass it to wait_for to see only later lines."""
        with self.cond:
            return len(self.lines)

    def wait_for(self, predicate, timeout, since=0, what="a line"):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for fields in self.lines[since:]:
                    if predicate(fields):
                        return fields
                if self.proc.poll() is not None and not self.reader.is_alive():
                    raise ScenarioFailure("%s exited (%s) while waiting for %s" % (self.name, self.proc.returncode, what))
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ScenarioFailure("%s: no %s within %.1f s" % (self.name, what, timeout))
                self.cond.wait(min(left, 0.2))

    def lines_since(self, since):
        with self.cond:
            return list(self.lines[since:])

    def timed_lines_since(self, since):
        """(arrival time, fields) of the lines since a mark."""
        with self.cond:
            return list(zip(self.arrivals[since:], self.lines[since:]))

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def rss_kb(self):
        with open("/proc/%d/status" % self.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self, grace=5.0):
        """Ends the process: by the end of its input if it quits then, else (or if that takes too
        long) by SIGTERM, at last by SIGKILL."""
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
            try:
                self.proc.wait(grace if self.quits_on_eof else 0.01)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGTERM)
                try:
                    self.proc.wait(3)
                except subprocess.TimeoutExpired:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                    self.proc.wait(3)
        self.reader.join(5)
        self.log_file.close()


class HostWindow(Process):
    """The qv_hostwindow tool: one plug-in editor in a real window, driven through stdin/stdout."""

    def __init__(self, config, env, log_path, fmt="vst3", extra=()):
        if fmt == "vst3":
            args = [config.hostwindow, "--format", "vst3", "--plugin", config.vst3, "--name", "QvCompressor"]
        else:
            args = [config.hostwindow, "--format", "lv2", "--plugin", config.lv2, "--uri", config.lv2_uri]
        super().__init__(args + list(extra), env, log_path, "qv_hostwindow")

    def ready(self, since=0, instance=1, timeout=20):
        fields = self.wait_for(lambda f: f[0] == "ready" and f[1] == str(instance), timeout, since,
                               "ready line of instance %d" % instance)
        return Geometry(int(fields[2]), int(fields[3]), int(fields[4]), int(fields[5]), int(fields[6]))

    def sync(self, timeout=10):
        since = self.mark()
        self.send("ping")
        self.wait_for(lambda f: f[0] == "pong", timeout, since, "pong")

    def state(self, timeout=10):
        """{parameter name: (value, text)} as the host sees them now."""
        since = self.mark()
        self.send("state")
        self.wait_for(lambda f: f[0] == "end", timeout, since, "end of state")
        values = {}
        for f in self.lines_since(since):
            if f[0] == "param" and f[1] == "1":
                values[f[4]] = (float(f[5]), f[6])
        return values

    def audio(self, timeout=10):
        since = self.mark()
        self.send("state")
        # The whole answer is read, up to its "end", so that no part of it arrives after a later mark.
        self.wait_for(lambda f: f[0] == "end", timeout, since, "end of state")
        f = self.wait_for(lambda f: f[0] == "audio", timeout, since, "audio line")
        return {"running": f[2] == "on", "blocks": int(f[3]), "peak_db": float(f[4])}

    def changes(self, since, name=None):
        """Parameter changes printed since a mark: list of (name, value, text)."""
        return [(f[4], float(f[5]), f[6]) for f in self.lines_since(since)
                if f[0] == "param" and f[1] == "1" and (name is None or f[4] == name)]

    def wait_param(self, since, name, predicate=lambda v, t: True, timeout=5, what=None):
        f = self.wait_for(lambda f: f[0] == "param" and f[1] == "1" and f[4] == name and predicate(float(f[5]), f[6]),
                          timeout, since, what or "change of %s" % name)
        return float(f[5]), f[6]

    def geometry(self, timeout=10):
        since = self.mark()
        self.send("geometry")
        f = self.wait_for(lambda f: f[0] == "geometry", timeout, since, "geometry")
        return Geometry(int(f[2]), int(f[3]), int(f[4]), int(f[5]), int(f[6]))
