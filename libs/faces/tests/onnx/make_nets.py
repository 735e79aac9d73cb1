"""Seeded face networks of the shapes the program runs: a YuNet-shaped detector and a residual
recogniser, written with onnx.helper.

Usage:
  make_nets.py OUT.onnx detector SIDE [--width C] [--seed S]
      input [1, 3, SIDE, SIDE] (SIDE a multiple of 32); a backbone of depthwise-separable units
      (1x1 conv, 3x3 depthwise conv, batch normalisation, ReLU) with 2x2 max pools down to
      strides 8, 16 and 32, a top-down neck (nearest 2x upsampling and Add), and heads at each
      stride giving cls, obj (sigmoid), bbox and kps as [1, positions, channels] (Transpose
      and Reshape): 12 outputs named cls_8 ... kps_32. --head-bias B adds B to the biases of the
      cls and obj heads (so that more cells score above one half); --input-gain G scales the first
      convolution's weights (1/128 keeps the values of a 0 ... 255 picture near 1 throughout).
  make_nets.py OUT.onnx recogniser DIM [--width W] [--blocks a,b,c,d] [--seed S]
      input [1, 3, 112, 112]; a stem conv with batch normalisation and PRelu, four stages of
      residual units (BN, 3x3 conv, BN, PRelu, 3x3 conv with stride 2, BN, plus a 1x1 conv
      shortcut with stride 2) down to 7 x 7, then BN, Flatten, Gemm to DIM and a final BN:
      one output "embedding" [1, DIM]. Stage widths W, 2W, 4W, 8W (default W 64, blocks 2,2,2,2).
The weights are He-scaled normals and near-identity normalisations from numpy's generator
seeded with S (default 2027), so the same arguments give the same bytes."""

import argparse
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


class Builder:
    def __init__(self, seed):
        self.rng = np.random.default_rng(seed)
        self.nodes, self.weights, self.count = [], [], 0

    def name(self, stem):
        self.count += 1
        return "%s_%d" % (stem, self.count)

    def weight(self, stem, array):
        n = self.name(stem)
        self.weights.append(numpy_helper.from_array(np.asarray(array, dtype=np.float32), n))
        return n

    def node(self, op, inputs, stem=None, **attrs):
        out = self.name(stem or op.lower())
        self.nodes.append(helper.make_node(op, inputs, [out], **attrs))
        return out

    def conv(self, x, cin, cout, k=3, stride=1, group=1, bias=True, bias_shift=0.0, gain=1.0):
        fan_in = cin // group * k * k
        w = self.weight("w", self.rng.standard_normal((cout, cin // group, k, k)) * np.sqrt(2.0 / fan_in) * gain)
        inputs = [x, w]
        if bias:
            inputs.append(self.weight("b", self.rng.standard_normal(cout) * 0.05 + bias_shift))
        p = k // 2
        return self.node("Conv", inputs, kernel_shape=[k, k], strides=[stride, stride], pads=[p, p, p, p], group=group)

    def bn(self, x, c):
        s = self.weight("bn_s", 1.0 + 0.1 * self.rng.standard_normal(c))
        b = self.weight("bn_b", 0.05 * self.rng.standard_normal(c))
        m = self.weight("bn_m", 0.05 * self.rng.standard_normal(c))
        v = self.weight("bn_v", 1.0 + 0.1 * np.abs(self.rng.standard_normal(c)))
        return self.node("BatchNormalization", [x, s, b, m, v], epsilon=1e-5)

    def prelu(self, x, c):
        return self.node("PRelu", [x, self.weight("slope", 0.25 + 0.01 * self.rng.standard_normal((c, 1, 1)))])

    def model(self, inputs, outputs):
        g = helper.make_graph(self.nodes, "net", inputs, outputs, self.weights)
        return helper.make_model(g, opset_imports=[helper.make_opsetid("", 13)], producer_name="zorva make_nets")


def detector(side, width, seed, head_bias=0.0, input_gain=1.0):
    assert side % 32 == 0, "the side must be a multiple of 32"
    b = Builder(seed)

    def unit(x, cin, cout):
        y = b.conv(x, cin, cout, k=1, bias=False)
        y = b.conv(y, cout, cout, k=3, group=cout)
        return b.node("Relu", [b.bn(y, cout)])

    def pool(x):
        return b.node("MaxPool", [x], kernel_shape=[2, 2], strides=[2, 2])

    c = width
    x = b.node("Relu", [b.conv("input", 3, 16, stride=2, gain=input_gain)])
    x = unit(x, 16, 16)
    x = unit(pool(x), 16, c)
    x = unit(x, c, c)
    f8 = unit(unit(pool(x), c, c), c, c)
    f16 = unit(unit(pool(f8), c, c), c, c)
    f32 = unit(unit(pool(f16), c, c), c, c)
    scales = b.weight("scales", [1, 1, 2, 2])
    roi = b.weight("roi", np.zeros(0))
    up = lambda y: b.node("Resize", [y, roi, scales], mode="nearest", coordinate_transformation_mode="asymmetric",
                          nearest_mode="floor")
    n16 = unit(b.node("Add", [f16, up(f32)]), c, c)
    n8 = unit(b.node("Add", [f8, up(n16)]), c, c)
    outputs, infos = [], []
    for stride, f in ((8, n8), (16, n16), (32, f32)):
        h = unit(f, c, c)
        positions = (side // stride) ** 2
        for head, channels in (("cls", 1), ("obj", 1), ("bbox", 4), ("kps", 10)):
            y = b.conv(h, c, channels, k=1, bias_shift=head_bias if head in ("cls", "obj") else 0.0)
            y = b.node("Transpose", [y], perm=[0, 2, 3, 1])
            y = b.node("Reshape", [y, b.weight_int("shape", [1, -1, channels])])
            if head in ("cls", "obj"):
                y = b.node("Sigmoid", [y])
            name = "%s_%d" % (head, stride)
            b.nodes.append(helper.make_node("Identity", [y], [name]))
            infos.append(helper.make_tensor_value_info(name, TensorProto.FLOAT, [1, positions, channels]))
    return b.model([helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, side, side])], infos)


def recogniser(dim, width, blocks, seed):
    b = Builder(seed)
    x = b.prelu(b.bn(b.conv("input", 3, width, bias=False), width), width)
    cin = width
    for stage, count in enumerate(blocks):
        cout = width * (2 ** stage)
        for k in range(count):
            stride = 2 if k == 0 else 1
            y = b.bn(x, cin)
            y = b.conv(y, cin, cout, bias=False)
            y = b.prelu(b.bn(y, cout), cout)
            y = b.bn(b.conv(y, cout, cout, stride=stride, bias=False), cout)
            shortcut = x
            if stride != 1 or cin != cout:
                shortcut = b.bn(b.conv(x, cin, cout, k=1, stride=stride, bias=False), cout)
            x = b.node("Add", [y, shortcut])
            cin = cout
    x = b.node("Flatten", [b.bn(x, cin)], axis=1)
    k = cin * 7 * 7
    fc_w = b.weight("fc_w", b.rng.standard_normal((dim, k)) * np.sqrt(1.0 / k))
    fc_b = b.weight("fc_b", 0.01 * b.rng.standard_normal(dim))
    x = b.node("Gemm", [x, fc_w, fc_b], transB=1)
    x = b.bn(x, dim)
    b.nodes.append(helper.make_node("Identity", [x], ["embedding"]))
    return b.model([helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 112, 112])],
                   [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, [1, dim])])


def weight_int(self, stem, values):
    n = self.name(stem)
    self.weights.append(numpy_helper.from_array(np.asarray(values, dtype=np.int64), n))
    return n


Builder.weight_int = weight_int


def main(argv):
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("kind", choices=("detector", "recogniser"))
    p.add_argument("size", type=int)
    p.add_argument("--width", type=int)
    p.add_argument("--blocks", default="2,2,2,2")
    p.add_argument("--seed", type=int, default=2027)
    p.add_argument("--head-bias", type=float, default=0.0)
    p.add_argument("--input-gain", type=float, default=1.0)
    a = p.parse_args(argv)
    if a.kind == "detector":
        m = detector(a.size, a.width or 64, a.seed, a.head_bias, a.input_gain)
    else:
        m = recogniser(a.size, a.width or 64, [int(v) for v in a.blocks.split(",")], a.seed)
    onnx.checker.check_model(m)
    onnx.save(m, a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
