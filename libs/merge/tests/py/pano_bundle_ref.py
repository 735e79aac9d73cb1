"""Synthetic panorama cameras for bundle adjustment, and scipy's robust least squares on them.

Six cameras of focal length 1500 on 2000 x 1500 frames, 20° of yaw apart with pitches of ±5°;
each pair up to two apart sees 119 common directions (all of which the adjustment uses), both
points with 0.3 px of noise, one in ten second points moved 10 to 60 px in a random
direction. (Points put anywhere in the frame pull a Huber fit along the valley of focal
length against turn, to 5 % off for scipy as for us: not a test of the fit.) The start: every camera turned by 1° about a
random axis and its focal length off by up to 5 %. scipy.optimize.least_squares with the
Huber loss of scale 2 (the same cost: r²/2 to 2, then 2(|r| − 1)) refines the start with
camera 0's rotation held, over the same four residuals per correspondence.

Usage: pano_bundle_ref.py
Prints: truth K F R00..R22, start K F R00..R22, obs I J PAX PAY PBX PBY OUTLIER, cost C.
"""
import numpy as np
from scipy.optimize import least_squares

from flower import about_x, about_y, numbers

rng = np.random.default_rng(59109)
W, H, F = 2000.0, 1500.0, 1500.0
CX, CY = W / 2, H / 2


def rodrigues(w):
    t = np.linalg.norm(w)
    if t < 1e-12:
        return np.eye(3) + np.array([[0, -w[2], w[1]], [w[2], 0, -w[0]], [-w[1], w[0], 0]])
    n = w / t
    nx = np.array([[0, -n[2], n[1]], [n[2], 0, -n[0]], [-n[1], n[0], 0]])
    return np.cos(t) * np.eye(3) + (1 - np.cos(t)) * np.outer(n, n) + np.sin(t) * nx


def project(f, r, x):
    v = r @ x
    if v[2] <= 1e-9:
        return None
    return np.array([CX + f * v[0] / v[2], CY + f * v[1] / v[2]])


def back(f, r, p):
    return r.T @ np.array([(p[0] - CX) / f, (p[1] - CY) / f, 1.0])


truth = [(F, about_x(5 if k % 2 else -5) @ about_y(20.0 * k)) for k in range(6)]
obs = []
for a, b in [(a, b) for a in range(6) for b in range(a + 1, min(a + 3, 6))]:
    (fa, ra), (fb, rb) = truth[a], truth[b]
    kept = 0
    while kept < 119:
        pa = np.array([rng.uniform(0, W), rng.uniform(0, H)])
        pb = project(fb, rb, back(fa, ra, pa))
        if pb is None or not (0 <= pb[0] < W and 0 <= pb[1] < H):
            continue
        pa = pa + rng.normal(0, 0.3, 2)
        pb = pb + rng.normal(0, 0.3, 2)
        outlier = rng.uniform() < 0.1
        if outlier:
            turn = rng.uniform(0, 2 * np.pi)
            pb = pb + rng.uniform(10, 60) * np.array([np.cos(turn), np.sin(turn)])
        obs.append((a, b, pa, pb, outlier))
        kept += 1

start = []
for f, r in truth:
    axis = rng.normal(size=3)
    axis /= np.linalg.norm(axis)
    start.append((f * (1 + rng.uniform(-0.05, 0.05)), rodrigues(axis * np.deg2rad(1.0)) @ r))


def cameras(x):
    out = []
    for k, (f, r) in enumerate(start):
        w = np.zeros(3) if k == 0 else x[4 * k - 3:4 * k]
        df = x[0] if k == 0 else x[4 * k]
        out.append((f + df, rodrigues(w) @ r))
    return out


IA = np.array([o[0] for o in obs])
IB = np.array([o[1] for o in obs])
PA = np.array([o[2] for o in obs])
PB = np.array([o[3] for o in obs])


def carry(f1, r1, f2, r2, p2, p1):
    """Points p2 of cameras (f2, r2) shown in cameras (f1, r1), minus p1; 1000 behind."""
    x = np.stack([(p2[:, 0] - CX) / f2, (p2[:, 1] - CY) / f2, np.ones(len(p2))], axis=1)
    world = np.einsum('nji,nj->ni', r2, x)
    v = np.einsum('nij,nj->ni', r1, world)
    ahead = v[:, 2] > 1e-9
    z = np.where(ahead, v[:, 2], 1.0)
    q = np.stack([CX + f1 * v[:, 0] / z - p1[:, 0], CY + f1 * v[:, 1] / z - p1[:, 1]], axis=1)
    return np.where(ahead[:, None], q, 1000.0)


def residuals(x):
    cams = cameras(x)
    f = np.array([c[0] for c in cams])
    r = np.array([c[1] for c in cams])
    into_a = carry(f[IA], r[IA], f[IB], r[IB], PB, PA)
    into_b = carry(f[IB], r[IB], f[IA], r[IA], PA, PB)
    return np.concatenate([into_a, into_b], axis=1).ravel()


fit = least_squares(residuals, np.zeros(4 * 6 - 3), loss='huber', f_scale=2.0, method='trf', x_scale='jac',
                    ftol=1e-15, xtol=1e-15, gtol=1e-15, max_nfev=2000)


for k, (f, r) in enumerate(truth):
    print('truth', k, numbers([f]), numbers(r))
for k, (f, r) in enumerate(start):
    print('start', k, numbers([f]), numbers(r))
for a, b, pa, pb, outlier in obs:
    print('obs', a, b, numbers(pa), numbers(pb), int(outlier))
print('cost', repr(float(fit.cost)), fit.status, fit.nfev)
