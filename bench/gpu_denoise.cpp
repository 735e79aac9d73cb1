// A denoise tile through the GPU runner beside the processor runner and PyTorch, one run:
//   GpuTile     one T = 256 tile at a time through gpu::nn::NetRunner (the software device
//               here: real-GPU figures need a GPU)
//   CpuTiles    one tile per processor at once through denoise::cpu::NetRunner on the shared
//               pool; the time is per tile (wall time over the tiles)
// Counters: ms_per_tile on each, and on GpuTile of_cpu (the CPU's time per tile over the
// GPU's) and of_torch (PyTorch's over the GPU's). PyTorch runs the same shapes in float32 on
// the CPU with one tile per thread and the same thread count, its median batch over the
// tiles; without python3-torch (scripts/install-deps --bench) its numbers are missing and the
// program says why. The network is a four-level U-Net (24 to 192 channels, joins at every
// level) of about 1.08 million weights, drawn from a fixed seed.
//
//   build/libs/gpu/bench_gpu_denoise
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "python_peer.h"
#include "zorva/base/parallel.h"
#include "zorva/denoise/cpu/net_runner.h"
#include "zorva/gpu/nn/runner.h"

namespace {

namespace dn = zorva::denoise::net;

// Side of the network's input tile. The three pools halve it to 128, 64 and 32, so it has to stay
// a multiple of 8 for the upsampled values to match the skips they are joined with.
constexpr std::size_t T = 256;

// Counts the processors in this process's affinity mask rather than those of the machine, so a run
// pinned to four cores uses four. If the mask can't be read, the answer is 1.
int processors() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Collects the network's operations along with the channel count of each value they yield. Value 0
// is the four-channel input and operation i yields value i + 1, so a method that adds an operation
// must also push one channel count, or later indices point at the wrong value.
struct Builder {
    std::mt19937 rng{20270101};
    std::vector<dn::Op> ops;
    std::vector<std::uint64_t> channels{4};
    std::uint64_t weights = 0;

    // Weights come from one generator in call order, so adding or moving a layer changes the
    // values of those after it. Biases are drawn here too and count towards the total: the first
    // convolution adds 4 * 24 * 9 + 24 = 888.
    std::vector<float> draw(std::size_t n, float scale) {
        std::uniform_real_distribution<float> u(-scale, scale);
        std::vector<float> v(n);
        for (auto& x : v) x = u(rng);
        weights += n;
        return v;
    }
    // With s set, value s is joined to x and the input width is the sum of both. The scale shrinks
    // with the root of the inputs per output, so activations don't grow with the width: 24
    // channels and a 3 × 3 kernel give 1 / sqrt(216), about 0.068.
    std::size_t conv(std::size_t x, std::optional<std::size_t> s, std::uint64_t cout, std::uint32_t k, bool leaky) {
        const std::uint64_t cin = channels[x] + (s ? channels[*s] : 0);
        auto w = draw(cout * cin * k * k, 1.0f / std::sqrt(float(cin * k * k)));
        auto b = draw(cout, 0.05f);
        const std::optional<float> slope = leaky ? std::optional(0.2f) : std::nullopt;
        if (s)
            ops.push_back(dn::JoinConv{x, *s, cin, cout, k, std::move(w), std::move(b), slope});
        else
            ops.push_back(dn::Conv{x, cin, cout, k, std::move(w), std::move(b), slope});
        return push(cout);
    }
    // Each pair of channels has a 2 × 2 kernel, hence the factor 4. At stride 2 the kernels don't
    // overlap, so an output pixel sums cin products and the scale leaves the 4 out.
    std::size_t up(std::size_t x, std::uint64_t cout) {
        const std::uint64_t cin = channels[x];
        auto w = draw(cin * cout * 4, 1.0f / std::sqrt(float(cin)));
        ops.push_back(dn::Up{x, cin, cout, std::move(w), draw(cout, 0.05f), 0.2f});
        return push(cout);
    }
    std::size_t pool(std::size_t x) {
        ops.push_back(dn::Pool{x});
        return push(channels[x]);
    }
    std::size_t push(std::uint64_t c) {
        channels.push_back(c);
        return channels.size() - 1;
    }
};

// Widths 24, 48, 96 and 192; two 3 × 3 convolutions a level, joins on the way up.
dn::Net unet() {
    Builder b;
    const std::uint64_t w[] = {24, 48, 96, 192};
    std::vector<std::size_t> skips;
    std::size_t x = 0;
    for (int level = 0; level < 4; ++level) {
        x = b.conv(b.conv(x, {}, w[level], 3, true), {}, w[level], 3, true);
        // The deepest level neither pools nor leaves a skip, so skips[level] exists for levels 0
        // to 2, which the way up reads in reverse.
        if (level < 3) {
            skips.push_back(x);
            x = b.pool(x);
        }
    }
    for (int level = 2; level >= 0; --level) {
        x = b.up(x, w[level]);
        // At level 2, for example, up turns 192 channels into 96, the skip brings another 96, and
        // the join maps those 192 back to 96.
        x = b.conv(b.conv(x, skips[level], w[level], 3, true), {}, w[level], 3, true);
    }
    x = b.conv(x, {}, 12, 1, false);
    // Twelve channels are what a shuffle by 2 turns into three at twice the side, as in the
    // PyTorch twin. The result gets no entry in channels because no operation reads it.
    b.ops.push_back(dn::Shuffle{x});
    auto net = dn::Net::create(4, b.ops);
    if (!net) throw std::runtime_error(net.error().message());
    std::fprintf(stderr, "U-Net of %llu weights\n", static_cast<unsigned long long>(b.weights));
    return *net;
}

// Repeats the layers of unet() by hand, so a change of widths, kernels or joins has to be made in
// both. The make mode exits before importing torch, which leaves a missing torch to show in the
// timed mode. One untimed pass goes first; the median batch time is then divided by the tiles in
// the batch, one per thread.
constexpr const char* PEER = R"py(
import sys, time
mode, folder = sys.argv[1], sys.argv[2]
if mode == "make":
    sys.exit(0)
import torch
import torch.nn.functional as F
tile, threads, rounds = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
torch.set_num_threads(threads)
g = torch.Generator().manual_seed(1)
def conv(cin, cout, k):
    return (torch.rand(cout, cin, k, k, generator=g) - 0.5) * (2 / (cin * k * k) ** 0.5), torch.zeros(cout)
def up(cin, cout):
    return (torch.rand(cin, cout, 2, 2, generator=g) - 0.5) * (2 / cin ** 0.5), torch.zeros(cout)
w = [24, 48, 96, 192]
down = [(conv(4 if l == 0 else w[l - 1], w[l], 3), conv(w[l], w[l], 3)) for l in range(4)]
ups = [(up(w[l + 1], w[l]), conv(2 * w[l], w[l], 3), conv(w[l], w[l], 3)) for l in range(3)]
last = conv(w[0], 12, 1)
def c(x, p, act=True):
    y = F.conv2d(x, p[0], p[1], padding=(p[0].shape[2] - 1) // 2)
    return F.leaky_relu(y, 0.2) if act else y
def net(x):
    skips = []
    for l in range(4):
        x = c(c(x, down[l][0]), down[l][1])
        if l < 3:
            skips.append(x)
            x = F.max_pool2d(x, 2)
    for l in (2, 1, 0):
        u, a, b = ups[l]
        x = F.leaky_relu(F.conv_transpose2d(x, u[0], u[1], stride=2), 0.2)
        x = c(c(torch.cat([x, skips[l]], 1), a), b)
    return F.pixel_shuffle(c(x, last, False), 2)
x = torch.rand(threads, 4, tile, tile, generator=g)
times = []
with torch.inference_mode():
    net(x)
    for _ in range(rounds):
        t0 = time.perf_counter()
        net(x)
        times.append(time.perf_counter() - t0)
times.sort()
print("seconds", times[len(times) // 2] / threads)
)py";

struct Setup {
    dn::Net net = unet();
    std::optional<zorva::gpu::nn::NetRunner> gpu;
    std::optional<zorva::denoise::cpu::NetRunner> cpu;
    std::vector<float> tile = std::vector<float>(4 * T * T);
    // Zero means not measured, and GpuTile then leaves out the ratio that needs it.
    double cpu_ms = 0;
    double torch_ms = 0;

    Setup() {
        ::setenv("ZORVA_GPU_ALLOW_SOFTWARE", "1", 1);
        ::unsetenv("ZORVA_GPU");
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (auto& v : tile) v = u(rng);
        // A missing GPU runner is reported and tolerated, since the CPU figures stand without it.
        // A missing CPU runner throws.
        auto g = zorva::gpu::nn::runner(net, T);
        if (!g) std::fprintf(stderr, "no GPU runner: %s\n", g.error().message.c_str());
        else gpu.emplace(std::move(*g));
        auto c = zorva::denoise::cpu::NetRunner::create(net, T);
        if (!c) throw std::runtime_error(c.error().message());
        cpu.emplace(std::move(*c));
        bench::ScriptFolder peer("bench-gpu-denoise", "peer.py", PEER, 1 << 20, "python3");
        // The peer finishes before either timing loop starts, so it doesn't compete with them for
        // processors. The last argument is its number of rounds, whose median is the middle of
        // three.
        const std::string out = bench::peer_output(peer.command("peer") + " " + std::to_string(T) + " " +
                                                   std::to_string(processors()) + " 3");
        const double seconds = bench::number_after(out, "seconds");
        if (seconds > 0)
            torch_ms = 1e3 * seconds;
        else
            std::fprintf(stderr, "the PyTorch peer did not run (python3-torch: scripts/install-deps --bench): %s\n",
                         out.c_str());
    }
};

// Built at the first call, inside the first benchmark to run but ahead of its timing loop. If the
// constructor throws, the next call tries again.
Setup& setup() {
    static Setup s;
    return s;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void CpuTiles(benchmark::State& state) {
    Setup& s = setup();
    const auto n = static_cast<std::size_t>(processors());
    double ms = 0;
    std::size_t tiles = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        zorva::base::par_for(n, [&](std::size_t) {
            // All tasks share one runner and one input tile, so run has to remain callable from
            // several threads at once. A failure aborts the program instead of leaving a time that
            // covers too few tiles.
            if (!s.cpu->run(s.tile)) std::abort();
        });
        ms += ms_since(t0);
        tiles += n;
    }
    // Wall time over all tiles: with 8 processors, two iterations of 400 ms make 800 / 16 = 50 ms
    // per tile. GpuTile reads the value later.
    s.cpu_ms = ms / static_cast<double>(tiles);
    state.counters["ms_per_tile"] = s.cpu_ms;
    state.counters["threads"] = static_cast<double>(n);
}

void GpuTile(benchmark::State& state) {
    Setup& s = setup();
    if (!s.gpu) {
        state.SkipWithError("no GPU runner");
        return;
    }
    double ms = 0;
    std::size_t tiles = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto out = s.gpu->run(s.tile);
        // The failed call's time is added too, but the early return below drops the sum. There is
        // no warm-up, so any cost particular to the first tile is part of the mean.
        ms += ms_since(t0);
        ++tiles;
        if (!out) {
            state.SkipWithError(out.error().message().c_str());
            return;
        }
    }
    const double per = ms / static_cast<double>(tiles);
    state.counters["ms_per_tile"] = per;
    // Above 1 the GPU is faster: 50 ms on the CPU against 25 ms here gives 2.
    if (s.cpu_ms > 0) state.counters["of_cpu"] = s.cpu_ms / per;
    if (s.torch_ms > 0) {
        state.counters["torch_ms_per_tile"] = s.torch_ms;
        state.counters["of_torch"] = s.torch_ms / per;
    }
}

// CpuTiles has to be registered first, because benchmarks run in that order and GpuTile needs its
// result; a filter that picks GpuTile alone loses of_cpu. Real time is used because the work
// happens on pool threads or the device, which the main thread's CPU time misses.
BENCHMARK(CpuTiles)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(GpuTile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
