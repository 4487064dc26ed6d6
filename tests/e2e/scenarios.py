"""The end-to-end scenarios. Each takes a Context, drives the editor through real X input and
checks what the host printed, the files the plug-in wrote and the screenshots."""

import glob
import os
import re
import shutil
import threading
import time

import harness
import layout as layout_module
from harness import ScenarioSkipped, check, log

MAKER = "Qv Audio"
PRODUCT = "QvCompressor"
# How long an editor may take after its window is ready to show its face.
FIRST_PAINT_LIMIT_S = 10


class Context:
    """One scenario's world: a fresh configuration folder, the processes it started, the pointer,
    the screenshot folder."""

    def __init__(self, config, name):
        self.config = config
        self.name = name
        self.workdir = os.path.join(config.out, "run", name)
        shutil.rmtree(self.workdir, ignore_errors=True)
        self.config_home = os.path.join(self.workdir, "config")
        self.home = os.path.join(self.workdir, "home")
        os.makedirs(self.config_home)
        os.makedirs(self.home)
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.config_home, HOME=self.home)
        self.shots = harness.Shots(config.shots)
        self.pointer = harness.Pointer()
        self.processes = []
        self.launches = 0

    # ---- files the plug-in reads and writes --------------------------------------------------
    @property
    def maker_folder(self):
        return os.path.join(self.config_home, MAKER)

    @property
    def scale_file(self):
        return os.path.join(self.maker_folder, PRODUCT, "ui-scale.txt")

    @property
    def language_file(self):
        return os.path.join(self.maker_folder, "language.txt")

    @property
    def presets_folder(self):
        return os.path.join(self.maker_folder, PRODUCT, "Presets")

    def diag_lines(self):
        lines = []
        for path in sorted(glob.glob(os.path.join(self.maker_folder, "diag", "*.log"))):
            with open(path, encoding="utf-8", errors="replace") as f:
                lines += [line.rstrip("\n") for line in f]
        return lines

    def write_settings(self, scale=None, language=None):
        if scale is not None:
            os.makedirs(os.path.dirname(self.scale_file), exist_ok=True)
            with open(self.scale_file, "w") as f:
                f.write("%.4f" % scale)
        if language is not None:
            os.makedirs(os.path.dirname(self.language_file), exist_ok=True)
            with open(self.language_file, "w") as f:
                f.write(language)

    # ---- processes ---------------------------------------------------------------------------
    def host(self, fmt="vst3", extra=()):
        self.launches += 1
        log_path = os.path.join(self.workdir, "hostwindow-%d.log" % self.launches)
        process = harness.HostWindow(self.config, self.env, log_path, fmt, extra)
        self.processes.append(process)
        return process

    def open_editor(self, fmt="vst3", extra=(), need=("porcelain",)):
        """Starts the host window tool and waits for the editor; returns (host, geometry, layout)."""
        host = self.host(fmt, extra)
        geometry = host.ready()
        # The first paint, and the exact plate build after it, take a moment; on a loaded machine
        # (the whole suite on two cores) an embedded LV2 editor can stay black for several seconds
        # before its first paint. A wrong face fails only once that bounded wait is spent.
        started = time.monotonic()
        deadline = started + FIRST_PAINT_LIMIT_S
        while True:
            time.sleep(0.4)
            face, difference = self.face(geometry)
            if face in need or time.monotonic() > deadline:
                break
        log("  %s editor: %s (%s face, %.1f off the plate, after %.1f s)"
            % (fmt, geometry, face, difference, time.monotonic() - started))
        if face == "blank":
            # Nothing painted at all: keep the window tree, to see whether the embedded
            # editor's windows exist and where they are.
            log(harness.run(["xwininfo", "-root", "-tree"], check_status=False))
        check(face in need, "the plug-in shows the %s editor; this scenario needs the %s face"
              % (face, " or ".join(need)))
        return host, geometry, layout_module.Layout(self.config.layout_json)

    def standalone(self):
        self.launches += 1
        log_path = os.path.join(self.workdir, "standalone-%d.log" % self.launches)
        process = harness.Process([self.config.standalone], self.env, log_path, "Standalone", quits_on_eof=False)
        self.processes.append(process)
        return process

    def cleanup(self):
        for process in reversed(self.processes):
            try:
                process.stop()
            except Exception as e:  # keep cleaning up the others
                log("  cleanup of %s: %s" % (process.name, e))
        self.processes = []

    # ---- faces -------------------------------------------------------------------------------
    def plate_composite(self):
        """The plate photograph with every state box lit, as qv_platecheck composes it (made
        again whenever a photograph or the layout is newer than the copy at hand)."""
        path = os.path.join(self.config.out, "plate_composite.png")
        sources = (self.config.plate0, self.config.plate1, self.config.layout_json)
        if not up_to_date(path, sources):
            check(self.config.platecheck and os.path.exists(self.config.platecheck), "qv_platecheck is not built")
            harness.run([self.config.platecheck, "--layout", self.config.layout_json, "--plate0", self.config.plate0,
                         "--plate1", self.config.plate1, "--composite", path], timeout=120)
        return path

    def plate_at(self, width, height):
        composite = self.plate_composite()
        path = os.path.join(self.config.out, "plate_composite_%dx%d.png" % (width, height))
        if not up_to_date(path, (composite,)):
            harness.run([self.shots.convert, composite, "-filter", "Lanczos", "-resize", "%dx%d!" % (width, height),
                         path], timeout=60)
        return path

    def face(self, geometry):
        """Which editor the plug-in shows: "porcelain" (the photographed plate), "shell" (the editor
        shell with its own bars), "blank" (nothing painted: the window is black throughout) or
        "generic" (anything else, such as JUCE's generic editor); and
        how far a plain strip of it is from the plate photograph (mean grey level)."""
        ratio = geometry.width / float(geometry.height)
        if abs(ratio - 640.0 / 496.0) > 0.01:
            return "generic", 255.0
        probe = os.path.join(self.workdir, "face-probe.png")
        harness.run([self.shots.import_, "-window", "root", "-crop", "%dx%d+%d+%d" % (
            geometry.width, geometry.height, geometry.x, geometry.y), "+repage", probe], timeout=30)
        layout = layout_module.Layout(self.config.layout_json)
        # Plain plate between the windows and the knob row, where no control lies.
        strip = geometry.rect(*layout.design_rect([24, 312, 777, 330]))
        difference = self.shots.mean_difference(probe, self.plate_at(geometry.width, geometry.height), strip)
        if difference < 16:
            return "porcelain", difference
        brightness = float(harness.run([self.shots.convert, probe, "-colorspace", "gray", "-format", "%[fx:mean*255]",
                                        "info:"]))
        return ("blank" if brightness < 2 else "shell"), difference


# ---------------------------------------------------------------------------------------------
# helpers


def up_to_date(path, sources):
    try:
        made = os.stat(path).st_mtime
    except OSError:
        return False
    return all(os.stat(source).st_mtime <= made for source in sources)


def db_of(text):
    """The number in a parameter text such as "-18.0 dB" or "4.0:1"."""
    match = re.search(r"[-\u2212+]?\d+(\.\d+)?", text)
    check(match is not None, "no number in %r" % text)
    return float(match.group(0).replace("\u2212", "-"))


def last_change(host, since, name):
    changes = host.changes(since, name)
    check(changes, "no change of %s was printed" % name)
    return changes[-1]


def settle(host, seconds=0.25):
    time.sleep(seconds)
    host.sync()


def knob_points(lay, geometry, knob_id):
    centre, value = lay.knob(knob_id)
    return geometry.point(*centre), geometry.point(*value)


PARAMETER_NAMES = {"threshold": "Threshold", "ratio": "Ratio", "attack": "Attack", "release": "Release",
                   "makeup": "Makeup", "scHpf": "SC Filter", "mix": "Mix", "autoMakeup": "Auto Makeup",
                   "bypass": "Bypass"}


# ---------------------------------------------------------------------------------------------
# The editor shell in a real window


def knob_drag(ctx):
    host, g, lay = ctx.open_editor()
    start_value, start_text = host.state()["Threshold"]
    centre, _ = knob_points(lay, g, "threshold")
    before = ctx.shots.window(g.window_id, "knob_threshold_before")

    mark = host.mark()
    ctx.pointer.drag(centre, (centre[0], centre[1] - int(50 * g.scale)))
    settle(host)
    _, up_value, up_text = last_change(host, mark, "Threshold")
    log("  drag up 50 px: threshold %s -> %s" % (start_text, up_text))
    check(up_value > start_value + 0.1, "dragging the threshold knob up did not raise it enough (%s)" % up_text)
    check(any(f[0] == "gesture" and f[3] == "begin" for f in host.lines_since(mark)), "no gesture began")
    ctx.pointer.park()
    after = ctx.shots.window(g.window_id, "knob_threshold_after")
    knob_rect = g.rect(*layout_module.centre_square(lay.knob("threshold")[0], lay.knob_hit_radius("threshold")))
    moved = ctx.shots.mean_difference(before, after, knob_rect)
    log("  knob picture changed by %.2f (mean grey level)" % moved)
    check(moved > 0.5, "the knob's picture did not change after the drag")

    mark = host.mark()
    ctx.pointer.drag(centre, (centre[0], centre[1] + int(100 * g.scale)))
    settle(host)
    _, down_value, down_text = last_change(host, mark, "Threshold")
    log("  drag down 100 px: threshold %s -> %s" % (up_text, down_text))
    check(down_value < up_value - 0.2, "dragging the threshold knob down did not lower it")

    mark = host.mark()
    ctx.pointer.wheel(centre, up=True, notches=3)
    settle(host)
    _, wheel_value, wheel_text = last_change(host, mark, "Threshold")
    log("  wheel up 3 notches: threshold %s -> %s" % (down_text, wheel_text))
    check(wheel_value > down_value, "the mouse wheel did not raise the threshold")

    mark = host.mark()
    ctx.pointer.double_click(centre)
    settle(host, 0.4)
    _, reset_value, reset_text = last_change(host, mark, "Threshold")
    log("  double-click: threshold %s -> %s" % (wheel_text, reset_text))
    check(abs(reset_value - start_value) < 1e-4 and reset_text == start_text,
          "double-click did not reset the threshold to %s (got %s)" % (start_text, reset_text))


def value_chip(ctx):
    host, g, lay = ctx.open_editor()
    chip, name, typed, expected = g.point(*lay.footer_item("mix")), "Mix", "42", 42.0

    mark = host.mark()
    ctx.pointer.click(chip)
    time.sleep(0.3)
    ctx.pointer.key("ctrl+a")
    ctx.pointer.type(typed)
    ctx.shots.window(g.window_id, "value_chip_typing")
    ctx.pointer.key("Return")
    _, text = host.wait_param(mark, name, lambda v, t: abs(db_of(t) - expected) < 0.05, timeout=5,
                              what="%s set to %s from the typed text" % (name, typed))
    log("  typed %r into the %s chip: %s" % (typed, name, text))

    # Double and triple clicks inside the open field select text: the typed text stays, the value
    # does not jump to its default.
    for count in (2, 3):
        mark = host.mark()
        ctx.pointer.click(chip)
        ctx.pointer.key("ctrl+a")
        ctx.pointer.type("3%d" % count)
        time.sleep(0.6)  # well apart from the click that opened the field
        ctx.pointer.multi_click(chip, count)
        settle(host, 0.4)
        check(not host.changes(mark, name), "a %d-fold click inside the open field changed %s" % (count, name))
        ctx.pointer.key("Return")
        _, text = host.wait_param(mark, name, lambda v, t: abs(db_of(t) - (30 + count)) < 0.05, timeout=5,
                                  what="%s set to 3%d after a %d-fold click in the field" % (name, count, count))
        log("  %d-fold click inside the field kept the typed text; return gave %s" % (count, text))

    # Hostile text leaves a finite value inside the range; escape changes nothing.
    mark = host.mark()
    ctx.pointer.click(chip)
    time.sleep(0.3)
    ctx.pointer.key("ctrl+a")
    ctx.pointer.type("1e999xyz")
    ctx.pointer.key("Return")
    settle(host, 0.4)
    for _, value, text in host.changes(mark, name):
        check(0.0 <= value <= 1.0, "typed garbage gave %s the value %r" % (name, value))
    log("  typed '1e999xyz': %s" % (host.state()[name][1]))

    before = host.state()[name]
    mark = host.mark()
    ctx.pointer.click(chip)
    time.sleep(0.3)
    ctx.pointer.type("7")
    ctx.pointer.key("Escape")
    settle(host, 0.4)
    check(not host.changes(mark, name), "escape still changed %s" % name)
    check(host.state()[name] == before, "escape changed %s" % name)
    log("  escape left %s at %s" % (name, before[1]))


def close_mid_drag(ctx):
    """The host closes the editor while the mouse still holds a drag, on a knob and on the mix
    chip: every gesture the host saw begin also ends."""
    targets = (("threshold knob", "Threshold", lambda lay, g: knob_points(lay, g, "threshold")[0]),
               ("mix chip", "Mix", lambda lay, g: g.point(*lay.footer_item("mix"))))

    for what, name, where in targets:
        # A fresh host each time: the release of the mouse never reaches a closed window, so the
        # host process's windowing layer would still count the button as held in the next editor.
        host, g, lay = ctx.open_editor()
        start = where(lay, g)

        mark = host.mark()
        ctx.pointer.press(start)
        # Downwards: the mix starts at the top of its range.
        for step in range(1, 7):
            ctx.pointer.move((start[0], start[1] + int(round(5 * step * g.scale))))
        host.wait_param(mark, name, what="a change of %s from the %s drag" % (name, what))
        host.send("close")
        host.wait_for(lambda f: f[0] == "closed", 10, mark, "the editor closed")
        ctx.pointer.release()
        settle(host)

        gestures = [(f[2], f[3]) for f in host.lines_since(mark) if f[0] == "gesture"]
        begun = sorted(i for i, kind in gestures if kind == "begin")
        ended = sorted(i for i, kind in gestures if kind == "end")
        log("  %s dragged, editor closed under the held mouse: gestures begun %s, ended %s"
            % (what, begun, ended))
        check(begun, "the %s drag began no gesture" % what)
        check(begun == ended, "the %s drag left a gesture open: begun %s, ended %s" % (what, begun, ended))
        host.stop()


def bypass(ctx):
    host, g, lay = ctx.open_editor()
    ctx.pointer.park()
    before = ctx.shots.window(g.window_id, "bypass_off")
    body = g.rect(0, layout_module.HEADER_HEIGHT, 640, 496 - layout_module.HEADER_HEIGHT - layout_module.FOOTER_HEIGHT)

    mark = host.mark()
    ctx.pointer.click(g.point(*lay.power()))
    value, text = host.wait_param(mark, "Bypass", lambda v, t: v > 0.5, what="bypass switched on")
    log("  power switch clicked: bypass %s" % text)
    ctx.pointer.park()
    time.sleep(0.3)
    on = ctx.shots.window(g.window_id, "shell_100_en_bypass_on")
    dimmed = ctx.shots.mean_difference(before, on, body)
    log("  body changed by %.2f (mean grey level) under the scrim" % dimmed)
    check(dimmed > 2.0, "no scrim over the body while bypassed")

    # The scrim never swallows clicks: a knob under it still turns.
    centre, _ = knob_points(lay, g, "ratio")
    mark = host.mark()
    ctx.pointer.drag(centre, (centre[0], centre[1] - int(30 * g.scale)))
    settle(host)
    check(host.changes(mark, "Ratio"), "the ratio knob under the scrim did not react")
    log("  ratio knob under the scrim: %s" % last_change(host, mark, "Ratio")[2])

    mark = host.mark()
    ctx.pointer.click(g.point(*lay.power()))
    value, text = host.wait_param(mark, "Bypass", lambda v, t: v < 0.5, what="bypass switched off again")
    log("  power switch clicked again: bypass %s" % text)
    ctx.pointer.park()
    time.sleep(0.3)
    off = ctx.shots.window(g.window_id, "bypass_off_again")
    bright = ctx.shots.mean_difference(on, off, body)
    check(bright > 2.0, "the scrim did not go away")


def preset_panel(ctx):
    host, g, lay = ctx.open_editor()
    panel = g.rect(*layout_module.PANEL)
    ctx.pointer.park()
    closed = ctx.shots.window(g.window_id, "panel_closed")

    host.send("set Threshold 0.25")
    settle(host)
    saved_threshold = host.state()["Threshold"]

    ctx.pointer.click(g.point(*lay.header("preset")))
    time.sleep(0.4)
    ctx.pointer.park()
    opened = ctx.shots.window(g.window_id, "shell_100_en_preset_panel")
    check(ctx.shots.mean_difference(closed, opened, panel) > 3.0, "the preset panel did not open")

    # A factory preset's name cannot be saved: nothing is written.
    ctx.pointer.click(g.point(*layout_module.centre(layout_module.PANEL_NAME_FIELD)))
    ctx.pointer.type("Default")
    ctx.pointer.click(g.point(*layout_module.centre(layout_module.PANEL_SAVE)))
    time.sleep(0.4)
    written = sorted(os.listdir(ctx.presets_folder)) if os.path.isdir(ctx.presets_folder) else []
    check(not written, "saving under a factory name wrote %s" % written)
    log("  save under the factory name \"Default\": nothing written")

    ctx.pointer.click(g.point(*layout_module.centre(layout_module.PANEL_NAME_FIELD)))
    ctx.pointer.key("ctrl+a", "BackSpace")
    ctx.pointer.type("  E2E Check  ")
    ctx.pointer.click(g.point(*layout_module.centre(layout_module.PANEL_SAVE)))
    saved = os.path.join(ctx.presets_folder, "E2E Check.qvpreset")
    wait_for_file(saved, True, 3)
    log("  saved %s" % saved)
    ctx.pointer.park()
    ctx.shots.window(g.window_id, "preset_panel_saved")

    # A factory preset: the second row, "Vocals - Smooth" (threshold -24 dB, ratio 2.5).
    mark = host.mark()
    ctx.pointer.click(g.point(*panel_row(1)))
    _, text = host.wait_param(mark, "Ratio", lambda v, t: t.startswith("2.5"), what="ratio of Vocals - Smooth")
    log("  factory row 2 loaded: ratio %s, threshold %s" % (text, host.state()["Threshold"][1]))
    time.sleep(0.3)
    ctx.pointer.park()
    dismissed = ctx.shots.window(g.window_id, "preset_panel_dismissed")
    check(ctx.shots.mean_difference(opened, dismissed, panel) > 3.0, "choosing a preset did not close the panel")

    # The user preset is the last row; scroll there and load it.
    ctx.pointer.click(g.point(*lay.header("preset")))
    time.sleep(0.4)
    list_centre = g.point(*layout_module.centre(layout_module.PANEL_LIST))
    ctx.pointer.wheel(list_centre, up=False, notches=12)
    time.sleep(0.3)
    ctx.shots.window(g.window_id, "preset_panel_scrolled")
    mark = host.mark()
    ctx.pointer.click(g.point(*panel_last_row()))
    _, text = host.wait_param(mark, "Threshold", lambda v, t: abs(v - saved_threshold[0]) < 1e-3,
                              what="threshold of the user preset")
    log("  user preset listed last and loaded: threshold %s" % text)

    # Reopen: the loaded row is still selected; Delete removes the file.
    ctx.pointer.click(g.point(*lay.header("preset")))
    time.sleep(0.4)
    ctx.pointer.click(g.point(*layout_module.centre(layout_module.PANEL_DELETE)))
    wait_for_file(saved, False, 3)
    log("  deleted: %s exists no more" % os.path.basename(saved))
    ctx.pointer.park()
    ctx.shots.window(g.window_id, "preset_panel_deleted")


def panel_row(index):
    x, y, w, h = layout_module.PANEL_LIST
    return (x + w / 2.0, y + layout_module.PANEL_ROW_HEIGHT * (index + 0.5))


def panel_last_row():
    x, y, w, h = layout_module.PANEL_LIST
    return (x + w / 2.0, y + h - layout_module.PANEL_ROW_HEIGHT / 2.0)


def wait_for_file(path, exists, timeout):
    deadline = time.monotonic() + timeout
    while os.path.exists(path) != exists:
        check(time.monotonic() < deadline, "%s %s" % (path, "did not appear" if exists else "is still there"))
        time.sleep(0.05)


def ab_undo(ctx):
    host, g, lay = ctx.open_editor()
    first_value, first_text = host.state()["Threshold"]
    centre, _ = knob_points(lay, g, "threshold")

    mark = host.mark()
    ctx.pointer.drag(centre, (centre[0], centre[1] - int(40 * g.scale)))
    settle(host)
    _, dragged, dragged_text = last_change(host, mark, "Threshold")
    check(dragged > first_value, "the drag did not raise the threshold")

    mark = host.mark()
    ctx.pointer.click(g.point(*lay.header("undo")))
    _, text = host.wait_param(mark, "Threshold", lambda v, t: abs(v - first_value) < 1e-4, what="undo")
    log("  drag %s -> %s, undo -> %s" % (first_text, dragged_text, text))
    mark = host.mark()
    ctx.pointer.click(g.point(*lay.header("redo")))
    _, text = host.wait_param(mark, "Threshold", lambda v, t: abs(v - dragged) < 1e-4, what="redo")
    log("  redo -> %s" % text)

    # B starts as a copy of A; changes on B stay on B.
    mark = host.mark()
    ctx.pointer.click(g.point(*lay.header("b")))
    settle(host)
    check(not host.changes(mark, "Threshold"), "switching to B the first time changed the sound")
    mark = host.mark()
    ctx.pointer.drag(centre, (centre[0], centre[1] + int(60 * g.scale)))
    settle(host)
    _, b_value, b_text = last_change(host, mark, "Threshold")
    mark = host.mark()
    ctx.pointer.click(g.point(*lay.header("a")))
    _, text = host.wait_param(mark, "Threshold", lambda v, t: abs(v - dragged) < 1e-4, what="A's threshold back")
    log("  B: %s, back to A: %s" % (b_text, text))
    mark = host.mark()
    ctx.pointer.click(g.point(*lay.header("b")))
    _, text = host.wait_param(mark, "Threshold", lambda v, t: abs(v - b_value) < 1e-4, what="B's threshold back")
    log("  and B again: %s" % text)
    ctx.pointer.park()
    ctx.shots.window(g.window_id, "ab_slot_b")


def language(ctx):
    host, g, lay = ctx.open_editor()
    settings = g.point(*lay.header("settings"))
    # The menu opens below the settings button and may reach past the editor's right edge.
    menu_area = (g.x, g.y, g.width + 340, g.height + 120)

    def open_menu(name):
        ctx.pointer.click(settings)
        time.sleep(0.5)
        return ctx.shots.screen(name, menu_area)

    closed = ctx.shots.screen("settings_menu_closed", menu_area)
    english = open_menu("settings_menu_en")
    check(ctx.shots.differing_pixels(closed, english) > 2000, "the settings menu did not open")
    # english, deutsch, türkçe are the first choosable items of the menu.
    ctx.pointer.key("Down", "Down", "Return")
    wait_until(lambda: read_text(ctx.language_file) == "de", 3, "language.txt holding \"de\"")
    log("  chose deutsch: language.txt = %r" % read_text(ctx.language_file))
    german = open_menu("settings_menu_de")
    changed = ctx.shots.differing_pixels(english, german)
    log("  %d pixels differ between the English and the German menu" % changed)
    check(changed > 200, "the settings menu looks the same in German")
    ctx.pointer.key("Escape")
    time.sleep(0.3)
    ctx.pointer.park()

    # A new editor reads the language file and shows the German menu again.
    mark = host.mark()
    host.send("reopen")
    g = host.ready(since=mark)
    again = open_menu("settings_menu_de_reopened")
    same = ctx.shots.differing_pixels(german, again)
    log("  reopened editor: %d pixels differ from the German menu" % same)
    check(same < changed / 4, "a reopened editor does not show the German menu")
    ctx.pointer.key("Escape")


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        check(time.monotonic() < deadline, "no %s within %.1f s" % (what, timeout))
        time.sleep(0.05)


class FileWatch:
    """Counts the writes of a file that is replaced through a temporary file and a rename: each
    write gives it a new inode (or a new modification time)."""

    def __init__(self, path):
        self.path = path
        self.seen = self._stamp()
        self.writes = []
        self.running = True
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _stamp(self):
        try:
            s = os.stat(self.path)
            return (s.st_ino, s.st_mtime_ns, s.st_size)
        except OSError:
            return None

    def _watch(self):
        while self.running:
            stamp = self._stamp()
            if stamp != self.seen:
                self.seen = stamp
                self.writes.append((time.monotonic(), read_text(self.path)))
            time.sleep(0.01)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.writes


def resize(ctx):
    host, g, lay = ctx.open_editor()
    wait_until(lambda: read_text(ctx.scale_file) == "1.0000", 3, "scale file with 1.0000 after opening")
    log("  opened at %dx%d; ui-scale.txt = %r" % (g.width, g.height, read_text(ctx.scale_file)))
    time.sleep(0.8)

    watch = FileWatch(ctx.scale_file)
    mark = host.mark()
    grip = (g.x + g.width - 9, g.y + g.height - 9)
    ctx.pointer.drag(grip, (grip[0] + 200, grip[1] + 200), steps=16, step_delay=0.03, hold=0.1)
    time.sleep(1.6)
    writes = watch.stop()
    sizes = [(t, int(f[2]), int(f[3])) for t, f in host.timed_lines_since(mark) if f[0] == "size" and f[1] == "1"]
    check(sizes, "dragging the corner did not resize the editor")
    last_resize, width, height = sizes[-1]
    log("  corner drag: %d size changes, now %dx%d" % (len(sizes), width, height))
    check(abs(width / 640.0 - height / 496.0) < 0.01, "the aspect ratio was not kept: %dx%d" % (width, height))
    check(len(writes) == 1, "ui-scale.txt was written %d times, expected once: %r" % (len(writes), writes))
    when, text = writes[0]
    delay_ms = (when - last_resize) * 1000
    log("  ui-scale.txt written once, %.0f ms after the last size change: %r" % (delay_ms, text))
    check(delay_ms > 450, "the scale file was written %.0f ms after the last resize, before the pause" % delay_ms)
    check(re.fullmatch(r"\d\.\d{4}", text or "") is not None, "scale file text %r has not four decimals" % text)
    check(abs(float(text) - width / 640.0) < 0.0001, "scale file %s does not match width %d" % (text, width))
    ctx.pointer.park()
    ctx.shots.window(g.window_id, "resized_by_corner")

    mark = host.mark()
    host.send("reopen")
    again = host.ready(since=mark)
    log("  reopened editor: %dx%d" % (again.width, again.height))
    check((again.width, again.height) == (width, height), "reopening did not restore %dx%d" % (width, height))

    # The host resizes its window: the editor follows and remembers the new scale.
    mark = host.mark()
    host.send("size 800 620")
    host.wait_for(lambda f: f[0] == "size" and f[2:4] == ["800", "620"], 5, mark, "the editor at 800x620")
    wait_until(lambda: read_text(ctx.scale_file) == "1.2500", 3, "ui-scale.txt holding 1.2500")
    log("  host resized the window to 800x620: ui-scale.txt = %r" % read_text(ctx.scale_file))
    width, height = 800, 620

    # A new host process (a new project) reads the file.
    host.stop()
    fresh = ctx.host()
    g2 = fresh.ready()
    log("  new host process: %dx%d" % (g2.width, g2.height))
    check((g2.width, g2.height) == (width, height), "a new editor did not open at %dx%d" % (width, height))


def two_editors(ctx):
    host, g, lay = ctx.open_editor()
    mark = host.mark()
    host.send("add")
    g2 = host.ready(since=mark, instance=2)
    time.sleep(0.3)
    ctx.pointer.park()
    ctx.shots.screen("two_editors", (0, 0, g2.x + g2.width + 20, g2.y + g2.height + 20))
    host.send("remove")
    host.wait_for(lambda f: f[0] == "closed" and f[1] == "2", 10, mark, "second editor closed")
    host.sync()
    time.sleep(0.3)
    lines = [l for l in ctx.diag_lines() if "editor OPEN" in l or "editor CLOSE" in l]
    for line in lines:
        log("  log: %s" % line)
    events = [re.search(r"editor (OPEN |CLOSE) \(now (\d+)\)", l) for l in lines]
    events = [(m.group(1).strip(), int(m.group(2))) for m in events if m]
    check(events[:3] == [("OPEN", 1), ("OPEN", 2), ("CLOSE", 1)],
          "diagnostics log shows %r, expected OPEN 1, OPEN 2, CLOSE 1" % events)
    check(any("editor OPEN  (now 2)" in l for l in lines), "the OPEN line lacks its two spaces")


def reopen20(ctx):
    host, g, lay = ctx.open_editor()
    rss = [host.rss_kb()]
    windows = []
    for i in range(1, 21):
        mark = host.mark()
        host.send("reopen")
        host.ready(since=mark)
        if i in (1, 5, 20):
            time.sleep(0.3)
            windows.append(harness.count_x_windows())
            rss.append(host.rss_kb())
    log("  X windows after reopen 1, 5, 20: %s" % windows)
    log("  RSS (kB) at start, after reopen 1, 5, 20: %s" % rss)
    check(len(harness.find_windows("^qv-hostwindow$")) == 1, "more than one editor window is visible")
    check(windows[2] <= windows[0], "X windows grew from %d to %d over 20 reopenings" % (windows[0], windows[2]))
    growth = rss[3] - rss[2]
    log("  RSS growth from reopen 5 to 20: %d kB" % growth)
    check(growth < 12 * 1024, "memory grew by %d kB over 15 reopenings" % growth)
    lines = ctx.diag_lines()
    opens = [l for l in lines if "editor OPEN  (now 1)" in l]
    closes = [l for l in lines if "editor CLOSE (now 0)" in l]
    check(len(opens) == 21 and len(closes) == 20, "log shows %d opens and %d closes" % (len(opens), len(closes)))


def standalone(ctx):
    """The Standalone application: its editor opens, writes its scale file, a knob turns and the
    power switch dims the panel."""
    if not ctx.config.standalone or not os.path.exists(ctx.config.standalone):
        raise ScenarioSkipped("the Standalone application is not built")
    app = ctx.standalone()
    deadline = time.monotonic() + 20
    windows = []
    while not windows:
        check(time.monotonic() < deadline, "no Standalone window appeared")
        check(app.proc.poll() is None, "the Standalone application exited (%s)" % app.proc.returncode)
        time.sleep(0.3)
        windows = harness.find_windows("^QvCompressor$")
    time.sleep(1.5)
    window = harness.window_geometry(windows[0])
    # The editor (at 100 %, no scale file yet) sits at the bottom of the window, inside its border;
    # the title bar and the muted-input notice are above it.
    border = (window.width - 640) // 2
    g = harness.Geometry(window.window_id, window.x + border, window.y + window.height - border - 496, 640, 496)
    log("  Standalone window: %s; editor at %d,%d" % (window, g.x, g.y))
    face, difference = ctx.face(g)
    check(face == "porcelain", "the Standalone window shows the %s editor (%.1f off the plate)" % (face, difference))
    wait_until(lambda: read_text(ctx.scale_file) == "1.0000", 3, "ui-scale.txt from the Standalone's editor")
    log("  ui-scale.txt = %r" % read_text(ctx.scale_file))
    lay = layout_module.Layout(ctx.config.layout_json)
    ctx.pointer.park()
    rest = ctx.shots.window(window.window_id, "standalone")
    inside = lambda r: (r[0] + g.x - window.x, r[1] + g.y - window.y, r[2], r[3])

    centre, _ = knob_points(lay, g, "threshold")
    ctx.pointer.drag(centre, (centre[0], centre[1] - 40))
    ctx.pointer.park()
    time.sleep(0.3)
    turned = ctx.shots.window(window.window_id, "standalone_threshold_turned")
    knob = inside(g.rect(*layout_module.centre_square(lay.knob("threshold")[0], lay.knob_hit_radius("threshold"))))
    curve = inside(g.rect(*lay.window_plot("curve")))
    knob_change = ctx.shots.mean_difference(rest, turned, knob)
    curve_change = ctx.shots.mean_difference(rest, turned, curve)
    log("  threshold dragged: knob picture changed by %.2f, curve by %.2f" % (knob_change, curve_change))
    check(knob_change > 0.5 and curve_change > 0.3, "the Standalone's threshold knob did not turn")

    ctx.pointer.click(g.point(*lay.power()))
    ctx.pointer.park()
    time.sleep(0.3)
    bypassed = ctx.shots.window(window.window_id, "standalone_bypassed")
    body = inside(g.rect(0, layout_module.HEADER_HEIGHT, 640, 396))
    before, after = sum(ctx.shots.mean_colour(turned, body)) / 3, sum(ctx.shots.mean_colour(bypassed, body)) / 3
    log("  power clicked: body brightness %.1f -> %.1f" % (before, after))
    check(after < before - 10, "the Standalone's power switch did not dim the panel")


def lv2_bypass_values(host, since=None):
    """The plug-in's own "bypass" and the host's "enabled" port (as JUCE's host shows it: a bypass,
    1 = off) by the ids the LV2 host gives them; both are named "Bypass". With `since`, every value
    printed after that mark, else the current ones."""
    if since is None:
        since = host.mark()
        host.send("state")
        host.wait_for(lambda f: f[0] == "end", 10, since, "end of state")
    values = {"own": [], "host": []}
    for f in host.lines_since(since):
        if f[0] == "param" and f[1] == "1":
            if f[3].endswith(":bypass"):
                values["own"].append(float(f[5]))
            elif f[3] == "sym:enabled":
                values["host"].append(float(f[5]))
    return values


def lv2_output_peak(host, seconds=1.2):
    """The output's peak over a fresh stretch of the test signal (its loud and quiet halves)."""
    host.audio()
    time.sleep(seconds)
    return host.audio()["peak_db"]


def lv2_editor(ctx):
    """The LV2 bundle's editor in the same window: a knob drag reaches the host, the power switch
    holds and dims the panel, and the host's own switch still bypasses the audio."""
    # LV2 editors talk to the plug-in through the host's audio processing, which runs here as in a DAW.
    host, g, lay = ctx.open_editor(fmt="lv2", extra=("--signal",))
    centre, _ = knob_points(lay, g, "ratio")
    start = host.state()["Ratio"]
    mark = host.mark()
    ctx.pointer.drag(centre, (centre[0], centre[1] - int(40 * g.scale)))
    settle(host)
    _, value, text = last_change(host, mark, "Ratio")
    log("  LV2: ratio %s -> %s" % (start[1], text))
    check(value > start[0], "dragging the ratio knob of the LV2 editor did not raise the ratio")
    ctx.pointer.park()
    running = ctx.shots.window(g.window_id, "lv2_editor")
    processed_db = lv2_output_peak(host)

    # The power switch holds while the host keeps its own "enabled" port on, and the panel dims.
    body = g.rect(0, layout_module.HEADER_HEIGHT, 640, 496 - layout_module.HEADER_HEIGHT - layout_module.FOOTER_HEIGHT)
    power_box = lay.data["footer"]["power"]["state_box"]
    mark = host.mark()
    ctx.pointer.click(g.point(*lay.power()))
    host.wait_param(mark, "Bypass", lambda v, t: v > 0.5, what="bypass switched on")
    ctx.pointer.park()
    bypassed_db = lv2_output_peak(host, 1.5)
    printed = lv2_bypass_values(host, mark)["own"]
    now = lv2_bypass_values(host)
    log("  LV2 power clicked: bypass printed %s, now %s, host switch %s; output peak %.1f -> %.1f dB"
        % (printed, now["own"], now["host"], processed_db, bypassed_db))
    check(now["own"] == [1.0] and min(printed) > 0.5, "the power switch did not hold bypass on for 1.5 s")
    check(now["host"] == [0.0], "clicking the power switch moved the host's own switch")
    check(bypassed_db > processed_db + 1.5, "bypass did not bring the louder dry signal through")
    bypassed = ctx.shots.window(g.window_id, "lv2_power_bypassed")
    light_before = sum(ctx.shots.mean_colour(running, body)) / 3
    light_after = sum(ctx.shots.mean_colour(bypassed, body)) / 3
    lit, dark = box_difference(ctx, running, g, lay, power_box), box_difference(ctx, bypassed, g, lay, power_box)
    log("  body brightness %.1f -> %.1f; power box off the lit plate by %.1f -> %.1f"
        % (light_before, light_after, lit, dark))
    check(light_after < light_before - 10, "the LV2 editor's panel was not dimmed")
    check(dark > lit + 3, "the LV2 editor's power light did not go out")

    mark = host.mark()
    ctx.pointer.click(g.point(*lay.power()))
    host.wait_param(mark, "Bypass", lambda v, t: v < 0.5, what="bypass switched off")
    ctx.pointer.park()
    time.sleep(0.3)

    # The host's own switch bypasses the audio without touching the plug-in's parameter.
    for host_bypass in (1, 0):
        mark = host.mark()
        host.send("set sym:enabled %d" % host_bypass)
        time.sleep(0.2)  # past the 30 ms fade
        peak_db = lv2_output_peak(host)
        now = lv2_bypass_values(host)
        log("  LV2 host switch %s: output peak %.1f dB, plug-in bypass %s"
            % ("off" if host_bypass else "on", peak_db, now["own"]))
        check(now["host"] == [float(host_bypass)], "the host's switch did not take %d" % host_bypass)
        check(max(lv2_bypass_values(host, mark)["own"]) < 0.5, "the host's switch moved the plug-in's bypass")
        if host_bypass:
            check(peak_db > processed_db + 1.5, "the host's switch did not bypass the plug-in")
        else:
            check(peak_db < processed_db + 1.0, "the plug-in did not resume after the host's switch")


# ---------------------------------------------------------------------------------------------
# the porcelain front panel


def knobs_each(ctx):
    """Every knob moves its own parameter, and only its own, and its pointer turns."""
    host, g, lay = ctx.open_editor()
    knob_rects = {k: g.rect(*layout_module.centre_square(lay.knob(k)[0], lay.knob_hit_radius(k) * 0.8))
                  for k in lay.knob_ids()}
    ctx.pointer.park()
    before = ctx.shots.window(g.window_id, "knobs_before")
    for knob_id in lay.knob_ids():
        name = PARAMETER_NAMES[knob_id]
        centre, _ = knob_points(lay, g, knob_id)
        start = host.state()[name]
        mark = host.mark()
        ctx.pointer.drag(centre, (centre[0], centre[1] - int(40 * g.scale)))
        settle(host)
        moved = {n for n, _, _ in host.changes(mark)}
        check(moved == {name}, "dragging the %s knob changed %s" % (knob_id, sorted(moved) or "nothing"))
        _, value, text = last_change(host, mark, name)
        check(value > start[0], "dragging the %s knob up did not raise %s" % (knob_id, name))
        ctx.pointer.park()
        after = ctx.shots.window(g.window_id, "knob_%s_turned" % knob_id)
        changed = {k: ctx.shots.mean_difference(before, after, r) for k, r in knob_rects.items()}
        log("  %-9s %s -> %s; picture change per knob: %s" % (
            knob_id, start[1], text, ", ".join("%s %.1f" % (k, v) for k, v in changed.items())))
        check(changed[knob_id] > 0.5, "the %s knob's picture did not change" % knob_id)
        others = [k for k, v in changed.items() if k != knob_id and v > 0.2]
        check(not others, "dragging %s changed the picture of %s" % (knob_id, others))
        before = after


def box_difference(ctx, shot, g, lay, box):
    """How far a state box in a screenshot is from the lit photograph (mean grey level)."""
    rect = g.rect(*lay.design_rect(box))
    return ctx.shots.mean_difference(shot, ctx.plate_at(g.width, g.height), rect)


def auto_toggle(ctx):
    host, g, lay = ctx.open_editor()
    item = [i for i in lay.data["footer"]["items"] if i["id"] == "autoMakeup"][0]
    ctx.pointer.park()
    off = box_difference(ctx, ctx.shots.window(g.window_id, "auto_off"), g, lay, item["state_box"])
    mark = host.mark()
    ctx.pointer.click(g.point(*lay.footer_item("autoMakeup")))
    _, text = host.wait_param(mark, "Auto Makeup", lambda v, t: v > 0.5, what="auto makeup on")
    ctx.pointer.park()
    time.sleep(0.2)
    on = box_difference(ctx, ctx.shots.window(g.window_id, "auto_on"), g, lay, item["state_box"])
    log("  auto clicked: auto makeup %s; its box differs from the lit plate by %.1f (was %.1f)" % (text, on, off))
    check(on < off / 2, "the auto box did not light up")
    mark = host.mark()
    ctx.pointer.click(g.point(*lay.footer_item("autoMakeup")))
    _, text = host.wait_param(mark, "Auto Makeup", lambda v, t: v < 0.5, what="auto makeup off")
    ctx.pointer.park()
    time.sleep(0.2)
    again = box_difference(ctx, ctx.shots.window(g.window_id, "auto_off_again"), g, lay, item["state_box"])
    log("  clicked again: auto makeup %s; box difference %.1f" % (text, again))
    check(again > on * 2, "the auto box did not go dark again")


def power_dims(ctx):
    host, g, lay = ctx.open_editor()
    power_box = lay.data["footer"]["power"]["state_box"]
    body = g.rect(0, layout_module.HEADER_HEIGHT, 640, 496 - layout_module.HEADER_HEIGHT - layout_module.FOOTER_HEIGHT)
    ctx.pointer.park()
    running = ctx.shots.window(g.window_id, "power_running")
    mark = host.mark()
    ctx.pointer.click(g.point(*lay.power()))
    host.wait_param(mark, "Bypass", lambda v, t: v > 0.5, what="bypass on")
    ctx.pointer.park()
    time.sleep(0.2)
    bypassed = ctx.shots.window(g.window_id, "power_bypassed")
    light_before = sum(ctx.shots.mean_colour(running, body)) / 3
    light_after = sum(ctx.shots.mean_colour(bypassed, body)) / 3
    lit = box_difference(ctx, running, g, lay, power_box)
    dark = box_difference(ctx, bypassed, g, lay, power_box)
    log("  power clicked: bypass on; body brightness %.1f -> %.1f; power box off the lit plate by %.1f -> %.1f"
        % (light_before, light_after, lit, dark))
    check(light_after < light_before - 10, "the panel was not dimmed")
    check(dark > lit + 3, "the power light did not go out")


def b_box(ctx):
    host, g, lay = ctx.open_editor()
    header = lay.data["header"]
    ctx.pointer.park()
    shot = ctx.shots.window(g.window_id, "slot_a")
    a_before = box_difference(ctx, shot, g, lay, header["a"]["state_box"])
    b_before = box_difference(ctx, shot, g, lay, header["b"]["state_box"])
    ctx.pointer.click(g.point(*lay.header("b")))
    ctx.pointer.park()
    time.sleep(0.2)
    shot = ctx.shots.window(g.window_id, "slot_b_lit")
    a_after = box_difference(ctx, shot, g, lay, header["a"]["state_box"])
    b_after = box_difference(ctx, shot, g, lay, header["b"]["state_box"])
    log("  b clicked: b box off the lit plate %.1f -> %.1f, a box %.1f -> %.1f" % (b_before, b_after, a_before, a_after))
    check(b_after < b_before / 2, "the b box did not light up")
    check(a_after > a_before * 2, "the a box stayed lit")


def curve_follows(ctx):
    host, g, lay = ctx.open_editor()
    curve = g.rect(*lay.window_plot("curve"))
    ctx.pointer.park()
    shots = [ctx.shots.window(g.window_id, "curve_start")]
    for knob_id, follows in (("threshold", True), ("ratio", True), ("attack", False)):
        centre, _ = knob_points(lay, g, knob_id)
        ctx.pointer.drag(centre, (centre[0], centre[1] + int(30 * g.scale)))
        ctx.pointer.park()
        time.sleep(0.25)
        shots.append(ctx.shots.window(g.window_id, "curve_after_%s" % knob_id))
        changed = ctx.shots.mean_difference(shots[-2], shots[-1], curve)
        log("  %s turned: curve window changed by %.2f" % (knob_id, changed))
        if follows:
            check(changed > 0.3, "the curve did not follow the %s" % knob_id)
        else:
            check(changed < 0.05, "the curve moved with the %s" % knob_id)


def audio_moves(ctx):
    host, g, lay = ctx.open_editor()
    gr, meters = g.rect(*lay.window_box("gr")), g.rect(*lay.window_box("meters"))
    ctx.pointer.park()
    rest = ctx.shots.window(g.window_id, "audio_rest")
    host.send("signal on")
    time.sleep(1.3)
    # The signal changes between loud and quiet every half second: a few moments 0.3 s apart.
    moments = []
    for i in range(4):
        moments.append(ctx.shots.window(g.window_id, "audio_running_%d" % (i + 1)))
        time.sleep(0.3)
    audio = host.audio()
    log("  audio: %d blocks processed, output peak %.1f dBFS" % (audio["blocks"], audio["peak_db"]))
    check(audio["blocks"] > 50, "the signal did not run")
    moved = {}
    for name, rect in (("gain-reduction history", gr), ("meters", meters)):
        moved[name] = ctx.shots.differing_pixels(rest, moments[0], rect)
        moving = max(ctx.shots.differing_pixels(a, b, rect) for a, b in zip(moments, moments[1:]))
        log("  %s: %d pixels changed from rest, up to %d between moments" % (name, moved[name], moving))
        check(moved[name] > 100, "the %s did not move when the audio started" % name)
        if name == "gain-reduction history":
            check(moving > 100, "the gain-reduction history does not scroll")
    host.send("signal off")
    time.sleep(2.5)
    quiet = ctx.shots.window(g.window_id, "audio_stopped")
    back = ctx.shots.differing_pixels(rest, quiet, meters)
    log("  meters 2.5 s after the signal stopped: %d pixels differ from rest" % back)
    check(back < moved["meters"] / 4, "the meters did not fall back when the audio stopped")


def rest_and_resume(ctx):
    """With the signal stopped the window comes to rest (once the history has scrolled out) and
    stays still; the first blocks after the rest move the gain-reduction history at once."""
    host, g, lay = ctx.open_editor()
    gr = g.rect(*lay.window_box("gr"))
    ctx.pointer.park()
    host.send("signal on")
    time.sleep(1.5)
    host.send("signal off")
    time.sleep(3.0)

    # A capture of a window that is not painted (black) proves nothing about rest; the plate is
    # a light mint.
    def painted(shot):
        return ctx.shots.mean_colour(shot, (0, 0, g.width, g.height))[1] > 100

    # The history takes a few seconds to scroll out; then nothing changes any more.
    previous, still = ctx.shots.window(g.window_id, "rest_0"), None
    for i in range(1, 30):
        time.sleep(0.5)
        shot = ctx.shots.window(g.window_id, "rest_%d" % i)
        if painted(shot) and ctx.shots.differing_pixels(previous, shot, fuzz="0%") == 0:
            still = shot
            break
        previous = shot
    check(still is not None, "the window did not come to rest after the signal stopped")
    time.sleep(3.0)
    later = ctx.shots.window(g.window_id, "rest_later")
    check(painted(later), "the window was not painted at rest")
    changed = ctx.shots.differing_pixels(still, later, fuzz="0%")
    log("  at rest: %d pixels changed over 3 s" % changed)
    check(changed == 0, "the window kept changing at rest")

    host.send("signal on")
    time.sleep(0.1)
    resumed = ctx.shots.window(g.window_id, "resumed")
    moved = ctx.shots.differing_pixels(still, resumed, gr)
    log("  gain-reduction window 100 ms after the signal resumed: %d pixels changed" % moved)
    check(moved > 20, "the gain-reduction history did not move within 100 ms of the first blocks")
    host.send("signal off")


def screenshots(ctx):
    """The editor at every menu size and at 75 %, at rest and with audio running; at 75, 100 and
    200 % also with the settings menu open in English and in German."""
    for percent in (75, 100, 125, 150, 200):
        ctx.write_settings(scale=percent / 100.0, language="en")
        host = ctx.host()
        g = host.ready()
        check(abs(g.width - 6.4 * percent) <= 1 and abs(g.height - 4.96 * percent) <= 1,
              "%d %% opened at %dx%d" % (percent, g.width, g.height))
        time.sleep(0.6)  # the exact plate build follows the first paint
        ctx.pointer.park()
        ctx.shots.window(g.window_id, "editor_%03d_rest" % percent)
        if percent in (75, 100, 200):
            lay = layout_module.Layout(ctx.config.layout_json)
            settings = g.point(*lay.header("settings"))
            area = (g.x, g.y, min(g.width + 340, 1280 - g.x), min(g.height + 120, 1024 - g.y))
            ctx.pointer.click(settings)
            time.sleep(0.5)
            ctx.shots.screen("editor_%03d_en_menu" % percent, area)
            ctx.pointer.key("Down", "Down", "Return")  # deutsch
            wait_until(lambda: read_text(ctx.language_file) == "de", 3, "language.txt holding \"de\"")
            ctx.pointer.click(settings)
            time.sleep(0.5)
            ctx.shots.screen("editor_%03d_de_menu" % percent, area)
            ctx.pointer.key("Escape")
            ctx.pointer.park()
        host.send("signal on")
        time.sleep(1.2)
        ctx.shots.window(g.window_id, "editor_%03d_running" % percent)
        host.stop()


def plate_compare(ctx):
    host, g, lay = ctx.open_editor()
    check((g.width, g.height) == (640, 496), "the editor did not open at 100 %")
    time.sleep(0.5)
    ctx.pointer.park()
    shot = ctx.shots.window(g.window_id, "porcelain_100_plate_compare")
    plate = ctx.plate_at(g.width, g.height)
    masked = os.path.join(ctx.config.out, "plate_difference_100.png")
    draw = []
    for (x, y, w, h) in lay.live_areas():
        r = g.rect(x, y, w, h)
        draw += ["-draw", "rectangle %d,%d %d,%d" % (r[0] - 2, r[1] - 2, r[0] + r[2] + 2, r[1] + r[3] + 2)]
    harness.run([ctx.shots.convert, shot, plate, "-compose", "difference", "-composite", "-colorspace", "gray",
                 "-fill", "black"] + draw + [masked], timeout=60)
    stats = harness.run([ctx.shots.convert, masked, "-format", "%[fx:maxima*255] %[fx:mean*255]", "info:"])
    largest, mean = (float(v) for v in stats.split())
    where = harness.run([ctx.shots.convert, masked, "-threshold", "%.3f%%" % (max(largest - 0.5, 0) / 2.55),
                         "-format", "%@", "info:"]).strip()
    log("  screenshot vs plate composite outside knobs, windows, texts and state boxes: "
        "largest difference %.0f of 255 (near %s), mean %.2f" % (largest, where, mean))
    log("  difference image: %s" % masked)
    check(mean < 4.0, "the 100 %% editor differs from the plate photograph by %.2f on average" % mean)
    check(largest < 48, "the 100 %% editor differs from the plate photograph by up to %.0f" % largest)


# ---------------------------------------------------------------------------------------------
# The keyboard


# Tab order of the porcelain editor: (accessible title, where its control is on the canvas).
def tab_order(lay):
    header = [("previous preset", "prev"), ("preset", "preset"), ("next preset", "next"), ("compare slot a", "a"),
              ("compare slot b", "b"), ("undo", "undo"), ("redo", "redo"), ("help", "help"), ("settings", "settings")]
    order = [(title, lay.header(name)) for title, name in header]
    knobs = sorted(lay.knob_ids(), key=lambda k: lay.knob(k)[0][0])
    order += [({"scHpf": "sc filter"}.get(k, k), lay.knob(k)[0]) for k in knobs]
    order += [("bypass", lay.power()), ("auto makeup", lay.footer_item("autoMakeup")), ("mix", lay.footer_item("mix"))]
    return order


def ring_box(ctx, without, with_ring):
    """Bounding box (x, y, w, h, window pixels) of what changed between two shots of the same
    window: where the focus ring appeared."""
    out = harness.run([ctx.shots.convert, without, with_ring, "-compose", "difference", "-composite",
                       "-colorspace", "gray", "-threshold", "12%", "-format", "%@", "info:"]).strip()
    match = re.match(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", out)
    check(match is not None, "no change between %s and %s" % (without, with_ring))
    w, h, x, y = (int(v) for v in match.groups())
    check(w < 400 and h < 400, "the change between the shots is not one mark (%s)" % out)
    return x, y, w, h


def nearest(g, order, point):
    """The element of the Tab order whose control lies nearest to a window point."""
    def distance(item):
        sx, sy = g.point(*item[1])
        return (sx - g.x - point[0]) ** 2 + (sy - g.y - point[1]) ** 2
    return min(order, key=distance)[0]


def threshold_db(value):
    return -60.0 + 60.0 * value


def keyboard(ctx):
    """Tab from the start walks every control in reading order with the focus ring; keys turn the
    threshold knob as the host sees it; Space on the power switch bypasses and the plate dims;
    Delete resets; one undo reverts a key burst; the ring at 100 % and 200 %."""
    host, g, lay = ctx.open_editor()
    order = tab_order(lay)

    # Two wheel bursts (two undo steps) and one undo: both undo and redo take part in the walk.
    for knob_id in ("ratio", "makeup"):
        ctx.pointer.wheel(knob_points(lay, g, knob_id)[0], up=True, notches=2)
        time.sleep(0.7)
    ctx.pointer.click(g.point(*lay.header("undo")))
    settle(host, 0.9)

    # A click on the plain plate gives the editor the keyboard, with no control focused.
    plain = g.point(*layout_module.centre(lay.design_rect([24, 312, 777, 330])))
    ctx.pointer.click(plain)
    ctx.pointer.park()
    time.sleep(0.4)
    start = ctx.shots.window(g.window_id, "keyboard_start")

    log("  Tab walk (%d stops, then round again):" % len(order))
    for step, (title, _) in enumerate(order + order[:1], 1):
        ctx.pointer.key("Tab")
        time.sleep(0.25)
        shot = ctx.shots.path("keyboard_tab_%02d" % step)
        harness.run([ctx.shots.import_, "-window", str(g.window_id), shot], timeout=30)
        box = ring_box(ctx, start, shot)
        found = nearest(g, order, (box[0] + box[2] / 2.0, box[1] + box[3] / 2.0))
        log("    Tab %2d: ring %3dx%-3d at %3d,%-3d -> %-16s (expected %s)" % (step, box[2], box[3], box[0], box[1],
                                                                              found, title))
        check(found == title, "Tab %d marked %s, not %s" % (step, found, title))

    # Return on the settings button opens its menu; Escape closes it and focus is back on the button.
    titles = [t for t, _ in order]
    for _ in range(titles.index("settings")):
        ctx.pointer.key("Tab")
    time.sleep(0.3)
    ctx.pointer.key("Return")
    time.sleep(0.8)
    menu = ctx.shots.screen("keyboard_settings_menu", (g.x, g.y, g.width, g.height))
    ctx.pointer.key("Escape")
    time.sleep(0.6)
    closed = ctx.shots.screen("keyboard_settings_closed", (g.x, g.y, g.width, g.height))
    opened = ctx.shots.differing_pixels(closed, menu)
    box = ring_box(ctx, start, ctx.shots.window(g.window_id, "keyboard_settings_after_escape"))
    back_on = nearest(g, order, (box[0] + box[2] / 2.0, box[1] + box[3] / 2.0))
    log("  Return on settings: the menu covered %d pixels; Escape closed it, focus on %s" % (opened, back_on))
    check(opened > 2000, "Return on the settings button opened no menu")
    check(back_on == "settings", "after Escape the ring is on %s, not on settings" % back_on)

    # On to the threshold knob, the next stop.
    threshold_stop = titles.index("threshold")
    ctx.pointer.key("Tab")
    settle(host, 0.6)

    start_db = threshold_db(host.state()["Threshold"][0])
    log("  threshold knob focused at %.2f dB; keys as the host sees them:" % start_db)
    grid = lambda db, step: round(db / step) * step
    expected = start_db
    for key, change in (("Up", lambda d: grid(d, 0.1) + 0.1), ("Up", lambda d: grid(d, 0.1) + 0.1),
                        ("shift+Up", lambda d: grid(d, 0.01) + 0.01), ("Down", lambda d: grid(d, 0.1) - 0.1),
                        ("Page_Up", lambda d: min(0.0, d + 6.0)), ("Page_Down", lambda d: max(-60.0, d - 6.0)),
                        ("Home", lambda d: -60.0), ("End", lambda d: 0.0), ("Delete", lambda d: -18.0)):
        expected = change(expected)
        mark = host.mark()
        ctx.pointer.key(key)
        value, text = host.wait_param(mark, "Threshold", lambda v, t: abs(threshold_db(v) - expected) < 0.002,
                                      what="threshold %.2f dB after %s" % (expected, key))
        log("    %-9s -> %.2f dB (%s)" % (key, threshold_db(value), text))
        time.sleep(0.5)  # each key its own burst

    # A burst of five presses: one gesture; one undo (Space on the undo button) reverts it whole.
    settle(host, 0.5)
    before = host.state()["Threshold"]
    mark = host.mark()
    harness.run([ctx.pointer.xdotool, "key", "--delay", "60", "Up", "Up", "Up", "Up", "Up"])
    host.wait_param(mark, "Threshold", lambda v, t: abs(threshold_db(v) - (threshold_db(before[0]) + 0.5)) < 0.002,
                    what="threshold up by 0.5 dB after five presses")
    settle(host, 0.8)
    index = [f for f in host.lines_since(mark) if f[0] == "param" and f[4] == "Threshold"][0][2]
    gestures = [f[3] for f in host.lines_since(mark) if f[0] == "gesture" and f[2] == index]
    changes = host.changes(mark, "Threshold")
    log("  five Up presses: %d changes (%s -> %s), gestures %s" % (len(changes), before[1], changes[-1][2], gestures))
    check(gestures == ["begin", "end"], "a key burst was not one gesture: %s" % gestures)

    # A click on the plain plate hides the ring; focus stays on the knob. Shift+Tab walks back to
    # undo; redo takes no focus now (the new changes left nothing to redo).
    ctx.pointer.click(plain)
    ctx.pointer.park()
    time.sleep(0.4)
    unmarked = ctx.shots.window(g.window_id, "keyboard_clicked")
    path = []
    while not path or path[-1] != "undo":
        check(len(path) < len(order), "Shift+Tab from the threshold knob never reached undo: %s" % path)
        ctx.pointer.key("shift+Tab")
        time.sleep(0.25)
        shot = ctx.shots.path("keyboard_back_%02d" % (len(path) + 1))
        harness.run([ctx.shots.import_, "-window", str(g.window_id), shot], timeout=30)
        box = ring_box(ctx, unmarked, shot)
        path.append(nearest(g, order, (box[0] + box[2] / 2.0, box[1] + box[3] / 2.0)))
    log("  Shift+Tab from the threshold knob: %s" % " <- ".join(path))
    check(path == ["settings", "help", "undo"], "Shift+Tab went %s" % path)
    mark = host.mark()
    ctx.pointer.key("space")
    value, text = host.wait_param(mark, "Threshold", lambda v, t: abs(v - before[0]) < 1e-5,
                                  what="the burst undone by one undo")
    settle(host, 0.4)
    log("  Space on undo: threshold back to %s with %d change(s)" % (text, len(host.changes(mark, "Threshold"))))
    check(host.state()["Threshold"][0] == before[0], "one undo did not revert the whole burst")

    # Space on the power switch bypasses and the plate dims; Return switches it back.
    for _ in range([t for t, _ in order].index("bypass") - [t for t, _ in order].index("undo")):
        ctx.pointer.key("Tab")
    time.sleep(0.3)
    lit = ctx.shots.window(g.window_id, "keyboard_power_focused")
    body = g.rect(0, layout_module.HEADER_HEIGHT, 640, 496 - layout_module.HEADER_HEIGHT - layout_module.FOOTER_HEIGHT)
    mark = host.mark()
    ctx.pointer.key("space")
    host.wait_param(mark, "Bypass", lambda v, t: v > 0.5, what="bypass on from Space")
    time.sleep(0.4)
    dim = ctx.shots.window(g.window_id, "keyboard_power_space")
    dimmed = ctx.shots.mean_difference(lit, dim, body)
    log("  Space on power: bypass on, body changed by %.2f (mean grey level)" % dimmed)
    check(dimmed > 2.0, "the plate did not dim after Space on the power switch")
    mark = host.mark()
    ctx.pointer.key("Return")
    host.wait_param(mark, "Bypass", lambda v, t: v < 0.5, what="bypass off from Return")
    log("  Return on power: bypass off")

    # The focus ring on the threshold knob at 100 % and at 200 %.
    for _ in range([t for t, _ in order].index("bypass") - threshold_stop):
        ctx.pointer.key("shift+Tab")
    for percent in (100, 200):
        if percent != 100:
            mark = host.mark()
            host.send("size %d %d" % (640 * percent // 100, 496 * percent // 100))
            host.wait_for(lambda f: f[0] == "size" and f[2] == str(640 * percent // 100), 10, mark,
                          "the editor at %d %%" % percent)
            time.sleep(1.0)
            g = host.geometry()
        centre = g.point(*lay.knob("threshold")[0])
        radius = lay.knob_hit_radius("threshold") * g.scale
        crop = (int(centre[0] - 2 * radius), int(centre[1] - 2 * radius), int(4 * radius), int(4 * radius))
        ctx.pointer.park()
        time.sleep(0.3)
        ring = ctx.shots.screen("focus_ring_threshold_%d" % percent, crop)
        ctx.pointer.click(plain if percent == 100 else g.point(*layout_module.centre(lay.design_rect([24, 312, 777, 330]))))
        ctx.pointer.park()
        time.sleep(0.4)
        bare = ctx.shots.screen("focus_ring_threshold_%d_clicked" % percent, crop)
        marked = ctx.shots.differing_pixels(ring, bare)
        log("  %d %%: the ring differs from the clicked (unmarked) knob in %d pixels" % (percent, marked))
        check(marked > 60 * percent // 100, "no focus ring around the knob at %d %%" % percent)
        ctx.pointer.key("shift+Tab")
        ctx.pointer.key("Tab")  # the keyboard marks the knob again


# name: (function, time limit in seconds)
ALL = {
    "knob_drag": (knob_drag, 60),
    "value_chip": (value_chip, 60),
    "close_mid_drag": (close_mid_drag, 60),
    "bypass": (bypass, 60),
    "preset_panel": (preset_panel, 90),
    "ab_undo": (ab_undo, 60),
    "language": (language, 60),
    "resize": (resize, 60),
    "two_editors": (two_editors, 60),
    "reopen20": (reopen20, 120),
    "standalone": (standalone, 60),
    "lv2_editor": (lv2_editor, 60),
    "knobs_each": (knobs_each, 90),
    "auto_toggle": (auto_toggle, 60),
    "power_dims": (power_dims, 60),
    "b_box": (b_box, 60),
    "curve_follows": (curve_follows, 60),
    "audio_moves": (audio_moves, 60),
    "rest_and_resume": (rest_and_resume, 90),
    "screenshots": (screenshots, 150),
    "plate_compare": (plate_compare, 60),
    "keyboard": (keyboard, 150),
}
