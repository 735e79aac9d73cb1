"""References for the processor runner, in numpy and OpenCV.

nets DIR           writes DIR/{stack,unet2,slopes}.onnx (onnx.helper, seeded numpy weights):
                   a plain 3 x 3 stack with depth-to-space; a two-level U-Net with max-pools,
                   transposed convolutions and joins; layers with slopes 0, 0.01 and 0.2. And
                   networks of set weights for the self-test: nearest.onnx (each colour's
                   plane copied to its 2 x 2 block), average.onnx (every output the mean of the
                   four planes over 3 x 3), runaway.onnx (weights that overflow),
                   scaled-K.onnx (the mean of the four planes at each cell times K), and
                   flat.onnx (12 channels at the tile's own side: no depth-to-space)
layers MODEL DIR   DIR holds tile.f32 (the packed input, 4 planes of T x T) and layer-K.f32 for
                   every layer K as the runner made it. Each layer is computed in float64 from
                   the graph's own nodes, reading the runner's earlier tensors, so every line
                   stands alone: "layer K C S DIFF LARGEST" (channels, side, the largest
                   absolute difference, the reference's largest magnitude). Then the whole
                   network by OpenCV's ONNX importer (the file with its input and output
                   pinned to the tile's shape) on the same tile beside the last layer:
                   "cv2 DIFF LARGEST".
mosaics IMAGE DIR  IMAGE reduced by box means to 512 x 512 and mosaicked for each Bayer layout
                   (red at column rx, row ry): DIR/mosaic-{rx}{ry}.f32, (512 - ry) rows of
                   (512 - rx) float32 samples in 0..1, so every layout has 256 x 256 cells
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


# ---- networks --------------------------------------------------------------

class Builder:
    def __init__(self, seed):
        self.rng = np.random.default_rng(seed)
        self.nodes, self.inits, self.n = [], [], 0

    def name(self, stem):
        self.n += 1
        return "%s%d" % (stem, self.n)

    def weights(self, dims, fan_in):
        w = (self.rng.standard_normal(dims) / np.sqrt(fan_in)).astype(np.float32)
        name = self.name("w")
        self.inits.append(numpy_helper.from_array(w, name))
        return name

    def bias(self, n):
        name = self.name("b")
        self.inits.append(numpy_helper.from_array((0.1 * self.rng.standard_normal(n)).astype(np.float32), name))
        return name

    def act(self, x, slope):
        if slope is None:
            return x
        y = self.name("a")
        attrs = {} if slope == "default" else {"alpha": slope}
        self.nodes.append(helper.make_node("LeakyRelu", [x], [y], **attrs))
        return y

    def conv(self, x, cin, cout, k, slope=None):
        y = self.name("c")
        w = self.weights([cout, cin, k, k], cin * k * k)
        p = k // 2
        self.nodes.append(helper.make_node("Conv", [x, w, self.bias(cout)], [y], kernel_shape=[k, k], pads=[p] * 4))
        return self.act(y, slope)

    def up(self, x, cin, cout, slope=None):
        y = self.name("u")
        w = self.weights([cin, cout, 2, 2], cin)
        self.nodes.append(helper.make_node("ConvTranspose", [x, w, self.bias(cout)], [y], kernel_shape=[2, 2],
                                           strides=[2, 2]))
        return self.act(y, slope)

    def pool(self, x):
        y = self.name("p")
        self.nodes.append(helper.make_node("MaxPool", [x], [y], kernel_shape=[2, 2], strides=[2, 2]))
        return y

    def concat(self, a, b):
        y = self.name("j")
        self.nodes.append(helper.make_node("Concat", [a, b], [y], axis=1))
        return y

    def shuffle(self, x):
        self.nodes.append(helper.make_node("DepthToSpace", [x], ["rgb"], blocksize=2, mode="CRD"))

    def save(self, path):
        g = helper.make_graph(self.nodes, "g", [helper.make_tensor_value_info("tile", TensorProto.FLOAT, [1, 4, "h", "w"])],
                              [helper.make_tensor_value_info("rgb", TensorProto.FLOAT, [1, 3, "h2", "w2"])], self.inits)
        onnx.save(helper.make_model(g, opset_imports=[helper.make_opsetid("", 13)]), path)


def stack():
    b = Builder(1)
    x = b.conv("tile", 4, 6, 3, 0.2)
    x = b.conv(x, 6, 6, 3, 0.2)
    b.shuffle(b.conv(x, 6, 12, 3))
    return b


def unet2():
    b = Builder(2)
    e0 = b.conv("tile", 4, 8, 3, 0.1)
    e1 = b.conv(b.pool(e0), 8, 12, 3, 0.1)
    m = b.conv(b.pool(e1), 12, 12, 3, 0.1)
    d1 = b.conv(b.concat(b.up(m, 12, 12), e1), 24, 12, 3, 0.1)
    d0 = b.conv(b.concat(e0, b.up(d1, 12, 8)), 16, 12, 3, 0.1)
    b.shuffle(b.conv(d0, 12, 12, 1))
    return b


def slopes():
    b = Builder(3)
    x = b.conv("tile", 4, 8, 3, 0.0)
    x = b.conv(b.pool(x), 8, 8, 1, "default")
    x = b.up(x, 8, 8, 0.2)
    b.shuffle(b.conv(x, 8, 12, 3))
    return b


def fixed(w, b=None):
    """A convolution of set weights (12 outputs) and depth-to-space."""
    f = Builder(0)
    k = w.shape[2]
    f.inits = [numpy_helper.from_array(w.astype(np.float32), "w"),
               numpy_helper.from_array(np.zeros(12, np.float32) if b is None else b.astype(np.float32), "b")]
    f.nodes = [helper.make_node("Conv", ["tile", "w", "b"], ["c"], kernel_shape=[k, k], pads=[k // 2] * 4)]
    f.shuffle("c")
    return f


def nearest():
    w = np.zeros((12, 4, 1, 1))
    for c in range(3):
        for q in range(4):
            # Red from plane 0, blue from plane 3, green from the green of the same row.
            w[4 * c + q, [0, 1 + q // 2, 3][c], 0, 0] = 1
    return fixed(w)


def nets(out):
    for name, make in (("stack", stack), ("unet2", unet2), ("slopes", slopes), ("nearest", nearest)):
        make().save(os.path.join(out, name + ".onnx"))
    fixed(np.full((12, 4, 3, 3), 1 / 36)).save(os.path.join(out, "average.onnx"))
    fixed(np.full((12, 4, 1, 1), 3e38)).save(os.path.join(out, "runaway.onnx"))
    flat = fixed(np.full((12, 4, 1, 1), 0.25))
    flat.nodes.pop()
    flat.nodes[0].output[0] = "rgb"
    flat.save(os.path.join(out, "flat.onnx"))
    for k in ("0.79", "0.81", "1.19", "1.21"):
        fixed(np.full((12, 4, 1, 1), float(k) / 4)).save(os.path.join(out, "scaled-%s.onnx" % k))


# ---- float64 layers --------------------------------------------------------

def conv(x, w, b, pad):
    c, h, wd = x.shape
    k = w.shape[2]
    xp = np.pad(x, ((0, 0), (pad, pad), (pad, pad)))
    out = np.zeros((w.shape[0], h, wd))
    for ky in range(k):
        for kx in range(k):
            out += np.einsum("oc,chw->ohw", w[:, :, ky, kx], xp[:, ky:ky + h, kx:kx + wd])
    return out + b[:, None, None]


def up(x, w, b):
    c, h, wd = x.shape
    out = np.zeros((w.shape[1], 2 * h, 2 * wd))
    for dy in range(2):
        for dx in range(2):
            out[:, dy::2, dx::2] = np.einsum("io,ihw->ohw", w[:, :, dy, dx], x)
    return out + b[:, None, None]


def pool(x):
    c, h, w = x.shape
    return x.reshape(c, h // 2, 2, w // 2, 2).max(axis=(2, 4))


def depth_to_space(x):
    c, h, w = x.shape
    return x.reshape(c // 4, 2, 2, h, w).transpose(0, 3, 1, 4, 2).reshape(c // 4, 2 * h, 2 * w)


def read_f32(path, shape):
    return np.fromfile(path, dtype="<f4").astype(np.float64).reshape(shape)


def layers(model, folder):
    m = onnx.load(model)
    g = m.graph
    inits = {t.name: numpy_helper.to_array(t).astype(np.float64) for t in g.initializer}
    tile = np.fromfile(os.path.join(folder, "tile.f32"), dtype="<f4")
    t = int(round(np.sqrt(tile.size // 4)))
    env = {g.input[0].name: tile.astype(np.float64).reshape(4, t, t)}
    nodes = list(g.node)
    k = 0
    for i, n in enumerate(nodes):
        a = [env[name] if name in env else inits[name] for name in n.input]
        attrs = {x.name: helper.get_attribute_value(x) for x in n.attribute}
        if n.op_type == "Conv":
            v = conv(a[0], a[1], a[2] if len(a) > 2 else np.zeros(a[1].shape[0]), a[1].shape[2] // 2)
        elif n.op_type == "ConvTranspose":
            v = up(a[0], a[1], a[2] if len(a) > 2 else np.zeros(a[1].shape[1]))
        elif n.op_type == "LeakyRelu":
            v = np.where(a[0] < 0, a[0] * np.float64(np.float32(attrs.get("alpha", 0.01))), a[0])
        elif n.op_type == "MaxPool":
            v = pool(a[0])
        elif n.op_type == "Concat":
            v = np.concatenate(a, axis=0)
        elif n.op_type == "DepthToSpace":
            v = depth_to_space(a[0])
        else:
            raise SystemExit("no reference for " + n.op_type)
        nxt = nodes[i + 1] if i + 1 < len(nodes) else None
        fused = n.op_type in ("Conv", "ConvTranspose") and nxt is not None and nxt.op_type == "LeakyRelu" \
            and nxt.input[0] == n.output[0]
        if n.op_type == "Concat" or fused:
            env[n.output[0]] = v
            continue
        ours = read_f32(os.path.join(folder, "layer-%d.f32" % k), v.shape)
        print("layer %d %d %d %.9g %.9g" % (k, v.shape[0], v.shape[1], np.abs(ours - v).max(), np.abs(v).max()))
        env[n.output[0]] = ours  # the next layers read the runner's own tensor
        k += 1
    last = read_f32(os.path.join(folder, "layer-%d.f32" % (k - 1)), (3, 2 * t, 2 * t))

    # OpenCV's importer works out every shape when it reads the file, so the file's input and
    # output are pinned to this tile first (weights and nodes untouched).
    import cv2
    for value, dims in ((g.input[0], [1, 4, t, t]), (g.output[0], [1, 3, 2 * t, 2 * t])):
        value.type.tensor_type.shape.Clear()
        for d in dims:
            value.type.tensor_type.shape.dim.add().dim_value = d
    del g.value_info[:]
    pinned = os.path.join(folder, "pinned.onnx")
    onnx.save(m, pinned)
    net = cv2.dnn.readNetFromONNX(pinned)
    net.setInput(tile.reshape(1, 4, t, t))
    whole = net.forward().astype(np.float64).reshape(3, 2 * t, 2 * t)
    print("cv2 %.9g %.9g" % (np.abs(whole - last).max(), np.abs(whole).max()))


# ---- mosaics ---------------------------------------------------------------

def mosaics(image, out):
    from PIL import Image
    im = Image.open(image)
    scale = 65535.0 if im.mode.startswith("I;16") else 255.0
    a = np.asarray(im.convert("RGB"), dtype=np.float64) / scale
    h, w = a.shape[0] // 512, a.shape[1] // 512
    small = a[:512 * h, :512 * w].reshape(512, h, 512, w, 3).mean(axis=(1, 3))
    for ry in (0, 1):
        for rx in (0, 1):
            rows, cols = 512 - ry, 512 - rx
            m = np.empty((rows, cols))
            yy, xx = np.mgrid[0:rows, 0:cols]
            # The red site at (rx, ry) of each 2 x 2 repeat, blue on its diagonal, green else.
            red = ((xx % 2) == rx) & ((yy % 2) == ry)
            blue = ((xx % 2) != rx) & ((yy % 2) != ry)
            channel = np.where(red, 0, np.where(blue, 2, 1))
            m = np.take_along_axis(small[:rows, :cols], channel[..., None], axis=2)[..., 0]
            m.astype("<f4").tofile(os.path.join(out, "mosaic-%d%d.f32" % (rx, ry)))


if __name__ == "__main__":
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "nets":
        nets(*args)
    elif mode == "layers":
        layers(*args)
    elif mode == "mosaics":
        mosaics(*args)
    else:
        raise SystemExit("unknown mode " + mode)
