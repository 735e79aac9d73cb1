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


def status_kib(key):
    """A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"), 0 when absent."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def torch_with_threads(threads):
    """PyTorch and its functional module, set to `threads` threads; without PyTorch the peer
    says so on standard error and ends, printing nothing."""
    import sys
    try:
        import torch
        import torch.nn.functional as F
    except ImportError:
        print("PyTorch is missing (scripts/install-deps --bench)", file=sys.stderr)
        sys.exit(0)
    torch.set_num_threads(threads)
    return torch, F
