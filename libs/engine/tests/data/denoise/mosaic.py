"""Noisy raw mosaics of clean pictures, and how far a picture is from its clean one.

A picture is read through ImageMagick ("convert … -depth 16 rgb:-", since Pillow narrows
48-bit PNGs to 8 bits) as RGB in 0..1, mosaiced RGGB, exposed to keep its highlights below the
sensor's clip (where the denoise run falls back to the undenoised samples), given
Poisson-Gaussian noise from a fixed seed and quantised to 14 bits above a black level. The
training script imports it; the engine's denoise test runs it:

  mosaic.py make PICTURE OUT_DIR   writes OUT_DIR/mosaic.u16 (the raw samples, little-endian,
                                   height × width) and OUT_DIR/clean.f32 (the clean RGB, height ×
                                   width × 3, in the mosaic's normalised units) and prints
                                   "size W H", "levels BLACK WHITE" and "bilinear PSNR" of the
                                   noisy mosaic demosaiced bilinearly against the clean picture.
  mosaic.py psnr OUT_DIR PICTURE   prints "psnr PSNR" of PICTURE (height × width × 3 float32)
                                   against OUT_DIR/clean.f32."""

import os
import subprocess
import sys

import numpy as np

BLACK = 512
WHITE = 16383
FULL_WELL = 100.0  # electrons at the white level: the shot noise
READ_NOISE = 0.008  # of the white level: the Gaussian part
EXPOSURE = 0.6  # the clean picture's white on the sensor: highlights well below the clip
SEED = 259


def read_rgb(path):
    """The picture as float64 RGB in 0..1, height × width × 3."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    width, height = (int(v) for v in size.split())
    raw = subprocess.run(["convert", path, "-depth", "16", "-endian", "LSB", "rgb:-"], check=True,
                         capture_output=True).stdout
    return np.frombuffer(raw, dtype="<u2").reshape(height, width, 3).astype(np.float64) / 65535.0


def colour_sites(height, width):
    """Per pixel the colour of its filter (0 red, 1 green, 2 blue) for RGGB."""
    y, x = np.mgrid[0:height, 0:width]
    return np.where((y % 2 == 0) & (x % 2 == 0), 0, np.where((y % 2 == 1) & (x % 2 == 1), 2, 1))


def noisy_samples(clean, rng):
    """The clean picture's RGGB mosaic with Poisson-Gaussian noise, as 14-bit samples."""
    height, width, _ = clean.shape
    sites = colour_sites(height, width)
    signal = np.take_along_axis(clean, sites[..., None], axis=2)[..., 0]
    noisy = rng.poisson(signal * FULL_WELL) / FULL_WELL + rng.normal(0.0, READ_NOISE, signal.shape)
    return np.clip(np.rint(BLACK + noisy * (WHITE - BLACK)), 0, WHITE).astype(np.uint16)


def normalised(samples):
    return (samples.astype(np.float64) - BLACK) / (WHITE - BLACK)


def bilinear(mosaic):
    """The usual bilinear demosaic of an RGGB mosaic in normalised units."""
    height, width = mosaic.shape
    sites = colour_sites(height, width)
    padded_sites = np.pad(sites, 1, mode="reflect")
    padded = np.pad(mosaic, 1, mode="reflect")
    out = np.zeros((height, width, 3))
    weights = np.array([[1, 2, 1], [2, 4, 2], [1, 2, 1]], dtype=np.float64)
    for colour in range(3):
        total = np.zeros((height, width))
        count = np.zeros((height, width))
        for dy in range(3):
            for dx in range(3):
                w = weights[dy, dx] if colour != 1 else (0 if (dy != 1 and dx != 1) else weights[dy, dx])
                here = padded_sites[dy:dy + height, dx:dx + width] == colour
                total += w * here * padded[dy:dy + height, dx:dx + width]
                count += w * here
        out[..., colour] = total / count
    return out


def psnr(picture, clean):
    mse = np.mean((picture - clean) ** 2)
    return 10.0 * np.log10(1.0 / mse)


def make(picture, out_dir):
    clean = read_rgb(picture) * EXPOSURE
    samples = noisy_samples(clean, np.random.default_rng(SEED))
    samples.astype("<u2").tofile(os.path.join(out_dir, "mosaic.u16"))
    clean.astype("<f4").tofile(os.path.join(out_dir, "clean.f32"))
    height, width, _ = clean.shape
    print("size", width, height)
    print("levels", BLACK, WHITE)
    print("bilinear", psnr(bilinear(normalised(samples)), clean))


def compare(out_dir, picture):
    clean = np.fromfile(os.path.join(out_dir, "clean.f32"), dtype="<f4").astype(np.float64)
    made = np.fromfile(picture, dtype="<f4").astype(np.float64)
    if made.shape != clean.shape:
        raise SystemExit("the picture has %d values, the clean one %d" % (made.size, clean.size))
    print("psnr", psnr(made, clean))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "psnr":
        compare(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit(__doc__)
