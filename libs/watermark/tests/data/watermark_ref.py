# References for watermark drawing.
#   srgb SPACE R G B ...   : 8-bit sRGB colours encoded in an output space, from the published
#                            primaries and white points with Bradford adaptation
#   logo LOGO.png PIC.raw W H X0 Y0 OPACITY : the picture (raw RGBA8) with the logo blended
#                            at its own size with its top-left corner at (X0, Y0)
import sys
import numpy as np

SPACES = {
    "displayP3": ((0.680, 0.320), (0.265, 0.690), (0.150, 0.060), (0.3127, 0.3290), ("srgb",)),
    "adobeRgb": ((0.64, 0.33), (0.21, 0.71), (0.15, 0.06), (0.3127, 0.3290), ("gamma", 563 / 256)),
    "proPhoto": ((0.7347, 0.2653), (0.1596, 0.8404), (0.0366, 0.0001), (0.3457, 0.3585), ("gamma", 1.8)),
    "rec2020": ((0.708, 0.292), (0.170, 0.797), (0.131, 0.046), (0.3127, 0.3290), ("rec709",)),
}
SRGB = ((0.64, 0.33), (0.30, 0.60), (0.15, 0.06), (0.3127, 0.3290))
BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])

def xyz(xy):
    x, y = xy
    return np.array([x / y, 1.0, (1 - x - y) / y])

def to_xyz(r, g, b, w):
    p = np.column_stack([xyz(r), xyz(g), xyz(b)])
    return p * np.linalg.solve(p, xyz(w))

def adapt(src_w, dst_w):
    s, d = BRADFORD @ xyz(src_w), BRADFORD @ xyz(dst_w)
    return np.linalg.inv(BRADFORD) @ np.diag(d / s) @ BRADFORD

def srgb_decode(v):
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)

def encode(v, curve):
    v = np.clip(v, 0, 1)
    if curve[0] == "srgb":
        return np.where(v <= 0.0031308, v * 12.92, 1.055 * v ** (1 / 2.4) - 0.055)
    if curve[0] == "gamma":
        return v ** (1 / curve[1])
    return np.where(v < 0.018053968510807, v * 4.5, 1.09929682680944 * v ** 0.45 - 0.09929682680944)

def srgb_in(space, rgb):
    r, g, b, w, curve = SPACES[space]
    m = np.linalg.inv(to_xyz(r, g, b, w)) @ adapt(SRGB[3], w) @ to_xyz(*SRGB)
    lin = srgb_decode(np.array(rgb, dtype=np.float64) / 255.0)
    return np.minimum(np.floor(encode(m @ lin, curve) * 255 + 0.5), 255).astype(int)

if sys.argv[1] == "srgb":
    space = sys.argv[2]
    vals = [int(v) for v in sys.argv[3:]]
    out = []
    for i in range(0, len(vals), 3):
        out.extend(srgb_in(space, vals[i:i + 3]).tolist())
    print(" ".join(str(v) for v in out))
else:
    from PIL import Image
    logo = np.asarray(Image.open(sys.argv[2]).convert("RGBA"), dtype=np.float32)
    w, h, x0, y0 = (int(v) for v in sys.argv[4:8])
    opacity = np.float32(float(sys.argv[8]))
    pic = np.fromfile(sys.argv[3], dtype=np.uint8).reshape(h, w, 4).astype(np.float32)
    a = logo[:, :, 3:4] / np.float32(255)
    with np.errstate(divide="ignore", invalid="ignore"):
        colour = np.clip(np.floor(a * logo[:, :, :3] / a + 0.5), 0, 255)
    lh, lw = logo.shape[:2]
    region = pic[y0:y0 + lh, x0:x0 + lw, :3]
    t = opacity * a
    blended = np.floor(region + t * (colour - region) + 0.5)
    region[:] = np.where(a > 0.0001, np.minimum(blended, 255), region)
    print(" ".join(str(int(v)) for v in pic.reshape(-1)))
