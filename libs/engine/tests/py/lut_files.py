"""LUT files for the profile import tests, written with Python's own zipfile module.

  write DIR   identity.cube (17^3, with a TITLE), oned.cube (a 1D LUT), short.cube (too few
              rows), "Cinema Pack.zip" (nested folders, stored and deflated members, a member
              named ../../x.cube, a text member), big.zip (a member unpacking to 257 MiB) and
              fake.zip (not an archive)
"""
import os
import sys
import zipfile


def cube(size, title=None):
    lines = []
    if title is not None:
        lines.append('TITLE "%s"' % title)
    lines.append("LUT_3D_SIZE %d" % size)
    step = size - 1
    for b in range(size):
        for g in range(size):
            for r in range(size):
                lines.append("%.6f %.6f %.6f" % (r / step, g / step, b / step))
    return "\n".join(lines) + "\n"


def main():
    where = sys.argv[2]
    files = {
        "identity.cube": cube(17, "Identity 17"),
        "oned.cube": "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n",
        "short.cube": "LUT_3D_SIZE 2\n" + "0 0 0\n" * 7,
    }
    for name, text in files.items():
        with open(os.path.join(where, name), "w", encoding="utf-8") as f:
            f.write(text)
    with zipfile.ZipFile(os.path.join(where, "Cinema Pack.zip"), "w") as z:
        z.writestr(zipfile.ZipInfo("Film/Warm/a.cube"), cube(2, "Warm A"), compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("b.CUBE"), cube(3), compress_type=zipfile.ZIP_STORED)
        z.writestr(zipfile.ZipInfo("../../x.cube"), cube(2, "Escape"), compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("notes.txt"), "not a LUT", compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo(".cube"), cube(2), compress_type=zipfile.ZIP_STORED)
    # Zlib's fastest level: deflating the 257 MiB at its default level was most of the suite's
    # time, and the member unpacks to the same bytes.
    with zipfile.ZipFile(os.path.join(where, "big.zip"), "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("small.cube", cube(2))
        z.writestr("huge.cube", b"0" * (257 << 20))
    with open(os.path.join(where, "fake.zip"), "w") as f:
        f.write(cube(2))


main()
