"""Writes a small library of PNG photos of eight made-up people: each face is a square colour
field of the person's own (a base colour per channel and a gentle gradient in a direction of
its own) on a grey, noisy background. Every photo moves and scales its face and has noise of
its own, so no two pictures of a person are alike while a recogniser still tells people apart.

Usage: synthetic_faces.py OUT_FOLDER [PHOTOS_PER_PERSON]

Prints one line per photo: its file name, width, height, then for each face the person
(0 to 7) and the face's square in pixels: x0 y0 x1 y1 (x1, y1 exclusive)."""
import math
import os
import sys

import numpy as np
from PIL import Image

PEOPLE = 8
BACKGROUND = 128
NOISE = 4.0


def field(person, side):
    # Base values of +-0.55 by the person's bits (every person has a sign pattern of its own),
    # a gradient of 0.3 turned by 45 degrees a person: every channel stays at least 0.3 away
    # from the background grey, so the face's outline is plain to a blob search.
    base = np.array([0.55 if person >> c & 1 else -0.55 for c in range(3)])
    angle = person * math.pi / 4 + 0.3
    t = (np.arange(side) + 0.5) / side - 0.5
    u, v = np.meshgrid(t, t)
    ramp = math.cos(angle) * u + math.sin(angle) * v
    turn = np.array([1.0, -1.0, 0.5])
    x = base[None, None, :] + 0.3 * ramp[:, :, None] * turn[None, None, :]
    return 127.5 + 127.5 * x


def photo(rng, faces, width, height):
    picture = np.full((height, width, 3), float(BACKGROUND))
    placed = []
    for person, side, x0, y0 in faces:
        picture[y0:y0 + side, x0:x0 + side, :] = field(person, side)
        placed.append((person, x0, y0, x0 + side, y0 + side))
    picture += rng.normal(0.0, NOISE, picture.shape)
    return np.clip(np.rint(picture), 0, 255).astype(np.uint8), placed


def main():
    out = sys.argv[1]
    per_person = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(50)
    shots = []
    for person in range(PEOPLE):
        for k in range(per_person):
            width, height = int(rng.integers(150, 220)), int(rng.integers(120, 170))
            side = int(rng.integers(40, min(width, height) - 20))
            x0 = int(rng.integers(5, width - side - 5))
            y0 = int(rng.integers(5, height - side - 5))
            shots.append((f"person{person}_{k}.png", width, height, [(person, side, x0, y0)]))
    # Two people side by side.
    shots.append(("pair_0_1.png", 240, 130, [(0, 60, 20, 35), (1, 70, 140, 30)]))
    for name, width, height, faces in shots:
        pixels, placed = photo(rng, faces, width, height)
        Image.fromarray(pixels, "RGB").save(os.path.join(out, name))
        print(name, width, height, " ".join(" ".join(str(v) for v in f) for f in placed))


main()
