"""numpy's answers for the merge library's linear algebra, with the inputs they belong to.

Prints one record a line, every number as repr (exact round trip):
  solve N KIND a(N*N) b(N) x(N)       KIND 0: well-conditioned, 1: near-singular (cond 1e10)
  eigh N KIND a(N*N) w(N) v(N*N)      v row-major, column i the vector of w[i]
  polar r(9) u_vt(9)                  the nearest rotation U·Vᵀ from the SVD, det > 0
"""
import numpy as np

rng = np.random.default_rng(57)


def orthogonal(n):
    q, r = np.linalg.qr(rng.standard_normal((n, n)))
    return q * np.sign(np.diag(r))


def line(name, *parts):
    values = []
    for p in parts:
        values.extend(repr(float(v)) for v in np.ravel(p))
    print(name, *values)


for n in range(1, 41):
    for kind in (0, 1):
        s = np.linspace(1.0, 2.0, n) if kind == 0 else np.geomspace(1.0, 1e-10, n)
        a = orthogonal(n) @ np.diag(s) @ orthogonal(n).T
        b = rng.standard_normal(n)
        line(f'solve {n} {kind}', a, b, np.linalg.solve(a, b))
    for kind in (0, 1):
        # Eigenvalues spread apart so every vector is fixed up to its sign; the near-singular
        # kind has one at 1e-12 and one at 0.
        w = np.arange(1, n + 1, dtype=float) * 0.75 - 0.3 * n
        if kind == 1 and n >= 2:
            w[0], w[1] = 0.0, 1e-12
        q = orthogonal(n)
        a = q @ np.diag(w) @ q.T
        a = (a + a.T) / 2
        got_w, got_v = np.linalg.eigh(a)
        line(f'eigh {n} {kind}', a, got_w, got_v)

for _ in range(24):
    r = orthogonal(3)
    if np.linalg.det(r) < 0:
        r[:, 0] = -r[:, 0]
    m = r @ (np.eye(3) + 0.3 * rng.standard_normal((3, 3)))
    if np.linalg.det(m) <= 0:
        continue
    u, _, vt = np.linalg.svd(m)
    line('polar', m, u @ vt)
