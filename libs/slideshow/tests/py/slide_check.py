"""Checks a composed slide (8-bit RGBA PNG) with numpy. Usage: slide_check.py MODE PNG ARGS...
Prints what it measured; exits non-zero with the reason when the slide is wrong.

  bbox   PNG br bg bb x0 y0 x1 y1           pixels unlike the backdrop span exactly the box
  ring   PNG sr sg sb s fx0 fy0 fx1 fy1 px0 py0 px1 py1
                                            frame minus photo is the stroke colour, s wide
                                            where the slide leaves room; nothing outside is
  wash   PNG angle opacity wr wg wb br bg bb [fx0 fy0 fx1 fy1]
                                            pixels (outside the frame) follow the wash within 1
  shadow PNG cx cy                          the darkest pixels centre on (cx, cy)
  halves PNG axis at ar ag ab cr cg cb      along column (axis y) or row (axis x) `at`, colour
                                            a and colour c split the line evenly
"""
import sys

import numpy as np
from PIL import Image


def fail(why):
    sys.exit(why)


mode, path = sys.argv[1], sys.argv[2]
args = [float(v) for v in sys.argv[3:]] if sys.argv[1] != "halves" else []
img = np.asarray(Image.open(path).convert("RGBA")).astype(np.int32)
rgb = img[:, :, :3]
h, w = rgb.shape[:2]
if not (img[:, :, 3] == 255).all():
    fail("the slide is not opaque")

if mode == "bbox":
    back = np.array(args[0:3], dtype=np.int32)
    x0, y0, x1, y1 = (int(v) for v in args[3:7])
    other = (rgb != back).any(axis=2)
    ys, xs = np.nonzero(other)
    if len(xs) == 0:
        fail("nothing but the backdrop")
    got = (xs.min(), ys.min(), xs.max() + 1, ys.max() + 1)
    print("bbox", *got)
    if got != (x0, y0, x1, y1):
        fail("photo box %r, expected %r" % (got, (x0, y0, x1, y1)))
elif mode == "ring":
    stroke = np.array(args[0:3], dtype=np.int32)
    s = int(args[3])
    fx0, fy0, fx1, fy1, px0, py0, px1, py1 = (int(v) for v in args[4:12])
    ring = np.zeros((h, w), bool)
    ring[fy0:fy1, fx0:fx1] = True
    ring[py0:py1, px0:px1] = False
    is_stroke = (rgb == stroke).all(axis=2)
    if not is_stroke[ring].all():
        fail("%d ring pixels are not the stroke colour" % int((~is_stroke[ring]).sum()))
    outside = np.ones((h, w), bool)
    outside[fy0:fy1, fx0:fx1] = False
    if is_stroke[outside].any():
        fail("%d pixels outside the frame have the stroke colour" % int(is_stroke[outside].sum()))
    cy, cx = (py0 + py1) // 2, (px0 + px1) // 2
    widths = (
        int(is_stroke[cy, :px0].sum()),
        int(is_stroke[:py0, cx].sum()),
        int(is_stroke[cy, px1:].sum()),
        int(is_stroke[py1:, cx].sum()),
    )
    room = (px0, py0, w - px1, h - py1)
    print("ring", *widths)
    for got, space in zip(widths, room):
        if got != min(s, space):
            fail("ring widths %r, expected %d where the slide leaves room %r" % (widths, s, room))
elif mode == "wash":
    angle, opacity = args[0], args[1]
    wash = np.array(args[2:5], dtype=np.float32)
    back = np.array(args[5:8], dtype=np.float32)
    a = np.radians(angle)
    dx, dy = np.cos(a), -np.sin(a)
    half = max(w / 2 * abs(np.cos(a)) + h / 2 * abs(np.sin(a)), 1e-9)
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    t = ((xs + 0.5 - w / 2) * dx + (ys + 0.5 - h / 2) * dy) / half
    m = np.clip((t + 1) * 0.5, 0, 1)
    v = (np.float32(opacity) * m.astype(np.float32))[:, :, None]
    expected = np.clip(np.round(v * (wash - back) + back), 0, 255).astype(np.int32)
    keep = np.ones((h, w), bool)
    if len(args) >= 12:
        fx0, fy0, fx1, fy1 = (int(v) for v in args[8:12])
        keep[fy0:fy1, fx0:fx1] = False
    diff = np.abs(rgb - expected).max(axis=2)
    if not keep.any():
        print("wash hidden by the frame")
        sys.exit(0)
    edges = [diff[0][keep[0]], diff[-1][keep[-1]], diff[:, 0][keep[:, 0]], diff[:, -1][keep[:, -1]]]
    print("wash edge rows", *(int(e.max()) if e.size else 0 for e in edges), "all", int(diff[keep].max()))
    if diff[keep].max() > 1:
        y, x = np.unravel_index(np.argmax(np.where(keep, diff, 0)), diff.shape)
        fail("wash off by %d at (%d, %d): %r, expected %r" % (diff[y, x], x, y, rgb[y, x], expected[y, x]))
elif mode == "shadow":
    cx, cy = args[0], args[1]
    level = rgb.sum(axis=2)
    ys, xs = np.nonzero(level <= level.min() + 3)
    got = (xs.mean() + 0.5, ys.mean() + 0.5)
    print("shadow centre %.2f %.2f" % got)
    if abs(got[0] - cx) > 1 or abs(got[1] - cy) > 1:
        fail("darkest point at (%.2f, %.2f), expected (%.2f, %.2f)" % (got + (cx, cy)))
elif mode == "halves":
    axis, at = sys.argv[3], int(sys.argv[4])
    ca = np.array([float(v) for v in sys.argv[5:8]], dtype=np.int32)
    cc = np.array([float(v) for v in sys.argv[8:11]], dtype=np.int32)
    line = rgb[:, at] if axis == "y" else rgb[at, :]
    na = int((line == ca).all(axis=1).sum())
    nc = int((line == cc).all(axis=1).sum())
    print("halves", na, nc)
    if na + nc != len(line) or abs(na - nc) > 1:
        fail("the line splits %d / %d of %d pixels" % (na, nc, len(line)))
else:
    fail("unknown mode " + mode)
