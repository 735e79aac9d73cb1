#!/usr/bin/env python3
"""The finish kernel's AVX2 and AVX-512 files define nothing but their row function.

Every inline function they use is built there for those instructions; were one of them
emitted out of line, the linker could hand that copy to code running on a processor without
them. Arguments: the build type, and the library's object files separated by ';' (CMake's
$<TARGET_OBJECTS>). A Debug build leaves those files on plain x86-64: nothing to check.
"""
import shutil
import subprocess
import sys

WIDE = {"kernel_avx512.cpp.o": "row16", "kernel_avx2.cpp.o": "row8"}


def main() -> int:
    nm = shutil.which("nm")
    if nm is None:
        print("FAIL: nm (binutils) is not installed")
        return 1
    if len(sys.argv) < 3:
        print("FAIL: usage: wide_kernel_symbols.py BUILD_TYPE OBJECTS")
        return 1
    if sys.argv[1] == "Debug":
        print("ok: a Debug build keeps the wide files on plain x86-64")
        return 0
    objects = [o for arg in sys.argv[2:] for o in arg.split(";") if o]
    failed = False
    for name, row in WIDE.items():
        found = [o for o in objects if o.endswith("/" + name)]
        if len(found) != 1:
            print(f"FAIL: {name} is not among the library's objects")
            failed = True
            continue
        out = subprocess.run([nm, "-C", "--defined-only", "--extern-only", found[0]], check=True,
                             capture_output=True, text=True).stdout
        # Code only: a sanitised build adds a weak data word pointing at the C++ personality
        # routine (type V), which runs no instruction of its own.
        names = []
        for line in out.splitlines():
            _, kind, symbol = line.split(" ", 2)
            if kind in {"T", "W", "i"}:
                names.append(symbol)
        expected = f"zorva::pipeline::finish::detail::{row}("
        if len(names) != 1 or not names[0].startswith(expected):
            print(f"FAIL: {name} defines {names}, expected only {expected}...)")
            failed = True
        else:
            print(f"ok: {name} defines only {names[0]}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
