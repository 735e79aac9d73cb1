"""Writes the GPU denoise runner's committed cases: PyTorch's outputs of a seeded U-Net.

Usage: make_nn_cases.py [--check] [OUTDIR]. Writes into OUTDIR (default: data/nn beside this
script) the packed photo tile `photo_tile.f32`, the outputs `unet_<tile>.f32` of the network of
seed 1 for the photo, flat and noise tiles, and `unet2_photo.f32` of the network of seed 2 for
the photo, all little-endian float32. The network and the flat and noise
tiles are drawn from the SplitMix64 stream the C++ test draws too (nn_fixture.h), so only the
photo tile and torch's outputs are stored. With --check it writes into a temporary folder and
compares with the committed files (exit status 1 when an output differs by more than 1e-6 of
its largest value). Needs python3-torch (scripts/install-deps --bench); tests run --check only
when torch is installed.
"""

import os
import sys
import tempfile

import numpy as np
import torch
import torch.nn.functional as F
from PIL import Image

T = 64
SEED = 1
SLOPE = 0.2
MASK = (1 << 64) - 1
PHOTO = "/usr/share/libjxl-testdata/external/raw.pixls/Nikon-D300-12bit_2020_g1_dt.png"


class SplitMix64:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def draw(self, n, scale):
        top = np.array([self.next() >> 40 for _ in range(n)], dtype=np.float32)
        unit = top * np.float32(2.0 / 16777216.0) - np.float32(1.0)
        return unit * np.float32(scale)


def scale_of(fan_in):
    return np.float32(1.0) / np.sqrt(np.float32(fan_in))


class Builder:
    """Layers drawn in order, weights then biases, as NetBuilder in nn_fixture.h."""

    def __init__(self, seed):
        self.rng = SplitMix64(seed)
        self.channels = [4]

    def conv(self, cin, cout, k):
        w = self.rng.draw(cout * cin * k * k, scale_of(cin * k * k)).reshape(cout, cin, k, k)
        b = self.rng.draw(cout, 0.1)
        return torch.tensor(w, dtype=torch.float64), torch.tensor(b, dtype=torch.float64)

    def up(self, cin, cout):
        w = self.rng.draw(cin * cout * 4, scale_of(cin)).reshape(cin, cout, 2, 2)
        b = self.rng.draw(cout, 0.1)
        return torch.tensor(w, dtype=torch.float64), torch.tensor(b, dtype=torch.float64)


def seeded_unet(seed):
    b = Builder(seed)
    layers = {
        "e1": b.conv(4, 12, 3), "e2": b.conv(12, 24, 3), "e3": b.conv(24, 48, 3), "m1": b.conv(48, 128, 3),
        "m2": b.conv(128, 96, 1), "u1": b.up(96, 48), "d1": b.conv(96, 48, 3), "u2": b.up(48, 12),
        "d2": b.conv(36, 24, 3), "last": b.conv(24, 12, 1),
    }

    def conv(name, x, k, leaky):
        w, bias = layers[name]
        y = F.conv2d(x, w, bias, padding=(k - 1) // 2)
        return F.leaky_relu(y, SLOPE) if leaky else y

    def up(name, x, leaky):
        w, bias = layers[name]
        y = F.conv_transpose2d(x, w, bias, stride=2)
        return F.leaky_relu(y, SLOPE) if leaky else y

    def forward(x):
        e1 = conv("e1", x, 3, True)
        e2 = conv("e2", e1, 3, True)
        e3 = conv("e3", F.max_pool2d(e2, 2), 3, True)
        m1 = conv("m1", F.max_pool2d(e3, 2), 3, True)
        m2 = conv("m2", m1, 1, False)
        d1 = conv("d1", torch.cat([up("u1", m2, True), e3], 1), 3, True)
        d2 = conv("d2", torch.cat([up("u2", d1, False), e2], 1), 3, True)
        return F.pixel_shuffle(conv("last", d2, 1, False), 2)

    return forward


def photo_tile():
    """The 64 × 64 photo doubled by pixel repetition, mosaiced RGGB and packed: R, G, G, B."""
    rgb = np.asarray(Image.open(PHOTO).convert("RGB"), dtype=np.float32) / np.float32(255.0)
    assert rgb.shape == (T, T, 3), rgb.shape
    return np.stack([rgb[:, :, 0], rgb[:, :, 1], rgb[:, :, 1], rgb[:, :, 2]]).astype(np.float32)


def tiles(photo):
    noise = SplitMix64(SEED).draw(4 * T * T, 0.5) + np.float32(0.5)
    return {
        "photo": photo,
        "flat": np.full((4, T, T), 0.25, dtype=np.float32),
        "noise": noise.reshape(4, T, T),
    }


def write(outdir):
    os.makedirs(outdir, exist_ok=True)
    photo = photo_tile()
    photo.astype("<f4").tofile(os.path.join(outdir, "photo_tile.f32"))
    torch.set_num_threads(1)

    def save(net, tile, name):
        with torch.no_grad():
            y = net(torch.tensor(tile, dtype=torch.float64).unsqueeze(0))[0].numpy()
        y.astype("<f4").tofile(os.path.join(outdir, name))

    for name, tile in tiles(photo).items():
        save(seeded_unet(SEED), tile, f"unet_{name}.f32")
    # A second draw of the weights, on the photo alone.
    save(seeded_unet(SEED + 1), photo, "unet2_photo.f32")


def main(argv, folder="nn", write=write):
    """Writes the cases into data/<folder> (or the folder given), or with --check compares."""
    check = "--check" in argv
    rest = [a for a in argv if a != "--check"]
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", folder)
    outdir = rest[0] if rest else here
    if not check:
        write(outdir)
        return 0
    with tempfile.TemporaryDirectory() as tmp:
        write(tmp)
        bad = 0
        for name in sorted(os.listdir(tmp)):
            made = np.fromfile(os.path.join(tmp, name), dtype="<f4")
            kept = np.fromfile(os.path.join(outdir, name), dtype="<f4")
            if made.shape != kept.shape or np.max(np.abs(made - kept)) > 1e-6 * max(np.max(np.abs(kept)), 1e-30):
                print(f"{name} differs")
                bad += 1
        return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
