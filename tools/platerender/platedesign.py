"""2D design of the porcelain front plate.

Reads assets/layout.json and turns every element it places into the maps the
3D scene and the finishing step need:

  height.npy      relief of the plate (design units), one sample per corner of
                  an output pixel: (2*H + 1) x (2*W + 1) for a W x H design
  maskA.png       print at 4 pixels per design unit: R ink, G gold, B glass
  maskB.png       R slot floors, G glaze pooling, B kiln specks
  emission.npy    linear RGB light the lit indicators add (output resolution)
  boxes.json      the state boxes in output pixels

Everything is drawn from signed distance functions and fonts, so the result
depends only on the layout, the font files and the fixed random seed.
"""

import json
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

import layoutread

PX = 2  # output pixels per design unit
MASK_PX = 4  # print mask pixels per design unit
SEED = 20261215

# the plate is printed in the editor's own face (the embedded fonts of assets/fonts)
FONT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "fonts")
MINUS = "\u2212"


def font(weight, size_units):
    name = "CoFoSans.ttf" if weight < 500 else "CoFoSans-Medium.ttf"
    return ImageFont.truetype(os.path.join(FONT_DIR, name), max(1, int(round(size_units * MASK_PX))))


def x_height(size_units):
    """Height of the lower-case x in design units, for centring lower-case labels on an anchor."""
    box = font(500, size_units).getbbox("x", anchor="ls")
    return -box[1] / MASK_PX


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / max(e1 - e0, 1e-6), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def quarter_round(d, fillet):
    """0 at the outline, rising with a rounded shoulder to 1 at `fillet` inside."""
    t = np.clip(-d / fillet, 0.0, 1.0)
    return np.sqrt(np.clip(1.0 - (1.0 - t) ** 2, 0.0, 1.0))


def sd_round_rect(x, y, rect, radius):
    x0, y0, x1, y1 = rect
    cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
    hx, hy = (x1 - x0) * 0.5 - radius, (y1 - y0) * 0.5 - radius
    qx = np.abs(x - cx) - hx
    qy = np.abs(y - cy) - hy
    outside = np.hypot(np.maximum(qx, 0.0), np.maximum(qy, 0.0))
    inside = np.minimum(np.maximum(qx, qy), 0.0)
    return outside + inside - radius


def sd_circle(x, y, c, r):
    return np.hypot(x - c[0], y - c[1]) - r


def box_blur_1d(a, radius, axis):
    if radius < 1:
        return a
    n = 2 * radius + 1
    pad = [(0, 0)] * a.ndim
    pad[axis] = (radius + 1, radius)
    c = np.cumsum(np.pad(a, pad, mode="edge"), axis=axis, dtype=np.float64)
    hi = np.take(c, np.arange(n, c.shape[axis]), axis=axis)
    lo = np.take(c, np.arange(0, c.shape[axis] - n), axis=axis)
    return ((hi - lo) / n).astype(np.float32)


def gaussian(a, sigma_px):
    """Three box passes per axis approximate a Gaussian of the given sigma."""
    r = max(0, int(round(math.sqrt(12.0 * sigma_px * sigma_px / 3.0 + 1.0) - 1.0) // 2))
    for _ in range(3):
        a = box_blur_1d(a, r, 0)
        a = box_blur_1d(a, r, 1)
    return a


def srgb_to_linear(c):
    c = np.asarray(c, dtype=np.float64)
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def hex_rgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i : i + 2], 16) / 255.0 for i in (0, 2, 4))


class Grid:
    """A raster over the design space with `scale` samples per unit.

    With corners=True the samples sit on pixel corners (the relief mesh),
    otherwise on pixel centres (print masks, emission)."""

    def __init__(self, design, scale, corners=False):
        self.scale = scale
        self.corners = corners
        self.w = int(round(design[0] * scale)) + (1 if corners else 0)
        self.h = int(round(design[1] * scale)) + (1 if corners else 0)

    def window(self, rect, grow=2.0):
        """Slices and coordinate arrays of the samples inside rect grown by `grow` units."""
        off = 0.0 if self.corners else 0.5
        x0 = max(0, int(math.floor((rect[0] - grow) * self.scale - off)))
        y0 = max(0, int(math.floor((rect[1] - grow) * self.scale - off)))
        x1 = min(self.w, int(math.ceil((rect[2] + grow) * self.scale - off)) + 1)
        y1 = min(self.h, int(math.ceil((rect[3] + grow) * self.scale - off)) + 1)
        xs = (np.arange(x0, x1, dtype=np.float32) + off) / self.scale
        ys = (np.arange(y0, y1, dtype=np.float32) + off) / self.scale
        X, Y = np.meshgrid(xs, ys)
        return (slice(y0, y1), slice(x0, x1)), X, Y


class Plate:
    def __init__(self, layout):
        self.L = layout
        self.design = layout["design"]
        self.hgrid = Grid(self.design, PX, corners=True)
        self.mgrid = Grid(self.design, MASK_PX)
        self.egrid = Grid(self.design, PX)
        self.height = np.zeros((self.hgrid.h, self.hgrid.w), np.float32)
        self.ink = np.zeros((self.mgrid.h, self.mgrid.w), np.float32)
        self.gold = np.zeros_like(self.ink)
        self.glass = np.zeros_like(self.ink)
        self.slot = np.zeros_like(self.ink)
        self.emission = np.zeros((self.egrid.h, self.egrid.w, 3), np.float32)
        # amber indicator light (linear RGB): reads against the mint glaze by hue, not by clipping to white
        self.glow_colour = np.array([1.0, 0.25, 0.03])

    # ---- relief ---------------------------------------------------------

    def recess(self, rect, radius, depth, rim, floor=None):
        """A pocket with a rounded rim; the floor level is -depth."""
        sl, X, Y = self.hgrid.window(rect)
        d = sd_round_rect(X, Y, rect, radius)
        h = -depth * smoothstep(0.0, rim, -d)
        self.height[sl] = np.where(d < 0, np.minimum(self.height[sl], h), self.height[sl])

    def raised(self, sd_fn, rect, base, height, fillet, gap=0.8, gap_depth=1.1, dome=0.0, dome_r=1.0, centre=None):
        """A separate porcelain piece seated in a hole: crevice ring, rounded shoulder, optional dome."""
        sl, X, Y = self.hgrid.window(rect, grow=gap + 2)
        d = sd_fn(X, Y)
        h = base + height * quarter_round(d, fillet)
        if dome != 0.0 and centre is not None:
            r = np.hypot(X - centre[0], Y - centre[1]) / dome_r
            h = h + dome * np.clip(1.0 - r * r, 0.0, 1.0)
        crevice = base - gap_depth * (1.0 - smoothstep(0.0, gap, d)) ** 0.7
        cur = self.height[sl]
        cur = np.where((d >= 0) & (d < gap + 0.6), np.minimum(cur, crevice), cur)
        cur = np.where(d < 0, h, cur)
        self.height[sl] = cur

    def knob(self, k):
        cx, cy = k["center"]
        rc = k["cap_d"] * 0.5
        rd = k["dish_d"] * 0.5
        big = k["cap_d"] >= 70
        depth = 5.0 if big else 4.2
        cap_h = 6.0 if big else 5.2
        rect = [cx - rd, cy - rd, cx + rd, cy + rd]
        sl, X, Y = self.hgrid.window(rect)
        r = np.hypot(X - cx, Y - cy)
        t = np.clip((r - rc) / (rd - rc), 0.0, 1.0)
        bowl = -depth * 0.5 * (1.0 + np.cos(math.pi * t))
        cur = self.height[sl]
        self.height[sl] = np.where(r < rd, np.minimum(cur, bowl), cur)
        fillet = 5.0 if big else 4.4
        inner = rc - fillet
        self.raised(lambda X, Y: sd_circle(X, Y, (cx, cy), rc), rect, -depth, depth + cap_h, fillet, gap=0.9, gap_depth=1.8,
                    dome=-0.8, dome_r=inner, centre=(cx, cy))

    def seam(self, y):
        w = self.hgrid
        ys = np.arange(w.h, dtype=np.float32) / w.scale
        t = np.clip(1.0 - np.abs(ys - y) / 2.2, 0.0, 1.0)
        groove = -1.6 * t * t * (3 - 2 * t)
        self.height += groove[:, None]

    def edge(self):
        w = self.hgrid
        xs = np.arange(w.w, dtype=np.float32) / w.scale
        ys = np.arange(w.h, dtype=np.float32) / w.scale
        X, Y = np.meshgrid(xs, ys)
        d = np.minimum(np.minimum(X, self.design[0] - X), np.minimum(Y, self.design[1] - Y))
        self.height -= 2.5 * (1.0 - quarter_round(-d, 4.0))

    # ---- print ----------------------------------------------------------

    def sdf_mask(self, target, sd_fn, rect, value=1.0, soft=None, op="max"):
        """Paints an anti-aliased shape (sd < 0) into a print mask."""
        sl, X, Y = self.mgrid.window(rect)
        d = sd_fn(X, Y)
        aa = soft if soft is not None else 0.5 / MASK_PX
        a = np.clip(0.5 - d / (2 * aa), 0.0, 1.0) * value
        if op == "max":
            target[sl] = np.maximum(target[sl], a)
        else:
            target[sl] = target[sl] * (1 - a) + a

    def draw_layer(self):
        return Image.new("L", (self.mgrid.w, self.mgrid.h), 0)

    def merge(self, target, layer_img, value=1.0):
        a = np.asarray(layer_img, dtype=np.float32) / 255.0 * value
        np.maximum(target, a, out=target)
        return a

    @staticmethod
    def P(x, y):
        return (x * MASK_PX, y * MASK_PX)

    def text(self, draw, xy, s, weight, size, anchor="ms"):
        draw.text(self.P(*xy), s, font=font(weight, size), fill=255, anchor=anchor)

    def line(self, draw, pts, width):
        draw.line([self.P(*p) for p in pts], fill=255, width=max(1, int(round(width * MASK_PX))), joint="curve")

    def arc(self, draw, c, r, a0, a1, width):
        """Arc in degrees with 0 pointing right, counter-clockwise on screen for increasing angle."""
        n = max(8, int(abs(a1 - a0) / 3))
        pts = []
        for i in range(n + 1):
            a = math.radians(a0 + (a1 - a0) * i / n)
            pts.append((c[0] + r * math.cos(a), c[1] - r * math.sin(a)))
        self.line(draw, pts, width)
        for p in (pts[0], pts[-1]):
            self.dot(draw, p, width * 0.5)

    def dot(self, draw, c, r):
        x, y = self.P(*c)
        rr = r * MASK_PX
        draw.ellipse([x - rr, y - rr, x + rr, y + rr], fill=255)

    def polygon(self, draw, pts):
        draw.polygon([self.P(*p) for p in pts], fill=255)

    # ---- emission -------------------------------------------------------

    def light(self, glyph_mask, box, glyph_gain=2.6, fill=None, fill_gain=0.0):
        """Adds the light of a lit indicator: the glyph shines, the piece glows faintly.

        The light is built at print resolution, reduced to output pixels and kept
        strictly inside the state box."""
        g = glyph_mask.reshape(self.egrid.h, 2, self.egrid.w, 2).mean(axis=(1, 3))
        amount = g * glyph_gain
        if fill is not None:
            f = fill.reshape(self.egrid.h, 2, self.egrid.w, 2).mean(axis=(1, 3))
            amount = amount + f * fill_gain
        x0, y0, x1, y1 = [int(round(v * PX)) for v in box]
        inside = np.zeros_like(amount)
        inside[y0:y1, x0:x1] = 1.0
        amount *= inside
        self.emission += amount[:, :, None] * self.glow_colour[None, None, :].astype(np.float32)


def build(layout_path, out_dir):
    L = layoutread.load(layout_path)
    p = Plate(L)
    H = L["header"]
    F = L["footer"]
    W = {w["id"]: w for w in L["windows"]}
    ink_img = p.draw_layer()
    ink = ImageDraw.Draw(ink_img)
    gold_img = p.draw_layer()
    gold = ImageDraw.Draw(gold_img)
    faint_img = p.draw_layer()  # printed at reduced strength (grids, tracks)
    faint = ImageDraw.Draw(faint_img)
    mid_img = p.draw_layer()  # secondary print (scale numbers, captions)
    mid = ImageDraw.Draw(mid_img)

    # ---- panel edge and the seam above the footer ----
    p.edge()
    p.seam(L["seam_y"])

    # ---- header: brand mark and product name ----
    bc = (38.0, 31.0)
    p.sdf_mask(p.gold, lambda X, Y: np.abs(sd_circle(X, Y, bc, 10.0)) - 0.8, [26, 19, 50, 43])
    p.sdf_mask(p.gold, lambda X, Y: sd_circle(X, Y, bc, 6.8), [26, 19, 50, 43])
    p.raised(lambda X, Y: sd_circle(X, Y, bc, 11.4), [25, 18, 51, 44], 0.0, 1.2, 2.0, gap=0.0, gap_depth=0.0,
             dome=0.5, dome_r=9.0, centre=bc)
    mono = p.draw_layer()
    md = ImageDraw.Draw(mono)
    p.text(md, (bc[0] + 0.1, bc[1] + 3.6), "qv", 600, 10.5)
    a = np.asarray(mono, dtype=np.float32) / 255.0
    p.gold *= 1.0 - a  # the monogram is cut out of the gold disc and shows the porcelain
    p.text(ink, (56, 37), "qv", 600, 17, anchor="ls")
    qv_w = font(600, 17).getlength("qv") / MASK_PX
    p.text(mid, (56 + qv_w + 0.6, 37), "compressor", 400, 17, anchor="ls")

    # ---- header: preset field with its arrow keys ----
    pr = H["preset"]["box"]
    p.recess(pr, (pr[3] - pr[1]) * 0.5, 2.6, 2.4)
    p.sdf_mask(p.glass, lambda X, Y: sd_round_rect(X, Y, pr, (pr[3] - pr[1]) * 0.5) + 2.2, pr)
    for key, direction in (("prev", -1), ("next", 1)):
        c = H[key]["center"]
        r = H[key]["r"]
        p.raised(lambda X, Y, c=c, r=r: sd_circle(X, Y, c, r), [c[0] - r, c[1] - r, c[0] + r, c[1] + r], -2.6, 4.4, 3.0,
                 dome=0.5, dome_r=r - 3, centre=c)
        s = 3.2
        pts = [(c[0] - direction * s * 0.55, c[1] - s), (c[0] + direction * s * 0.55, c[1]), (c[0] - direction * s * 0.55, c[1] + s)]
        p.line(ink, pts, 1.5)

    # ---- header: a/b, undo/redo, help, settings keys ----
    glyphs = {}

    def key(name, c, r, height=3.2):
        p.raised(lambda X, Y: sd_circle(X, Y, c, r), [c[0] - r, c[1] - r, c[0] + r, c[1] + r], 0.0, height, 3.0,
                 dome=0.6, dome_r=r - 3, centre=c)

    def glyph_layer(name):
        img = p.draw_layer()
        glyphs[name] = img
        return ImageDraw.Draw(img)

    for name in ("a", "b"):
        c = H[name]["center"]
        key(name, c, H[name]["r"])
        g = glyph_layer(name)
        p.text(g, (c[0], c[1] + x_height(12.5) * 0.5), name, 500, 12.5)

    for name, sign in (("undo", 1), ("redo", -1)):
        c = H[name]["center"]
        key(name, c, 11.0)
        g = glyph_layer(name)
        # a hooked arrow: an open arc over the top whose left (undo) or right (redo) end carries the head
        r = 4.2
        ac = (c[0] + 1.0 * sign, c[1] + 1.2)
        if sign > 0:
            p.arc(g, ac, r, -70, 175, 1.45)
            tip = (ac[0] - r, ac[1] + 0.3)
            p.polygon(g, [(tip[0] - 3.0, tip[1] - 0.6), (tip[0] + 3.0, tip[1] - 0.6), (tip[0], tip[1] + 3.2)])
        else:
            p.arc(g, ac, r, 5, 250, 1.45)
            tip = (ac[0] + r, ac[1] + 0.3)
            p.polygon(g, [(tip[0] - 3.0, tip[1] - 0.6), (tip[0] + 3.0, tip[1] - 0.6), (tip[0], tip[1] + 3.2)])

    c = H["help"]["center"]
    key("help", c, H["help"]["r"])
    g = glyph_layer("help")
    p.text(g, (c[0] + 0.2, c[1] + 4.6), "?", 500, 13.5)

    c = H["settings"]["center"]
    key("settings", c, H["settings"]["r"])
    for i, (dx, pos) in enumerate(((-3.6, 0.28), (0.0, 0.72), (3.6, 0.5))):
        x = c[0] + dx
        top, bot = c[1] - 5.2, c[1] + 5.2
        p.line(ink, [(x, top), (x, bot)], 0.9)
        ky = top + (bot - top) * pos
        p.polygon(ink, [(x - 1.5, ky - 1.1), (x + 1.5, ky - 1.1), (x + 1.5, ky + 1.1), (x - 1.5, ky + 1.1)])

    # ---- windows: glass, grid, scales ----
    for w in L["windows"]:
        box = w["box"]
        rad = layoutread.window_radius(w)
        p.recess(box, rad, 3.2, 3.0)
        p.sdf_mask(p.glass, lambda X, Y, box=box, rad=rad: sd_round_rect(X, Y, box, rad) + 2.8, box)
        p.sdf_mask(p.gold, lambda X, Y, box=box, rad=rad: np.abs(sd_round_rect(X, Y, box, rad) - 0.45) - 0.42, box)

    def fmt_db(v):
        v = int(round(v))
        return (MINUS + str(-v)) if v < 0 else str(v)

    cw = W["curve"]
    x0, y0, x1, y1 = cw["plot"]
    xr = cw.get("x_range_db", [-60, 0])
    yr = cw.get("y_range_db", [-60, 0])
    steps = [-60, -48, -36, -24, -12, 0]
    for v in steps:
        x = x0 + (x1 - x0) * (v - xr[0]) / (xr[1] - xr[0])
        y = y1 - (y1 - y0) * (v - yr[0]) / (yr[1] - yr[0])
        p.line(faint, [(x, y0), (x, y1)], 0.55)
        p.line(faint, [(x0, y), (x1, y)], 0.55)
        p.text(mid, (x0 - 5, y + 2.8), fmt_db(v), 500, 8.0, anchor="rs")
        p.text(mid, (x, y1 + 13), fmt_db(v), 500, 8.0, anchor="ms")
    # the unity line, dotted
    n = 48
    for i in range(n):
        if i % 2 == 0:
            t0, t1 = i / n, (i + 1) / n
            p.line(faint, [(x0 + (x1 - x0) * t0, y1 - (y1 - y0) * t0), (x0 + (x1 - x0) * t1, y1 - (y1 - y0) * t1)], 0.5)

    gw = W["gr"]
    x0, y0, x1, y1 = gw["plot"]
    top_db, bot_db = gw.get("y_range_db", [0, -24])
    for v in (0, -6, -12, -18, -24):
        y = y0 + (y1 - y0) * (v - top_db) / (bot_db - top_db)
        p.line(faint, [(x0, y), (x1, y)], 0.55)
        p.text(mid, (x0 - 5, y + 2.8), fmt_db(v), 500, 8.0, anchor="rs")
    for i in range(1, 4):
        x = x0 + (x1 - x0) * i / 4
        dash = 3.0
        yy = y0
        while yy < y1:
            p.line(faint, [(x, yy), (x, min(y1, yy + dash))], 0.45)
            yy += dash * 2
    bar = gw["bar"]
    p.recess(bar, gw.get("bar_radius", 4), 1.6, 1.6)
    p.sdf_mask(p.slot, lambda X, Y: sd_round_rect(X, Y, bar, gw.get("bar_radius", 4)), bar)
    rd = gw["readouts"][0]
    lb = rd["left_baseline"]
    p.text(ink, (lb[0] - 5.5, lb[1]), "max", 500, 9.5, anchor="rs")
    p.text(mid, (x0, lb[1]), "gain reduction", 400, 9.0, anchor="ls")

    mw = W["meters"]
    lo, hi = mw.get("db_range", [-60, 0])
    for ch in ("in", "out"):
        b = mw[ch]["bar"]
        rr = mw[ch].get("radius", 5)
        p.recess(b, rr, 1.8, 1.8)
        p.sdf_mask(p.slot, lambda X, Y, b=b, rr=rr: sd_round_rect(X, Y, b, rr), b)
        p.text(ink, ((b[0] + b[2]) * 0.5, 292), ch, 500, 9.5, anchor="ms")
    bi, bo = mw["in"]["bar"], mw["out"]["bar"]
    mx = (bi[2] + bo[0]) * 0.5
    for v in mw.get("scale_db", [0, -12, -24, -36, -48]):
        y = bi[3] - (bi[3] - bi[1]) * (v - lo) / (hi - lo)
        p.text(mid, (mx, y + 2.8), fmt_db(v), 500, 7.8, anchor="ms")
        p.line(faint, [(bi[2] + 2.0, y), (bi[2] + 4.5, y)], 0.6)
        p.line(faint, [(bo[0] - 4.5, y), (bo[0] - 2.0, y)], 0.6)

    # ---- knobs ----
    labels = {"threshold": "threshold", "ratio": "ratio", "makeup": "makeup", "attack": "attack", "release": "release",
              "scHpf": "sc filter"}
    for k in L["knobs"]:
        p.knob(k)
        cx, cy = k["center"]
        rc = k["cap_d"] * 0.5
        # gilded line where the cap's shoulder meets its top
        p.sdf_mask(p.gold, lambda X, Y, cx=cx, cy=cy, rc=rc: np.abs(sd_circle(X, Y, (cx, cy), rc - 2.2)) - 0.45,
                   [cx - rc, cy - rc, cx + rc, cy + rc])
        ar = layoutread.knob_arc_r(k)
        a0, a1 = layoutread.knob_angles(k)
        # angles are clockwise from straight up; the arc helper counts counter-clockwise from the right
        p.arc(faint, (cx, cy), ar, 90 - a0, 90 - a1, layoutread.knob_track_w(k) * 0.55)
        for ang in (a0, a1):
            t = math.radians(ang)
            p.dot(mid, (cx + (ar) * math.sin(t), cy - (ar) * math.cos(t)), 1.25)
        lc = k["label_center"]
        p.text(ink, (lc[0], lc[1] + x_height(12.5) * 0.5), labels.get(k["id"], k["id"]), 500, 12.5, anchor="ms")

    # ---- footer ----
    pw = F["power"]
    c = pw["center"]
    r = pw.get("r", 15)
    key("power", c, r, height=2.6)
    g = glyph_layer("power")
    pc = (c[0], c[1] + 0.6)
    p.arc(g, pc, 6.0, 125, 415, 1.6)
    p.line(g, [(pc[0], pc[1] - 8.2), (pc[0], pc[1] - 1.6)], 1.6)
    # the editor paints "qvtone  ·  v<version>" at (70, 588.2) itself, so the photograph stays valid across versions

    auto_item = next(i for i in F["items"] if i.get("id") == "autoMakeup")
    ab = auto_item["box"]
    arad = auto_item.get("radius", 13)
    p.raised(lambda X, Y: sd_round_rect(X, Y, ab, arad), ab, 0.0, 3.2, 3.0)
    g = glyph_layer("autoMakeup")
    acx = (ab[0] + ab[2]) * 0.5 + 5
    p.text(g, (acx, (ab[1] + ab[3]) * 0.5 + x_height(11.5) * 0.5), auto_item.get("text", "auto"), 500, 11.5)
    p.dot(g, (ab[0] + 14.5, (ab[1] + ab[3]) * 0.5), 2.3)

    mix_item = next(i for i in F["items"] if i.get("id") == "mix")
    mb = mix_item["box"]
    mrad = mix_item.get("radius", 13)
    p.recess(mb, mrad, 2.4, 2.4)
    p.sdf_mask(p.glass, lambda X, Y: sd_round_rect(X, Y, mb, mrad) + 2.2, mb)
    p.text(ink, (mb[0] - 8, mix_item.get("text_center", [0, 588.5])[1]), mix_item.get("word", "mix"), 500, 11.5, anchor="rs")

    # ---- merge print layers ----
    p.merge(p.ink, ink_img, 1.0)
    p.merge(p.ink, mid_img, 0.8)
    p.merge(p.ink, faint_img, 0.3)
    for name, img in glyphs.items():
        p.merge(p.ink, img, 1.0)

    # ---- lit indicators ----
    keyfill = {}
    for name in ("a", "b", "help"):
        c = H[name]["center"]
        r = H[name]["r"]
        keyfill[name] = (c, r - 0.5)
    keyfill["undo"] = (H["undo"]["center"], 10.5)
    keyfill["redo"] = (H["redo"]["center"], 10.5)
    keyfill["power"] = (F["power"]["center"], F["power"].get("r", 15) - 0.5)
    boxes = {}
    for name in ("a", "b", "undo", "redo", "help"):
        if "state_box" in H[name]:
            boxes[name] = H[name]["state_box"]
    if "state_box" in F["power"]:
        boxes["power"] = F["power"]["state_box"]
    for item in F["items"]:
        if "state_box" in item:
            boxes[item["id"]] = item["state_box"]
    for name, box in boxes.items():
        gm = np.asarray(glyphs[name], dtype=np.float32) / 255.0
        fill = np.zeros_like(gm)
        if name in keyfill:
            c, r = keyfill[name]
            sl, X, Y = p.mgrid.window([c[0] - r, c[1] - r, c[0] + r, c[1] + r])
            rr = np.hypot(X - c[0], Y - c[1]) / r
            fill[sl] = np.clip(1.0 - rr, 0, 1) ** 0.8 * (rr < 1)
        else:
            sl, X, Y = p.mgrid.window(ab)
            d = sd_round_rect(X, Y, ab, arad)
            fill[sl] = smoothstep(0.0, 6.0, -d) * 0.8
        p.light(gm, box, glyph_gain=0.8, fill=fill, fill_gain=0.07)

    # ---- surface character ----
    rng = np.random.default_rng(SEED)
    hb = gaussian(p.height, 3.0 * PX)
    pool = np.clip((hb - p.height) * 0.9, 0.0, 1.0)
    specks = np.zeros_like(p.height)
    n = 260
    xs = rng.uniform(0, p.hgrid.w, n).astype(int)
    ys = rng.uniform(0, p.hgrid.h, n).astype(int)
    vals = rng.uniform(0.25, 1.0, n) ** 2
    specks[np.clip(ys, 0, p.hgrid.h - 1), np.clip(xs, 0, p.hgrid.w - 1)] = vals
    specks = np.clip(gaussian(specks, 0.8) * 9.0, 0, 1)

    os.makedirs(out_dir, exist_ok=True)
    np.save(os.path.join(out_dir, "height.npy"), p.height.astype(np.float32))
    to8 = lambda a: (np.clip(a, 0, 1) * 255 + 0.5).astype(np.uint8)
    Image.fromarray(np.dstack([to8(p.ink), to8(p.gold), to8(p.glass)]), "RGB").save(os.path.join(out_dir, "maskA.png"))
    slot_hr = p.slot
    pool_hr = np.asarray(Image.fromarray(to8(pool)).resize((p.mgrid.w, p.mgrid.h), Image.BILINEAR))
    speck_hr = np.asarray(Image.fromarray(to8(specks)).resize((p.mgrid.w, p.mgrid.h), Image.BILINEAR))
    Image.fromarray(np.dstack([to8(slot_hr), pool_hr, speck_hr]), "RGB").save(os.path.join(out_dir, "maskB.png"))
    np.save(os.path.join(out_dir, "emission.npy"), p.emission.astype(np.float32))
    with open(os.path.join(out_dir, "boxes.json"), "w") as f:
        json.dump({k: [int(round(v * PX)) for v in b] for k, b in boxes.items()}, f, indent=1)
    print("maps written to", out_dir, "height range", float(p.height.min()), float(p.height.max()))


if __name__ == "__main__":
    build(sys.argv[1], sys.argv[2])
