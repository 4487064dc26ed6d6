"""Develops the linear render into the two plate photographs.

  python3 finish.py RENDER.npy MAPS_DIR OUT_DIR [--quality Q] [--preview]

plate0 is the developed render. plate1 is the same linear image plus the light
of the lit indicators (MAPS_DIR/emission.npy, zero outside the state boxes),
with a soft bloom that is also cut to the boxes, developed with the very same
curve. Outside the boxes the two images are therefore bit-identical before
encoding; the boxes lie on the 8-pixel grid of the JPEG blocks and the chroma
is not subsampled, so they stay identical after encoding as well.
"""

import argparse
import json
import os

import numpy as np
from PIL import Image

GRAIN_SEED = 4177


def blur(a, sigma):
    """Separable Gaussian over the first two axes."""
    r = max(1, int(3 * sigma))
    k = np.exp(-0.5 * (np.arange(-r, r + 1) / sigma) ** 2)
    k /= k.sum()
    out = a
    for axis in (0, 1):
        pad = [(0, 0)] * out.ndim
        pad[axis] = (r, r)
        p = np.pad(out, pad, mode="edge")
        acc = np.zeros_like(out)
        for i, w in enumerate(k):
            sl = [slice(None)] * out.ndim
            sl[axis] = slice(i, i + out.shape[axis])
            acc += w * p[tuple(sl)]
        out = acc
    return out


def develop(lin, exposure, grain):
    """Exposure, a gentle highlight shoulder, vignetting, sRGB encoding and film grain."""
    x = lin * exposure
    knee = 0.82
    over = np.maximum(x - knee, 0.0)
    x = np.where(x > knee, knee + (1.0 - knee) * (1.0 - np.exp(-over / (1.0 - knee))), x)
    h, w = x.shape[:2]
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    rr = ((xx - w * 0.46) / (w * 0.62)) ** 2 + ((yy - h * 0.45) / (h * 0.66)) ** 2
    x = x * (1.0 - 0.055 * np.clip(rr, 0.0, 1.6))[:, :, None]
    x = np.clip(x, 0.0, 1.0)
    s = np.where(x <= 0.0031308, 12.92 * x, 1.055 * np.power(x, 1.0 / 2.4) - 0.055)
    s = s + grain
    return np.clip(np.round(s * 255.0), 0, 255).astype(np.uint8)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("render")
    ap.add_argument("maps")
    ap.add_argument("out")
    ap.add_argument("--quality", type=int, default=96)
    ap.add_argument("--exposure", type=float, default=1.35)
    ap.add_argument("--preview", action="store_true", help="write PNG previews at the render's size only")
    ap.add_argument("--png", default=None, help="also keep lossless PNGs of both plates in this folder")
    ap.add_argument("--crop", type=int, nargs=2, default=None, help="pixel offset of a cropped full-size render")
    a = ap.parse_args()

    lin = np.load(a.render).astype(np.float32)
    h, w = lin.shape[:2]
    rng = np.random.default_rng(GRAIN_SEED)
    grain = blur(rng.normal(0.0, 1.0, (h, w, 1)).astype(np.float32), 0.6) * 0.006
    grain = np.repeat(grain, 3, axis=2) * np.array([1.0, 0.92, 1.05], np.float32)

    emission = np.load(os.path.join(a.maps, "emission.npy"))
    with open(os.path.join(a.maps, "boxes.json")) as f:
        boxes = json.load(f)
    if a.crop is not None:
        x0, y0 = a.crop
        emission = emission[y0 : y0 + h, x0 : x0 + w]
        boxes = {k: [b[0] - x0, b[1] - y0, b[2] - x0, b[3] - y0] for k, b in boxes.items()}
    elif emission.shape[:2] != (h, w):
        scale = w / emission.shape[1]
        emission = np.stack(
            [np.asarray(Image.fromarray(emission[:, :, c]).resize((w, h), Image.BOX)) for c in range(3)], axis=2)
        boxes = {k: [int(round(v * scale)) for v in b] for k, b in boxes.items()}

    # 1 well inside every state box, easing to 0 over the last few pixels before its edge, so
    # that the light of a lit box meets the resting plate without a step
    inside = np.zeros((h, w, 1), np.float32)
    ease = max(1.0, 4.0 * w / 1602.0)
    for b in boxes.values():
        x0, y0, x1, y1 = (max(v, 0) for v in b)
        if x1 <= x0 or y1 <= y0:
            continue
        xs = np.arange(x0, x1, dtype=np.float32) + 0.5
        ys = np.arange(y0, y1, dtype=np.float32) + 0.5
        dx = np.minimum(xs - x0, x1 - xs)[None, :]
        dy = np.minimum(ys - y0, y1 - ys)[:, None]
        t = np.clip(np.minimum(dx, dy) / ease, 0.0, 1.0)
        inside[y0:y1, x0:x1, 0] = np.maximum(inside[y0:y1, x0:x1, 0], t * t * (3.0 - 2.0 * t))
    glow = blur(emission, 1.6 * w / 1602.0) * 0.35 + blur(emission, 5.0 * w / 1602.0) * 0.3
    lit = lin + (emission + glow) * inside

    plate0 = develop(lin, a.exposure, grain)
    plate1 = develop(lit, a.exposure, grain)
    outside = np.ones((h, w), bool)
    for b in boxes.values():
        outside[max(b[1], 0) : max(b[3], 0), max(b[0], 0) : max(b[2], 0)] = False
    assert np.array_equal(plate0[outside], plate1[outside])

    os.makedirs(a.out, exist_ok=True)
    if a.preview:
        Image.fromarray(plate0).save(os.path.join(a.out, "preview0.png"))
        Image.fromarray(plate1).save(os.path.join(a.out, "preview1.png"))
        return
    for name, img in (("plate0.jpg", plate0), ("plate1.jpg", plate1)):
        Image.fromarray(img).save(os.path.join(a.out, name), "JPEG", quality=a.quality, subsampling=0,
                                  optimize=True, progressive=False)
        print(name, os.path.getsize(os.path.join(a.out, name)), "bytes")
    if a.png:
        os.makedirs(a.png, exist_ok=True)
        Image.fromarray(plate0).save(os.path.join(a.png, "plate0.png"))
        Image.fromarray(plate1).save(os.path.join(a.png, "plate1.png"))


if __name__ == "__main__":
    main()
