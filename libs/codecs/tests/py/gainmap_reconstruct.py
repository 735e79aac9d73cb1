# gainmap_reconstruct.py DIR W H MW MH N: rebuilds the HDR rendition from the decoded primary
# (DIR/primary.raw, 8-bit sRGB RGB), the decoded gain map (DIR/map.raw, N channels) and the
# ISO 21496-1 block (DIR/iso.bin) by that standard's formula at full headroom, each map pixel
# covering its block of the picture, and prints the median |log2| error of the luminance
# (Rec. 709 weights) against DIR/hdr.f32 (linear RGB floats).
import sys

import numpy as np

d = sys.argv[1]
w, h, mw, mh, n = (int(v) for v in sys.argv[2:7])
sdr8 = np.fromfile(d + "/primary.raw", dtype=np.uint8).reshape(h, w, 3)
gmap = np.fromfile(d + "/map.raw", dtype=np.uint8).reshape(mh, mw, n).astype(np.float64) / 255.0
hdr = np.fromfile(d + "/hdr.f32", dtype="<f4").reshape(h, w, 3)
iso = open(d + "/iso.bin", "rb").read()

assert iso[:28] == b"urn:iso:std:iso:ts:21496:-1\0", iso[:28]
flags = iso[32]
channels = 3 if flags & 0x80 else 1
assert channels == n


def frac(at, signed):
    num = int.from_bytes(iso[at:at + 4], "big", signed=signed)
    den = int.from_bytes(iso[at + 4:at + 8], "big")
    return num / den


base_headroom, alt_headroom = frac(33, False), frac(41, False)
per = []
for c in range(channels):
    at = 49 + 40 * c
    per.append([frac(at, True), frac(at + 8, True), frac(at + 16, False), frac(at + 24, True), frac(at + 32, True)])
per = np.array(per)  # [channel, (min, max, gamma, base offset, alternate offset)]
lo, hi, gamma, k_base, k_alt = (per[:, i] for i in range(5))

# Each map pixel covers a block of scale x scale picture pixels. Whole map rows at a time:
# the picture's float64 temporaries at once cost more in page faults than the arithmetic.
sy, sx = -(-h // mh), -(-w // mw)
weight = 1.0  # displayed at (or above) the alternate headroom
luma = np.array([0.2126, 0.7152, 0.0722])
errors = np.empty((h, w))
step = max(1, 64 // sy)
for m0 in range(0, mh, step):
    y0, y1 = m0 * sy, min(h, (m0 + step) * sy)
    if y0 >= h:
        break
    s8 = sdr8[y0:y1] / 255.0
    sdr = np.where(s8 <= 0.04045, s8 / 12.92, ((s8 + 0.055) / 1.055) ** 2.4)
    up = np.repeat(np.repeat(gmap[m0:m0 + step], sy, axis=0), sx, axis=1)[:y1 - y0, :w, :]
    log_gain = lo + up ** (1.0 / gamma) * (hi - lo)
    rebuilt = (sdr + k_base) * np.exp2(log_gain * weight) - k_alt
    y_rebuilt = np.maximum(rebuilt @ luma, 1e-6)
    y_hdr = np.maximum(hdr[y0:y1] @ luma, 1e-6)
    errors[y0:y1] = np.abs(np.log2(y_rebuilt / y_hdr))
print("median", float(np.median(errors)))
print("headroom", base_headroom, alt_headroom)
