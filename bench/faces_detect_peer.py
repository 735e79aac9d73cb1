"""The peer of bench/faces_detect.cpp: cv2.resize(..., INTER_AREA) of the benchmark's picture
to the detector's letterbox size, timed.

Usage: faces_detect_peer.py PICTURE WIDTH HEIGHT NW NH REPEATS THREADS (0: OpenCV's default).
Prints one JSON line {"ms": median milliseconds, "threads": OpenCV's thread count}."""

import json
import sys
import time

import cv2
import numpy as np

path, w, h, nw, nh, repeats, threads = sys.argv[1], *map(int, sys.argv[2:])
if threads:
    cv2.setNumThreads(threads)
pic = np.fromfile(path, np.uint8).reshape(h, w, 3)
times = []
for _ in range(repeats):
    start = time.perf_counter()
    out = cv2.resize(pic, (nw, nh), interpolation=cv2.INTER_AREA)
    times.append((time.perf_counter() - start) * 1000)
print(json.dumps({"ms": sorted(times)[len(times) // 2], "threads": cv2.getNumThreads()}))
