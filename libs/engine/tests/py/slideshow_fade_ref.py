"""A fade frame of a slideshow video against numpy's own blend of its two slides.

Usage: slideshow_fade_ref.py previous.ppm next.ppm frame.ppm t [r g b]
Prints "psnr <dB>" of the frame against the blend: a cross-fade, or with a colour the dip
through it (the previous slide sinking into the colour below t = 0.5, the next one rising
out of it above), in 32-bit floats rounded half away from zero.
"""
import sys

import numpy as np


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6", path
    w, h, top = int(parts[1]), int(parts[2]), int(parts[3])
    assert top == 255
    return np.frombuffer(parts[4][: w * h * 3], dtype=np.uint8).reshape(h, w, 3)


def blend(p, q, t, colour):
    p = p.astype(np.float32)
    q = q.astype(np.float32)
    t = np.float32(t)
    if colour is None:
        out = p + t * (q - p)
    else:
        c = np.array(colour, dtype=np.float32)
        if t < np.float32(0.5):
            out = p + (np.float32(2) * t) * (c - p)
        else:
            out = q + (np.float32(2) - np.float32(2) * t) * (c - q)
    return np.clip(np.floor(out + np.float32(0.5)), 0, 255)


def main():
    p, q, frame = (read_ppm(a) for a in sys.argv[1:4])
    t = float(sys.argv[4])
    colour = [int(v) for v in sys.argv[5:8]] if len(sys.argv) > 5 else None
    expected = blend(p, q, t, colour)
    mse = np.mean((expected - frame.astype(np.float32)) ** 2)
    print("psnr", 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse))


main()
