"""Makes the committed test networks with PyTorch's own ONNX exporter (opset 13).

Usage: export_models.py [--check] [OUTDIR]. Writes tests/data/{plain,unet,updown}.onnx (OUTDIR
defaults to the tests/data folder beside this script). With --check it exports into a
temporary folder and compares with the committed files; exit status 1 when one differs. Needs
python3-torch (scripts/install-deps --bench); no test runs this, run it by hand after a change."""

import os
import sys
import tempfile

import torch
from torch import nn


class Plain(nn.Module):
    """1 × 1 and 3 × 3 convolutions, a leaky rectifier after each, then depth-to-space."""

    def __init__(self):
        super().__init__()
        self.a = nn.Conv2d(4, 6, 1)
        self.b = nn.Conv2d(6, 12, 3, padding=1)
        self.act = nn.LeakyReLU(0.2)
        self.shuffle = nn.PixelShuffle(2)

    def forward(self, x):
        return self.shuffle(self.act(self.b(self.act(self.a(x)))))


class UNet(nn.Module):
    """Down by a max-pool, up by a transposed convolution, the skip joined by torch.cat."""

    def __init__(self):
        super().__init__()
        self.enc = nn.Conv2d(4, 8, 3, padding=1)
        self.pool = nn.MaxPool2d(2)
        self.mid = nn.Conv2d(8, 8, 3, padding=1)
        self.up = nn.ConvTranspose2d(8, 8, kernel_size=2, stride=2)
        self.dec = nn.Conv2d(16, 12, 3, padding=1)
        self.shuffle = nn.PixelShuffle(2)

    def forward(self, x):
        skip = nn.functional.leaky_relu(self.enc(x), 0.1)
        y = nn.functional.leaky_relu(self.mid(self.pool(skip)), 0.1)
        y = self.up(y)
        return self.shuffle(self.dec(torch.cat([y, skip], 1)))


class UpDown(nn.Module):
    """A convolution without bias, a rectifier after the transposed convolution."""

    def __init__(self):
        super().__init__()
        self.a = nn.Conv2d(4, 4, 3, padding=1, bias=False)
        self.pool = nn.MaxPool2d(2)
        self.up = nn.ConvTranspose2d(4, 4, kernel_size=2, stride=2)
        self.out = nn.Conv2d(4, 12, 1)
        self.shuffle = nn.PixelShuffle(2)

    def forward(self, x):
        y = self.pool(nn.functional.leaky_relu(self.a(x)))
        y = nn.functional.leaky_relu(self.up(y), 0.3)
        return self.shuffle(self.out(y))


MODELS = {"plain": Plain, "unet": UNet, "updown": UpDown}


def export(out):
    os.makedirs(out, exist_ok=True)
    for name, make in MODELS.items():
        torch.manual_seed(52)
        model = make().eval()
        path = os.path.join(out, name + ".onnx")
        torch.onnx.export(model, torch.zeros(1, 4, 16, 16), path, opset_version=13, input_names=["tile"],
                          output_names=["rgb"])


def main(args):
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    if not check:
        export(args[0] if args else here)
        return 0
    with tempfile.TemporaryDirectory() as tmp:
        export(tmp)
        differ = []
        for name in MODELS:
            with open(os.path.join(tmp, name + ".onnx"), "rb") as a, open(os.path.join(here, name + ".onnx"), "rb") as b:
                if a.read() != b.read():
                    differ.append(name)
        print("differ: " + " ".join(differ) if differ else "same")
        return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
