"""numpy reference for the camera colour model, in 32-bit floats.

Input file (one item per line, numbers separated by blanks):
  gains (3), exposure, matrix (9, row-major, already 32-bit)
  profile: 0, or 1 then to_profile (9), from_profile (9), map entry (3: hue shift, sat, val
           scale, or none), look-table entry (3, or none)
  look: 0, or 1 then to_table (9), from_table (9), table entry (3)
  then one pixel per line (3 values, "nan" allowed)
The tables hold one entry everywhere (a constant table), so the lookup is that entry.
Output: one line per pixel, three values.
"""
import sys

import numpy as np

f32 = np.float32


def wrap(h, period):
    h, period = f32(h), f32(period)
    if f32(0) <= h < period:
        return h
    if -period < h < f32(0):
        return f32(h + period)
    if period <= h < f32(2) * period:
        return f32(h - period)
    r = f32(np.fmod(h, period))
    if r < 0:
        r = f32(r + period)
    return r


def index_of(x, top):
    if not x > 0:
        return 0
    if not x < top:
        return top
    return min(int(x), top)


def mat(m, v):
    m = [f32(x) for x in m]
    return [f32(f32(f32(m[3 * i] * v[0]) + f32(m[3 * i + 1] * v[1])) + f32(m[3 * i + 2] * v[2])) for i in range(3)]


def hsv_apply(entry, rgb):
    r, g, b = rgb
    top = f32(np.fmax(r, np.fmax(g, b)))
    low = f32(np.fmin(r, np.fmin(g, b)))
    if not (np.isfinite(top) and top > 0):
        return rgb
    d = f32(top - low)
    h = f32(0)
    if d > 0:
        if top == r:
            h = wrap(f32((g - b) / d), 6)
        elif top == g:
            h = f32(f32((b - r) / d) + f32(2))
        else:
            h = f32(f32((r - g) / d) + f32(4))
    hue, sat = f32(h * f32(60)), f32(d / top)
    k0, k1, k2 = (f32(x) for x in entry)
    s = f32(min(f32(sat * k1), f32(1))) if sat <= 1 else f32(sat * min(k1, f32(1)))
    v = f32(min(f32(top * k2), f32(1))) if top <= 1 else f32(top * min(k2, f32(1)))
    hh = f32(wrap(f32(hue + k0), 360) / f32(60))
    i = index_of(hh, 5)
    fr = f32(hh - f32(i))
    p = f32(v * f32(1 - s))
    q = f32(v * f32(1 - f32(s * fr)))
    u = f32(v * f32(1 - f32(s * f32(1 - fr))))
    return [[v, u, p], [q, v, p], [p, v, u], [p, q, v], [u, p, v], [v, p, q]][i]


def luma(c):
    return f32(f32(f32(f32(0.2627) * c[0]) + f32(f32(0.678) * c[1])) + f32(f32(0.0593) * c[2]))


def hue_sat(look, rgb):
    to_t, from_t, entry = look
    out = mat(from_t, hsv_apply(entry, mat(to_t, rgb)))
    if not all(np.isfinite(out)):
        return rgb
    yin, yout = luma(rgb), luma(out)
    if not (yin > 0 and yout > 0):
        return rgb
    ratio = f32(yout / yin)
    if not np.isfinite(ratio):
        return rgb
    v = f32(f32(ratio - f32(0.15)) / f32(0.099999994))
    v = min(max(v, f32(0)), f32(1))
    w = f32(f32(v * v) * f32(f32(3) - f32(2) * v))
    k = f32(yin / yout)
    scaled = [f32(c * k) for c in out]
    if w >= 1:
        return scaled
    if not w > 0:
        return rgb
    return [f32(a + f32(w * f32(s - a))) for a, s in zip(rgb, scaled)]


def main():
    lines = open(sys.argv[1]).read().split('\n')
    head = [x for x in lines[0].split()]
    gains = [f32(float(x)) for x in head[0:3]]
    exposure = f32(float(head[3]))
    m = [float(x) for x in head[4:13]]
    prof = lines[1].split()
    profile = None
    if prof[0] == '1':
        vals = [float(x) for x in prof[1:19]]
        rest = prof[19:]
        hmap = None if rest[0] == 'none' else [float(x) for x in rest[0:3]]
        rest = rest[1:] if rest[0] == 'none' else rest[3:]
        ltab = None if rest[0] == 'none' else [float(x) for x in rest[0:3]]
        profile = (vals[0:9], vals[9:18], hmap, ltab)
    lk = lines[2].split()
    look = None
    if lk[0] == '1':
        vals = [float(x) for x in lk[1:22]]
        look = (vals[0:9], vals[9:18], vals[18:21])
    for line in lines[3:]:
        if not line.strip():
            continue
        px = [f32(float(x)) for x in line.split()]
        s = [f32(g * c) for g, c in zip(gains, px)]
        v = mat(m, s)
        if profile:
            w = mat(profile[0], v)
            if profile[2]:
                w = hsv_apply(profile[2], w)
            w = [f32(exposure * c) for c in w]
            if profile[3]:
                w = hsv_apply(profile[3], w)
            o = mat(profile[1], w)
        else:
            o = [f32(exposure * c) for c in v]
        if look:
            o = hue_sat(look, o)
        o = [c if c > 0 else f32(0) for c in o]
        print(' '.join(repr(float(c)) for c in o))


main()
