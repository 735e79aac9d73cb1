"""Independent float32 reference of the demo painters, written with numpy.

Prints lines "name v0 v1 ..." (inputs and results) that scenes_reference_test.cpp compares.
exp, sin, cos, pow and tanh are taken in float64 and rounded once to float32, which is what
a correctly rounded float library gives.
"""
import warnings

import numpy as np

np.seterr(all="ignore")
warnings.simplefilter("ignore")

F = np.float32
U = np.uint32


def f32(a):
    return np.asarray(a, dtype=np.float32)


def via64(fn):
    return lambda *a: fn(*[np.asarray(x, dtype=np.float64) for x in a]).astype(np.float32)


exp, sin, cos, tanh, sqrt = via64(np.exp), via64(np.sin), via64(np.cos), via64(np.tanh), via64(np.sqrt)
pw = via64(np.power)


def srgb8(v):
    c = F(v) / F(255)
    if c <= F(0.04045):
        return F(c / F(12.92))
    return pw((c + F(0.055)) / F(1.055), F(2.4))[()]


def srgb(r, g, b):
    return f32([srgb8(r), srgb8(g), srgb8(b)])


def u32(a):
    return np.asarray(a, dtype=np.int64).astype(np.uint32) if np.asarray(a).dtype != np.uint32 else np.asarray(a)


def cell_mix(seed, i, j):
    seed = u32(seed)
    i = np.asarray(i, dtype=np.int32).view(np.uint32) if np.asarray(i).dtype == np.int32 else u32(np.asarray(i, dtype=np.int64) & 0xFFFFFFFF)
    j = np.asarray(j, dtype=np.int32).view(np.uint32) if np.asarray(j).dtype == np.int32 else u32(np.asarray(j, dtype=np.int64) & 0xFFFFFFFF)
    h = (i * U(0x8DA6B343)) ^ (j * U(0xD8163841)) ^ (seed * U(0xCB1AB31F))
    h = h ^ (h >> U(13))
    return h * U(0x5BD1E995)


def cell_hash(seed, i, j):
    m = cell_mix(seed, i, j)
    h = (m & U(0xFFFFFF)) ^ (m >> U(15))
    return h.astype(np.float32) / F(16777216)


def lerp(a, b, t):
    return a + (b - a) * t


def noise(seed, x, y):
    x, y = f32(x), f32(y)
    flx, fly = np.floor(x), np.floor(y)
    i, j = flx.astype(np.int32), fly.astype(np.int32)
    fx, fy = x - flx, y - fly

    def corner(ci, cj, ox, oy):
        a = F(6.2831855) * cell_hash(seed, ci, cj)
        return cos(a) * ox + sin(a) * oy

    one = F(1)
    n00 = corner(i, j, fx, fy)
    n10 = corner(i + 1, j, fx - one, fy)
    n01 = corner(i, j + 1, fx, fy - one)
    n11 = corner(i + 1, j + 1, fx - one, fy - one)
    u = fx * fx * fx * (fx * (F(6) * fx - F(15)) + F(10))
    v = fy * fy * fy * (fy * (F(6) * fy - F(15)) + F(10))
    return lerp(lerp(n00, n10, u), lerp(n01, n11, u), v)


def wsum(n):
    s, w = F(0), F(1)
    for _ in range(n):
        s, w = s + w, w * F(0.5)
    return s


def fbm(seed, x, y, n):
    x, y = f32(x), f32(y)
    s, w, f = np.zeros_like(x * y), F(1), F(1)
    for k in range(n):
        s = s + w * noise((int(seed) + 101 * k) & 0xFFFFFFFF, x * f, y * f)
        w, f = w * F(0.5), f * F(2.03)
    return s / wsum(n)


def ridged(seed, x, y, n):
    x, y = f32(x), f32(y)
    s, w, g = np.zeros_like(x * y), F(1), F(1)
    for k in range(n):
        t = F(1) - np.abs(F(1.4) * noise((int(seed) + 131 * k) & 0xFFFFFFFF, x * g, y * g))
        s = s + w * (t * t)
        w, g = w * F(0.5), g * F(2.1)
    return s / wsum(n)


def smoothstep(t):
    return t * t * (F(3) - F(2) * t)


def clamp01(t):
    return np.clip(t, F(0), F(1))


class Ridge:
    def __init__(self, base, amp, scale, rock, haze, snow, seed, jagged):
        self.base, self.amp, self.scale, self.rock = F(base), F(amp), F(scale), rock
        self.haze, self.snow, self.seed, self.jagged = F(haze), F(snow), seed & 0xFFFFFFFF, jagged


def ridge_shape(r, u, fine):
    if not r.jagged:
        return fbm(r.seed, u, F(0.37), 5 if fine else 2) * F(1.4) * F(0.5) + F(0.5)
    n, m = (4, 3) if fine else (2, 2)
    return ridged(r.seed, u, F(0.37), n) * F(0.75) + (fbm(r.seed, u / F(2), F(1.7), m) * F(1.4) * F(0.5) + F(0.5)) * F(0.25)


def ridge_top(r, horizon, x):
    return F(horizon) - (r.base + r.amp * ridge_shape(r, x * r.scale, True))


def col(c, shape):
    """A colour broadcast over points: shape (..., 3)."""
    return np.broadcast_to(c, shape + (3,)).astype(np.float32)


def sky(seed, s, x, y):
    x, y = f32(x), f32(y)
    t = clamp01((s['horizon_y'] - y) / s['horizon_y'])
    e = pw(t, F(0.55))
    c = s['horizon'] + (s['zenith'] - s['horizon']) * e[..., None]
    dx, dy = x - s['sun'][0], y - s['sun'][1]
    d = sqrt(dx * dx + dy * dy)
    c = c + s['sun_color'] * s['glow'] * (F(0.9) * exp(F(-9) * d) + F(0.35) * exp(F(-2.6) * d))[..., None]
    if s['disk'] > 0:
        k = smoothstep(clamp01((F(0.028) - d) / F(0.0056)))
        c = c + (s['sun_color'] * s['disk'] - c) * k[..., None]
    if s['clouds'] > 0:
        n = fbm(seed ^ 0xC10D, F(1.7) * x + F(3), F(5.5) * y, 6) * F(1.4) * F(0.5) + F(0.5)
        lo = F(1) - s['clouds']
        cover = smoothstep(clamp01(t / F(0.12))) * smoothstep(clamp01((n - lo) / ((F(1.25) - s['clouds']) - lo)))
        m = fbm(seed ^ 0xED9E, F(6) * x, F(14) * y, 3) * F(1.4) * F(0.5) + F(0.5)
        shade = F(0.55) + F(0.3) * m
        lit = F(0.5) * min(s['glow'], F(1.2)) * (F(2.5) * exp(F(-2.2) * d) + F(0.35) * m)
        cloud = s['cloud_color'] * shade[..., None] + s['sun_color'] * lit[..., None]
        c = np.where((cover > 0)[..., None], c + (cloud - c) * F(0.92) * cover[..., None], c)
    if s['stars'] > 0:
        i = (F(900) * x).astype(np.int32)
        j = (F(900) * y).astype(np.int32)
        r = cell_hash(seed ^ 0x5A5A, i, j)
        f = (r - F(0.9965)) / F(0.0035)
        q = cell_hash(99, i, j)
        b = s['stars'] * (f * f) * F(1.6) * sqrt(t)
        tint = np.stack([F(0.8) + F(0.2) * q, F(0.85) + F(0.05) * q, F(1) - F(0.25) * q], -1)
        c = np.where((r > F(0.9965))[..., None], c + tint * b[..., None], c)
    return c.astype(np.float32)


def terrain(r, light, fog, x, y, top, sun_x):
    x, y = f32(x), f32(y)
    d = np.maximum(y - top, F(0))
    side = np.where(np.signbit(sun_x - x), F(-1), F(1))
    w = x + fbm(r.seed ^ 0x1F, F(7) * x, F(7) * y, 2) * F(1.4) * F(0.03) + F(0.15) * d * side
    hl = r.base + r.amp * ridge_shape(r, (w - F(0.035)) * r.scale, False)
    hr = r.base + r.amp * ridge_shape(r, (w + F(0.035)) * r.scale, False)
    lit = np.clip(tanh(F(10) * (sun_x - x)) * (hr - hl) / F(0.07) * F(1.6), F(-1), F(1))
    lit = lit * (F(1) - F(0.5) * smoothstep(np.minimum(d / F(0.6), F(1))))
    shade = max(F(1) - F(1.6) * r.haze, F(0.15)) * lit
    m = fbm(r.seed ^ 0x4D, F(38) * x, F(38) * y, 4) * F(1.4) * F(0.12)
    v = (F(1) - np.minimum(F(2.5) * d, F(0.45))) * np.maximum(F(0.38) * shade + F(0.62) + m, F(0.05))
    c = r.rock * v[..., None] + (r.rock * light) * F(0.35) * np.maximum(shade, F(0))[..., None]
    if r.snow > 0:
        sn = (fbm(r.seed ^ 5, F(9) * x, F(4) * y, 3) * F(1.4) * F(0.5) + F(0.5)) * F(0.5) + F(0.6)
        limit = r.snow * sn * F(0.18) * (F(1) - F(0.3) * smoothstep(np.minimum(d / F(0.18), F(1))))
        sv = clamp01(F(0.55) + F(0.45) * shade)
        snow = np.stack([F(0.55) + sv * (light[0] + F(0.35) - F(0.55)), F(0.6) + sv * (light[1] + F(0.35) - F(0.6)),
                         F(0.72) + sv * (light[2] + F(0.4) - F(0.72))], -1)
        c = np.where((d < limit)[..., None], c + (snow - c) * F(0.95), c)
    return (c + (fog - c) * r.haze).astype(np.float32)


def alpine(seed, aspect, blue, x, y):
    x, y = f32(x), f32(y)
    seed &= 0xFFFFFFFF
    R = lambda k: cell_hash(seed, np.int32(k), np.int32(7))[()]
    sun_x = F(aspect) * (F(0.2) + F(0.6) * R(1))
    if blue:
        s = dict(sun=(sun_x, F(0.75)), zenith=srgb(11, 26, 60), horizon=srgb(106, 111, 168), sun_color=srgb(255, 154, 138),
                 disk=F(0), glow=F(0.25), clouds=F(0), cloud_color=srgb(48, 58, 96), stars=F(0.5))
        light, fog, water = srgb(255, 180, 160), srgb(93, 102, 143), srgb(26, 36, 64) * F(0.25)
        rocks = [srgb(36, 51, 31), srgb(58, 68, 102), srgb(77, 90, 136)]
    else:
        s = dict(sun=(sun_x, F(0.28) + F(0.1) * R(2)), zenith=srgb(47, 92, 158), horizon=srgb(242, 192, 142),
                 sun_color=srgb(255, 194, 122), disk=F(22), glow=F(1.1), clouds=F(0.35) + F(0.2) * R(3),
                 cloud_color=srgb(154, 164, 190), stars=F(0))
        light, fog, water = srgb(255, 194, 122), srgb(200, 184, 176), srgb(32, 48, 58) * F(0.25)
        rocks = [srgb(36, 51, 31), srgb(93, 90, 88), srgb(123, 122, 134)]
    s['horizon_y'] = F(0.62)
    ridges = [Ridge(0.02, 0.05, 3, rocks[0], 0.1, 0, seed + 4, False),
              Ridge(0.08, 0.16, 1.6, rocks[1], 0.18, 0.7, seed + 3, True),
              Ridge(0.16, 0.28, 1, rocks[2], 0.42, 1, seed + 2, True)]

    def point(px, py):
        out = sky(seed, s, px, py)
        hits = []
        for r in ridges:
            top = ridge_top(r, F(0.62), px)
            hits.append((top <= py, terrain(r, light, fog, px, py, top, sun_x)))
        for hit, colour in reversed(hits):
            out = np.where(hit[..., None], colour, out)
        column = np.floor(px / F(0.035)).astype(np.int32)
        nearest = np.full(px.shape, F(2))
        inside = np.zeros(px.shape, bool)
        for off in (-1, 0, 1):
            i = column + np.int32(off)
            tree = cell_hash(seed ^ 0x7EE, i, np.int32(1)) <= F(0.55)
            yb = F(0.655) + F(0.01) * cell_hash(seed, i, np.int32(4))
            h = F(0.16) * (F(0.45) + F(0.8) * cell_hash(seed, i, np.int32(3)))
            yt = yb - h
            xc = (i.astype(np.float32) + cell_hash(seed, i, np.int32(2))) * F(0.035)
            t = (py - yt) / h
            half = F(0.0015) + F(0.26) * h * t * (F(0.75) + F(0.25) * (F(0.5) + F(0.5) * sin(F(22) * t + i.astype(np.float32))))
            o = np.abs(px - xc)
            hit = tree & (py >= yt) & (py <= yb) & (o < half)
            nearest = np.where(hit, np.minimum(nearest, o / half), nearest)
            inside |= hit
        r2 = nearest * nearest
        rim = np.zeros_like(r2) if blue else F(0.2) * F(0.25) * (r2 * r2 * r2)
        tree_colour = srgb(12, 20, 13) + light * rim[..., None]
        return np.where(inside[..., None], tree_colour, out)

    above = point(x, y)
    dy = y - F(0.655)
    n = fbm(seed ^ 0xAA, F(9) * x, F(60) * dy / (dy + F(0.05)), 4) * F(1.4) * F(0.25)
    rx = x + (F(6) * dy + F(0.1)) * (F(0.02) * n)
    ry = np.maximum(F(0.655) - dy + (F(10) * dy + F(0.2)) * (F(0.024999999) * n), F(0))
    k = F(0.55) + F(0.4) * (F(1) - np.minimum(F(3) * dy, F(1)))
    lake = water + point(rx, ry) * k[..., None]
    g = exp(-np.abs(x - sun_x) * np.maximum(F(14) - F(8) * dy, F(3)))
    h = cell_hash(seed ^ 0x61, (F(700) * x).astype(np.int32), (F(1400) * y).astype(np.int32))
    glint = (g > F(0.02)) & (h > F(0.93) - F(0.1) * g) & (s['sun'][1] < F(0.655))
    sval = (h - F(0.8)) * g * F(6) * F(0.54999995)
    lake = np.where(glint[..., None], lake + light * sval[..., None], lake)
    return np.where((y <= F(0.655))[..., None], above, lake).astype(np.float32)


def xyz_matrix(prims, white):
    def xyz(p):
        return np.array([p[0] / p[1], 1.0, (1 - p[0] - p[1]) / p[1]])
    m = np.stack([xyz(p) for p in prims], 1)
    s = np.linalg.solve(m, xyz(white))
    return m * s


def srgb_to_2020():
    w = (0.3127, 0.329)
    a = xyz_matrix([(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)], w)
    b = xyz_matrix([(0.708, 0.292), (0.170, 0.797), (0.131, 0.046)], w)
    return (np.linalg.inv(b) @ a).astype(np.float32)


def render_mountain_lake(seed, width, height):
    aspect = F(width) / F(height)
    ss = 2 if width * height <= 300000 else 1
    fss = F(ss)
    total = np.zeros((height, width, 3), np.float32)
    ys, xs = np.meshgrid(np.arange(height, dtype=np.float32), np.arange(width, dtype=np.float32), indexing='ij')
    for j in range(ss):
        py = (ys + (F(j) + F(0.5)) / fss) / F(height)
        for i in range(ss):
            u = (xs + (F(i) + F(0.5)) / fss) / F(width)
            total = total + alpine(seed, aspect, False, u * aspect, py)
    avg = total * (F(1) / F(ss * ss))
    m = srgb_to_2020()
    out = np.stack([(m[k, 0] * avg[..., 0] + m[k, 1] * avg[..., 1]) + m[k, 2] * avg[..., 2] for k in range(3)], -1)
    return np.maximum(out, F(0))


def emit(name, values):
    print(name, ' '.join(repr(float(v)) for v in np.asarray(values).ravel()))


def main():
    seeds = [0, 1, 7, 11, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF]
    cells = [-2147483648, -1000, -3, -1, 0, 1, 2, 999, 2147483647]
    hs = [(s, i, j) for s in seeds for i in cells for j in cells]
    emit('hash_in', [v for t in hs for v in t])
    emit('hash', [cell_hash(s, np.int32(i), np.int32(j)) for s, i, j in hs])
    emit('mix', [cell_mix(s, np.int32(i), np.int32(j)) for s, i, j in hs])

    k = np.arange(60, dtype=np.float32)
    x = F(-2.7) + F(0.173) * k
    y = F(1.9) - F(0.0917) * k
    emit('points', np.stack([x, y], -1))
    for seed in (0, 11, 0xFFFFFFFF):
        emit(f'noise_{seed}', noise(seed, x, y))
        for n in (2, 4, 6):
            emit(f'fbm{n}_{seed}', fbm(seed, x, y, n))
        for n in (2, 4):
            emit(f'ridged{n}_{seed}', ridged(seed, x, y, n))

    sx = F(0.031) * k
    sy = F(-0.1) + F(0.0123) * k
    emit('sky_points', np.stack([sx, sy], -1))
    day = dict(sun=(F(0.7), F(0.3)), zenith=srgb(47, 92, 158), horizon=srgb(242, 192, 142), horizon_y=F(0.62),
               sun_color=srgb(255, 194, 122), disk=F(22), glow=F(1.1), clouds=F(0.45), cloud_color=srgb(154, 164, 190), stars=F(0))
    night = dict(sun=(F(-5), F(5)), zenith=srgb(3, 6, 15), horizon=srgb(13, 34, 48), horizon_y=F(0.64),
                 sun_color=f32([0, 0, 0]), disk=F(0), glow=F(0), clouds=F(0), cloud_color=f32([0, 0, 0]), stars=F(1.2))
    emit('sky_day', sky(11, day, sx, sy))
    emit('sky_night', sky(21, night, sx, sy))
    # A dense patch of the night sky, where stars fall.
    gx, gy = np.meshgrid(F(0.5) + np.arange(200, dtype=np.float32) / F(900), F(0.1) + np.arange(30, dtype=np.float32) / F(900))
    emit('stars', sky(21, night, gx.ravel(), gy.ravel()))

    emit('lake', render_mountain_lake(11, 64, 43))


if __name__ == '__main__':
    main()
