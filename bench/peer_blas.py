"""What the Python peers of the benchmarks multiply with."""
import os


def blas_loaded():
    """The BLAS libraries mapped into this process, by their real paths (Debian's alternatives
    resolved): which one numpy or PyTorch actually multiplies with."""
    found = set()
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1] if "/" in line else ""
            name = os.path.basename(path)
            if any(k in name for k in ("blas", "mkl", "blis", "dnnl")):
                found.add(os.path.realpath(path))
    return " ".join(sorted(found)) or "none found"
