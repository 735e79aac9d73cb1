"""Trains the tiny denoise network the engine's end-to-end denoise test runs, and writes it
with its description: tiny.onnx and denoise-model.json beside this script.

Run by hand, never by a test: /usr/bin/python3 train_tiny.py [OUT_DIR]. Needs python3-torch
(scripts/install-deps --bench) and libjxl-testdata. Fixed seed and steps; it trains on
libjxl-testdata pictures other than hdr_room.png, which the test denoises, with the noise of
mosaic.py at exposures from 0.3 to 1. A few minutes on four processor threads."""

import json
import os
import sys

import numpy as np
import torch
from torch import nn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mosaic  # noqa: E402

TESTDATA = "/usr/share/libjxl-testdata"
PICTURES = [
    "jxl/flower/flower.png",
    "external/wesaturate/500px/cvo9xd_keong_macan_srgb8.png",
    "external/wesaturate/500px/tmshre_riaphotographs_srgb8.png",
    "external/wesaturate/500px/u76c0g_bliznaca_srgb8.png",
]
SEED = 2590
STEPS = 2400
BATCH = 8
CROP = 128  # pixels: 64 × 64 cells
TILE = 64
OVERLAP = 16


class Tiny(nn.Module):
    """Three 3 × 3 convolutions, then one over their features beside the packed input, to the
    12 channels that depth-to-space turns into RGB at twice the side."""

    def __init__(self):
        super().__init__()
        self.a = nn.Conv2d(4, 32, 3, padding=1)
        self.b = nn.Conv2d(32, 32, 3, padding=1)
        self.c = nn.Conv2d(32, 32, 3, padding=1)
        self.out = nn.Conv2d(36, 12, 3, padding=1)
        self.shuffle = nn.PixelShuffle(2)

    def forward(self, x):
        y = nn.functional.leaky_relu(self.a(x), 0.1)
        y = nn.functional.leaky_relu(self.b(y), 0.1)
        y = nn.functional.leaky_relu(self.c(y), 0.1)
        return self.shuffle(self.out(torch.cat([y, x], 1)))


def pack(mosaic_rggb):
    """The four planes of an RGGB mosaic: red, green of the red rows, green of the blue rows, blue."""
    return np.stack([mosaic_rggb[0::2, 0::2], mosaic_rggb[0::2, 1::2], mosaic_rggb[1::2, 0::2], mosaic_rggb[1::2, 1::2]])


def batches(pictures, rng):
    while True:
        inputs, targets = [], []
        for _ in range(BATCH):
            clean = pictures[rng.integers(len(pictures))]
            height, width, _ = clean.shape
            y = 2 * rng.integers((height - CROP) // 2)
            x = 2 * rng.integers((width - CROP) // 2)
            crop = clean[y:y + CROP, x:x + CROP] * rng.uniform(0.3, 1.0)
            inputs.append(pack(mosaic.normalised(mosaic.noisy_samples(crop, rng))))
            targets.append(crop.transpose(2, 0, 1))
        yield (torch.tensor(np.stack(inputs), dtype=torch.float32), torch.tensor(np.stack(targets), dtype=torch.float32))


def main(out_dir):
    torch.manual_seed(SEED)
    torch.set_num_threads(4)
    rng = np.random.default_rng(SEED)
    pictures = [mosaic.read_rgb(os.path.join(TESTDATA, p)) for p in PICTURES]
    model = Tiny()
    optimiser = torch.optim.Adam(model.parameters(), lr=2e-3)
    schedule = torch.optim.lr_scheduler.StepLR(optimiser, step_size=STEPS // 3, gamma=0.3)
    feed = batches(pictures, rng)
    for step in range(STEPS):
        noisy, clean = next(feed)
        loss = nn.functional.mse_loss(model(noisy), clean)
        optimiser.zero_grad()
        loss.backward()
        optimiser.step()
        schedule.step()
        if step % 100 == 0 or step == STEPS - 1:
            print("step", step, "psnr", float(10 * torch.log10(1 / loss)), flush=True)
    model.eval()
    path = os.path.join(out_dir, "tiny.onnx")
    torch.onnx.export(model, torch.zeros(1, 4, TILE, TILE), path, opset_version=13, input_names=["tile"],
                      output_names=["rgb"])
    description = {
        "id": "tiny-e2e",
        "name": "Tiny test denoiser",
        "version": "1",
        "provenance": "trained by train_tiny.py on libjxl-testdata pictures with the noise of mosaic.py",
        "domain": "bayerToRgb",
        "tile": TILE,
        "overlap": OVERLAP,
        "gain": {"kind": "none"},
    }
    with open(os.path.join(out_dir, "denoise-model.json"), "w") as f:
        json.dump(description, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
