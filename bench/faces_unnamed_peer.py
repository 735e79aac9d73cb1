"""The peer of bench_faces_unnamed: numpy building the chain of nearest look-alikes.

Usage: faces_unnamed_peer.py THREADS EMBEDDINGS.f32 N DIM REPEATS
The file holds N unit embeddings of DIM float32 values, one after the other. The chain starts
at the first face; each next face is the one not yet chained whose cosine with the current
face (a row of E @ E.T) is highest, the earlier on a tie (argmax). Prints one JSON line: the
median milliseconds of the whole ("ms") and of the product alone ("product_ms"), the BLAS
numpy multiplied with ("blas") and the chain ("order", positions into the file). numpy's BLAS
gets THREADS threads through the environment, set before it is imported."""

import json
import os
import statistics
import sys
import timeit

for var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS", "BLIS_NUM_THREADS"):
    os.environ[var] = sys.argv[1]

import numpy as np  # noqa: E402

from peer_blas import blas_loaded  # noqa: E402


def chain(e):
    s = e @ e.T
    n = len(e)
    order = [0]
    s[:, 0] = -np.inf
    current = 0
    for _ in range(n - 1):
        current = int(s[current].argmax())
        s[:, current] = -np.inf
        order.append(current)
    return order


def median_ms(f, repeats):
    return statistics.median(timeit.repeat(f, number=1, repeat=repeats)) * 1000.0


def main():
    path, n, dim, repeats = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    e = np.fromfile(path, dtype=np.float32).reshape(n, dim)
    order = chain(e)  # warm up
    ms = median_ms(lambda: chain(e), repeats)
    product_ms = median_ms(lambda: e @ e.T, repeats)
    print(json.dumps({"ms": ms, "product_ms": product_ms, "blas": blas_loaded(), "order": order}))


main()
