"""Random descriptors with planted near matches, duplicates and ties, and a brute-force float32
reference of the nearest-descriptor search and the mutual ratio-test matching.

Usage: match_ref.py FOLDER
Writes FOLDER/a.f32 and FOLDER/b.f32 (N x 64 float32 each) and prints:
  sizes NA NB
  nearest ab|ba I J D1 D2     J is -1 when none; distances as float.hex
  match RATIO I J             the pairs of match_features(a, b, RATIO), ascending in I
Distances are summed in component order in float32, all candidates at once.
"""
import sys

import numpy as np

folder = sys.argv[1]
rng = np.random.default_rng(111)
NA, NB = 300, 280
a = rng.normal(size=(NA, 64)).astype(np.float32)
b = rng.normal(size=(NB, 64)).astype(np.float32)
# Near copies: b[k] is a[perm[k]] with a little noise, for the first 200 of b.
perm = rng.permutation(NA)[:200]
b[:200] = a[perm] + rng.normal(scale=0.15, size=(200, 64)).astype(np.float32)
b[250] = b[10]            # a duplicate nearest: the query near b[10] has d1 == d2
a[7] = a[3]               # a duplicate query: only the earlier one is b's nearest
b[251] = a[40]            # an exact copy: distance 0
b[252] = a[41]
b[253] = a[41]            # an exact copy twice: d1 == d2 == 0
a[299] = b[260] + np.float32(0.01)
a.tofile(f'{folder}/a.f32')
b.tofile(f'{folder}/b.f32')


def distances(q, cands):
    d = np.zeros(len(cands), dtype=np.float32)
    for k in range(64):
        diff = q[k] - cands[:, k]
        d += diff * diff
    return d


def nearest(q, cands):
    best, d1, d2 = -1, np.float32(np.inf), np.float32(np.inf)
    for j, d in enumerate(distances(q, cands)):
        if d < d1:
            best, d1, d2 = j, d, d1
        elif d < d2:
            d2 = d
    return best, d1, d2


print('sizes', NA, NB)
forward = [nearest(q, b) for q in a]
backward = [nearest(q, a) for q in b]
for name, results in (('ab', forward), ('ba', backward)):
    for i, (j, d1, d2) in enumerate(results):
        print('nearest', name, i, j, float(d1).hex(), float(d2).hex())
for ratio in (np.float32(0.8), np.float32(1.0), np.float32(0.0), np.float32(0.5)):
    r2 = np.float32(ratio * ratio)
    for i, (j, d1, d2) in enumerate(forward):
        if j >= 0 and d1 < np.float32(r2 * d2) and backward[j][0] == i:
            print('match', float(ratio).hex(), i, j)
