#!/usr/bin/python3
"""Model archives written with Python's zipfile, for the archive reader's tests (stdlib only).

  zip_cases.py good DIR    writes DIR/{case}.zip and, for each case with a file called
                           model.onnx, DIR/{case}.expected: zipfile.read's bytes of the entry
                           a reader takes (the first whose name is model.onnx or ends in
                           "/model.onnx"). Prints the case names, one a line.
  zip_cases.py unsafe DIR NAME...  writes DIR/unsafe{i}.zip holding one deflated entry named
                           NAME (as given, backslashes kept), checks that zipfile reads it
                           back, and prints "ok".
"""
import io
import os
import random
import sys
import zipfile


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek in: it writes data descriptors after each file."""

    def __init__(self, f):
        self.f = f
        self.at = 0

    def writable(self):
        return True

    def write(self, b):
        self.f.write(b)
        self.at += len(b)
        return len(b)

    def tell(self):
        return self.at


def model_bytes(seed, size):
    rng = random.Random(seed)
    # Runs and noise: deflate has something to do.
    out = bytearray()
    while len(out) < size:
        out += bytes([rng.randrange(256)]) * rng.randrange(1, 40) + rng.randbytes(rng.randrange(1, 40))
    return bytes(out[:size])


def taken(names):
    for n in names:
        if n == "model.onnx" or n.endswith("/model.onnx"):
            return n
    return None


def good(d):
    cases = {
        "stored": ([("model.onnx", model_bytes(1, 50_000), zipfile.ZIP_STORED)], {}),
        "deflated": ([("readme.txt", b"a model\n" * 100, zipfile.ZIP_DEFLATED),
                      ("model.onnx", model_bytes(2, 120_000), zipfile.ZIP_DEFLATED)], {}),
        "comment": ([("model.onnx", model_bytes(3, 30_000), zipfile.ZIP_DEFLATED)], {"comment": b"c" * 65535}),
        "descriptors": ([("other.bin", model_bytes(4, 5_000), zipfile.ZIP_DEFLATED),
                         ("model.onnx", model_bytes(5, 40_000), zipfile.ZIP_DEFLATED)], {"unseekable": True}),
        "subfolder": ([("xmodel.onnx", model_bytes(6, 1_000), zipfile.ZIP_DEFLATED),
                       ("models/v2/model.onnx", model_bytes(7, 20_000), zipfile.ZIP_DEFLATED)], {}),
        "two": ([("first/model.onnx", model_bytes(8, 9_000), zipfile.ZIP_DEFLATED),
                 ("model.onnx", model_bytes(9, 9_000), zipfile.ZIP_STORED)], {}),
        "empty": ([], {}),
    }
    for case, (members, how) in cases.items():
        path = os.path.join(d, case + ".zip")
        with open(path, "wb") as f:
            target = Unseekable(f) if how.get("unseekable") else f
            with zipfile.ZipFile(target, "w") as z:
                for name, data, method in members:
                    z.writestr(zipfile.ZipInfo(name, (2026, 12, 1, 0, 0, 0)), data, compress_type=method)
                if "comment" in how:
                    z.comment = how["comment"]
        with zipfile.ZipFile(path) as z:
            if how.get("unseekable"):
                assert all(i.flag_bits & 0x08 for i in z.infolist()), "no data descriptors"
            name = taken(z.namelist())
            if name is not None:
                with open(os.path.join(d, case + ".expected"), "wb") as out:
                    out.write(z.read(name))
        print(case)


def unsafe(d, names):
    for i, name in enumerate(names):
        path = os.path.join(d, f"unsafe{i}.zip")
        data = model_bytes(10 + i, 2_000)
        with zipfile.ZipFile(path, "w") as z:
            z.writestr(zipfile.ZipInfo(name, (2026, 12, 1, 0, 0, 0)), data, compress_type=zipfile.ZIP_DEFLATED)
        with zipfile.ZipFile(path) as z:
            assert z.namelist() == [name], z.namelist()
            assert z.read(name) == data
    print("ok")


if __name__ == "__main__":
    if sys.argv[1] == "good":
        good(sys.argv[2])
    else:
        unsafe(sys.argv[2], sys.argv[3:])
