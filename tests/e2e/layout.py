"""Where the editor's controls are, in base pixels of the 640 x 496 editor canvas.

The porcelain front panel puts its controls where the plate photograph shows them, as the
layout description says (design pixels of 801 x 621, converted with 640/801 and 496/621); the
preset panel and the bars' heights are the editor shell's own. Click positions are computed from
these and the window's geometry, never hard-coded in screen pixels.
"""

import json

BASE = (640, 496)
HEADER_HEIGHT = 56
FOOTER_HEIGHT = 44

# The preset panel of the shell: (175, 62, 290, 260) on the canvas, its list rows 24 high.
PANEL = (175, 62, 290, 260)
PANEL_LIST = (PANEL[0] + 10, PANEL[1] + 10, 270, 204)
PANEL_ROW_HEIGHT = 24
PANEL_NAME_FIELD = (PANEL[0] + 10, PANEL[1] + 220, 138, 30)
PANEL_SAVE = (PANEL[0] + 154, PANEL[1] + 220, 60, 30)
PANEL_DELETE = (PANEL[0] + 220, PANEL[1] + 220, 60, 30)


def centre(rect):
    return (rect[0] + rect[2] / 2.0, rect[1] + rect[3] / 2.0)


class Layout:
    """Positions of the porcelain front panel's controls."""

    def __init__(self, layout_json):
        with open(layout_json, encoding="utf-8") as f:
            self.data = json.load(f)
        dw, dh = self.data["design"]
        self.sx, self.sy = BASE[0] / dw, BASE[1] / dh

    # design pixels -> base pixels
    def to_base(self, x, y):
        return (x * self.sx, y * self.sy)

    def design_rect(self, r):
        """[x0, y0, x1, y1] in design pixels -> (x, y, w, h) in base pixels."""
        x0, y0 = self.to_base(r[0], r[1])
        x1, y1 = self.to_base(r[2], r[3])
        return (x0, y0, x1 - x0, y1 - y0)

    # ---- header bar -----------------------------------------------------------------------
    def header(self, name):
        """Centre of a header control: prev, next, preset, a, b, undo, redo, help, settings."""
        item = self.data["header"][name]
        return centre(self.design_rect(item.get("hit") or item["box"]))

    # ---- bottom bar -----------------------------------------------------------------------
    def power(self):
        return self.to_base(*self.data["footer"]["power"]["center"])

    def footer_item(self, item_id):
        for item in self.data["footer"]["items"]:
            if item["id"] == item_id:
                return centre(self.design_rect(item.get("hit") or item["box"]))
        raise KeyError(item_id)

    # ---- knobs ----------------------------------------------------------------------------
    def knob_ids(self):
        return [k["id"] for k in self.data["knobs"]]

    def knob(self, knob_id):
        """(centre, value-text centre) of a knob, base pixels."""
        for k in self.data["knobs"]:
            if k["id"] == knob_id:
                c = self.to_base(*k["center"])
                v = self.to_base(k["value_center"][0], k["value_center"][1] - 4.5)
                return c, v
        raise KeyError(knob_id)

    def knob_hit_radius(self, knob_id):
        for k in self.data["knobs"]:
            if k["id"] == knob_id:
                return k["hit_r"] * (self.sx + self.sy) / 2.0
        raise KeyError(knob_id)

    # ---- windows and plain plate areas ----------------------------------------------------
    def window_box(self, window_id):
        for w in self.data["windows"]:
            if w["id"] == window_id:
                return self.design_rect(w["box"])
        raise KeyError(window_id)

    def window_plot(self, window_id):
        for w in self.data["windows"]:
            if w["id"] == window_id:
                return self.design_rect(w.get("plot") or w["box"])
        raise KeyError(window_id)

    def live_areas(self):
        """Everything that is not plain plate: knobs with their value texts, windows, the header
        controls and preset text, the footer's byline and items and state boxes, in base pixels
        (x, y, w, h)."""
        areas = []
        for k in self.data["knobs"]:
            r = k["hit_r"]
            cx, cy = k["center"]
            areas.append(self.design_rect([cx - r, cy - r, cx + r, cy + r]))
            vx, vy = k["value_center"]
            areas.append(self.design_rect([vx - r, vy - 16, vx + r, vy + 7]))
            lx, ly = k["label_center"]
            areas.append(self.design_rect([lx - r, ly - 12, lx + r, ly + 12]))
        for w in self.data["windows"]:
            areas.append(self.design_rect(w["box"]))
        for item in self.data["header"].values():
            for key in ("box", "hit", "state_box"):
                if key in item:
                    areas.append(self.design_rect(item[key]))
        power = self.data["footer"]["power"]
        for key in ("hit", "state_box"):
            areas.append(self.design_rect(power[key]))
        byline = self.data["footer"].get("byline")
        if byline:
            areas.append(self.design_rect(byline["box"]))
        for item in self.data["footer"]["items"]:
            for key in ("box", "hit", "state_box"):
                if key in item:
                    areas.append(self.design_rect(item[key]))
        return areas


def centre_square(point, radius):
    return (point[0] - radius, point[1] - radius, 2 * radius, 2 * radius)
