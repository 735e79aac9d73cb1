"""The network and the PyTorch peer of bench_denoise.

Usage:
  denoise_peer.py make DIR
      writes DIR/unet.onnx (onnx.helper, seeded numpy weights): a tiny U-Net of 16 channels at
      the tile's side and 32 at half of it (two 3 x 3 convolutions at each level, a max-pool
      down, a transposed convolution up, the skip joined, a 1 x 1 convolution to 12 channels,
      depth-to-space), leaky rectifiers after every convolution but the last.
  denoise_peer.py torch MODEL TILES SIDE THREADS REPEATS
      the network built in PyTorch from the file's nodes and weights, run under
      torch.inference_mode() and torch.set_num_threads(THREADS) over the packed tiles in TILES
      (float32, 4 planes of SIDE x SIDE each), in batches of 4 as the runner computes 4 tiles at
      once; prints "seconds S tiles N" with S the median time of all tiles over REPEATS runs
      (after one run to warm up).
Needs python3-onnx, and python3-torch for the peer (scripts/install-deps --bench); exits with
status 3 and a line saying so when PyTorch is missing."""

import os
import statistics
import sys
import time

import numpy as np


def make(out):
    import onnx
    from onnx import TensorProto, helper, numpy_helper

    rng = np.random.default_rng(52)
    nodes, inits = [], []
    count = [0]

    def name(stem):
        count[0] += 1
        return "%s%d" % (stem, count[0])

    def weights(dims, fan_in):
        n = name("w")
        inits.append(numpy_helper.from_array((rng.standard_normal(dims) / np.sqrt(fan_in)).astype(np.float32), n))
        return n

    def bias(channels):
        n = name("b")
        inits.append(numpy_helper.from_array((0.05 * rng.standard_normal(channels)).astype(np.float32), n))
        return n

    def leaky(x):
        y = name("a")
        nodes.append(helper.make_node("LeakyRelu", [x], [y], alpha=0.1))
        return y

    def conv(x, cin, cout, k, act=True):
        y = name("c")
        nodes.append(helper.make_node("Conv", [x, weights([cout, cin, k, k], cin * k * k), bias(cout)], [y],
                                      kernel_shape=[k, k], pads=[k // 2] * 4))
        return leaky(y) if act else y

    e0 = conv(conv("tile", 4, 16, 3), 16, 16, 3)
    p = name("p")
    nodes.append(helper.make_node("MaxPool", [e0], [p], kernel_shape=[2, 2], strides=[2, 2]))
    e1 = conv(conv(p, 16, 32, 3), 32, 32, 3)
    u = name("u")
    nodes.append(helper.make_node("ConvTranspose", [e1, weights([32, 16, 2, 2], 32), bias(16)], [u], kernel_shape=[2, 2],
                                  strides=[2, 2]))
    j = name("j")
    nodes.append(helper.make_node("Concat", [leaky(u), e0], [j], axis=1))
    last = conv(conv(j, 32, 16, 3), 16, 12, 1, act=False)
    nodes.append(helper.make_node("DepthToSpace", [last], ["rgb"], blocksize=2, mode="CRD"))
    g = helper.make_graph(nodes, "unet", [helper.make_tensor_value_info("tile", TensorProto.FLOAT, [1, 4, "h", "w"])],
                          [helper.make_tensor_value_info("rgb", TensorProto.FLOAT, [1, 3, "h2", "w2"])], inits)
    onnx.save(helper.make_model(g, opset_imports=[helper.make_opsetid("", 13)]), os.path.join(out, "unet.onnx"))


def torch_net(path):
    import onnx
    import torch
    import torch.nn.functional as F
    from onnx import helper, numpy_helper

    g = onnx.load(path).graph
    weights = {t.name: torch.from_numpy(numpy_helper.to_array(t).copy()) for t in g.initializer}
    nodes = list(g.node)

    def run(x):
        env = {g.input[0].name: x}
        for n in nodes:
            a = [env[i] if i in env else weights[i] for i in n.input]
            attrs = {k.name: helper.get_attribute_value(k) for k in n.attribute}
            if n.op_type == "Conv":
                y = F.conv2d(a[0], a[1], a[2], padding=a[1].shape[2] // 2)
            elif n.op_type == "ConvTranspose":
                y = F.conv_transpose2d(a[0], a[1], a[2], stride=2)
            elif n.op_type == "LeakyRelu":
                y = F.leaky_relu(a[0], attrs.get("alpha", 0.01))
            elif n.op_type == "MaxPool":
                y = F.max_pool2d(a[0], 2)
            elif n.op_type == "Concat":
                y = torch.cat(a, 1)
            elif n.op_type == "DepthToSpace":
                y = F.pixel_shuffle(a[0], 2)
            else:
                raise SystemExit("no PyTorch form of " + n.op_type)
            env[n.output[0]] = y
        return env[g.output[0].name]

    return run


def peer(model, tiles, side, threads, repeats):
    try:
        import torch
    except ImportError:
        print("python3-torch is missing (scripts/install-deps --bench)")
        sys.exit(3)
    torch.set_num_threads(threads)
    side = int(side)
    x = torch.from_numpy(np.fromfile(tiles, dtype="<f4").reshape(-1, 4, side, side))
    net = torch_net(model)
    batches = [x[k:k + 4] for k in range(0, x.shape[0], 4)]

    def all_tiles():
        for b in batches:
            net(b)

    with torch.inference_mode():
        all_tiles()
        times = []
        for _ in range(repeats):
            t = time.perf_counter()
            all_tiles()
            times.append(time.perf_counter() - t)
    print("seconds %.6f tiles %d" % (statistics.median(times), x.shape[0]))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        peer(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6]))
