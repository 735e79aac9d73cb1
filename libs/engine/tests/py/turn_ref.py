"""Independent check of quarter turns of photos, with numpy.

  turn_ref.py FILE

FILE holds one line per turned photo:
  DIRECTION OLD NEW X0 Y0 X1 Y1 NX0 NY0 NX1 NY1
DIRECTION is "right" or "left", OLD and NEW the EXIF orientations (1 to 8) before and after,
then the crop rectangle before and after (normalised, in the upright picture).

For a 3 x 2 picture with distinct values, the upright view under NEW must be the upright view
under OLD turned a quarter clockwise (right) or counter-clockwise (left), and the new crop must
cut from it the same pixels, turned, that the old crop cut from the old view. Prints "ok N".
"""
import sys

import numpy as np

# The stored picture: 2 rows, 3 columns, every value different.
STORED = np.arange(6).reshape(2, 3)


def upright(orientation, a):
    """The EXIF orientation's view of the stored pixels."""
    views = {
        1: lambda m: m,
        2: np.fliplr,
        3: lambda m: np.rot90(m, 2),
        4: np.flipud,
        5: lambda m: m.T,
        6: lambda m: np.rot90(m, -1),
        7: lambda m: np.rot90(m, 2).T,
        8: lambda m: np.rot90(m, 1),
    }
    return views[orientation](a)


def cut(view, rect):
    h, w = view.shape
    x0, y0, x1, y1 = rect
    return view[round(y0 * h):round(y1 * h), round(x0 * w):round(x1 * w)]


def main(path):
    checked = 0
    for line in open(path):
        parts = line.split()
        if not parts:
            continue
        direction, old, new = parts[0], int(parts[1]), int(parts[2])
        rect = [float(v) for v in parts[3:7]]
        new_rect = [float(v) for v in parts[7:11]]
        k = -1 if direction == "right" else 1
        before = upright(old, STORED)
        after = upright(new, STORED)
        turned = np.rot90(before, k)
        if after.shape != turned.shape or not np.array_equal(after, turned):
            sys.exit(f"{direction} {old} -> {new}: view\n{after}\nis not the old view turned\n{turned}")
        piece = np.rot90(cut(before, rect), k)
        new_piece = cut(after, new_rect)
        if piece.size == 0 or not np.array_equal(piece, new_piece):
            sys.exit(f"{direction} {old} -> {new}: crop {new_rect} cuts\n{new_piece}\nnot\n{piece}")
        checked += 1
    print("ok", checked)


if __name__ == "__main__":
    main(sys.argv[1])
