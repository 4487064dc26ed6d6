"""The plate pipeline's reading of assets/layout.json.

platedesign.py reads the layout with these functions, before anything is built. The editor reads the same
document with its own reader (FrontData), and both must place every element alike:

  python3 layoutread.py LAYOUT                 prints the values the pipeline reads, one per line
  python3 layoutread.py LAYOUT --compare CMD   runs CMD, which prints the editor reader's values in the
                                               same form, and fails where one differs
"""

import json
import subprocess
import sys

HEADER_KEYS = ("preset", "prev", "next", "a", "b", "undo", "redo", "help", "settings")


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def window_radius(window):
    return window.get("radius", 13)


def knob_arc_r(knob):
    return knob.get("arc_r", knob["cap_d"] * 0.5 + 11)


def knob_angles(knob):
    return knob.get("angles", [-135, 135])


def knob_track_w(knob):
    return knob.get("track_w", 3.2)


def number(v):
    # four decimals: the editor keeps floats, this script doubles
    return "%.4f" % v


def line(key, *values):
    return " ".join([key] + [number(v) for v in values])


def values(L):
    """Every value of the layout that both the pipeline and the editor read, as text lines."""
    out = [line("design", *L["design"]), line("seam_y", L["seam_y"])]
    for name in HEADER_KEYS:
        element = L["header"][name]
        for key in ("box", "center", "state_box"):
            if key in element:
                out.append(line("header.%s.%s" % (name, key), *element[key]))
        if "r" in element:
            out.append(line("header.%s.r" % name, element["r"]))
    footer = L["footer"]
    for key in ("center", "state_box"):
        if key in footer["power"]:
            out.append(line("footer.power.%s" % key, *footer["power"][key]))
    for item in footer["items"]:
        for key in ("box", "state_box"):
            if key in item:
                out.append(line("footer.%s.%s" % (item["id"], key), *item[key]))
    for w in L["windows"]:
        out.append(line("window.%s.box" % w["id"], *w["box"]))
        out.append(line("window.%s.radius" % w["id"], window_radius(w)))
        for key in ("plot", "bar"):
            if key in w:
                out.append(line("window.%s.%s" % (w["id"], key), *w[key]))
        for channel in ("in", "out"):
            if channel in w and "bar" in w[channel]:
                out.append(line("window.%s.%s.bar" % (w["id"], channel), *w[channel]["bar"]))
        for readout in w.get("readouts", []):
            key = "window.%s.%s.left_baseline" % (w["id"], readout["id"])
            out.append(line(key, *readout["left_baseline"]))
    for k in L["knobs"]:
        prefix = "knob.%s." % k["id"]
        out.append(line(prefix + "center", *k["center"]))
        out.append(line(prefix + "label_center", *k["label_center"]))
        out.append(line(prefix + "cap_d", k["cap_d"]))
        out.append(line(prefix + "dish_d", k["dish_d"]))
        out.append(line(prefix + "arc_r", knob_arc_r(k)))
        out.append(line(prefix + "angles", *knob_angles(k)))
        out.append(line(prefix + "track_w", knob_track_w(k)))
    return out


def compare(mine, command):
    """Every value the pipeline reads must be the editor's: the editor's lines are looked up by name (it
    prints every value it reads, also those this document leaves to its defaults)."""
    output = subprocess.run(command, capture_output=True, text=True, check=True).stdout.splitlines()
    theirs = {l.split(" ")[0]: l for l in output if l}
    name = lambda l: l.split(" ")[0]
    differences = [(l, theirs.get(name(l), "(missing)")) for l in mine if theirs.get(name(l)) != l]
    for a, b in differences:
        print("pipeline: %s\neditor:   %s" % (a, b))
    print("%d values compared, %d differ" % (len(mine), len(differences)))
    return 0 if mine and not differences else 1


if __name__ == "__main__":
    lines = values(load(sys.argv[1]))
    if len(sys.argv) > 3 and sys.argv[2] == "--compare":
        sys.exit(compare(lines, sys.argv[3:]))
    print("\n".join(lines))
