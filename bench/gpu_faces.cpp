// The face accelerator beside the face library's CPU kernels and PyTorch, one run:
//   GpuConv    a 3 × 3 convolution from 32 to 64 channels at 320 × 320 (padding 1) through
//              gpu::faces::FaceGpu::conv (the software device here: real-GPU figures need a GPU)
//   CpuConv    the same convolution through the face interpreter's CPU kernels (Net::run_one
//              of a one-node network), one per processor at once; the time is per convolution
//   GpuGemv    a 512 × 512 matrix-vector product with bias as a one-step program through
//              FaceGpu::run_program
//   CpuGemv    the same Gemm through the CPU kernels, one per processor at once
// Counters: ms on each, and on the GPU ones of_cpu (the CPU's time over the GPU's) and of_torch
// (PyTorch's over the GPU's). PyTorch runs the same shapes in float32 on the CPU with as many
// threads, its median over a few rounds; without python3-torch (scripts/install-deps --bench)
// its numbers are missing and the program says why.
//
//   build/libs/gpu/bench_gpu_faces
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "python_peer.h"
#include "zorva/base/parallel.h"
#include "zorva/faces/net/net.h"
#include "zorva/gpu/faces/accelerator.h"

namespace {

namespace graph = zorva::faces::graph;
namespace fnet = zorva::faces::net;
namespace fprog = zorva::faces::net::program;

// The PyTorch script and its shapes repeat these numbers as literals, so change both together.
constexpr std::uint64_t SIDE = 320, CIN = 32, COUT = 64, WIDE = 512;

int processors() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Advances the caller's generator, so the values depend on the order of the calls.
std::vector<float> draw(std::mt19937& rng, std::size_t n, float scale) {
    std::uniform_real_distribution<float> u(-scale, scale);
    std::vector<float> v(n);
    for (auto& x : v) x = u(rng);
    return v;
}

// Wraps a single operator as a whole network. The names are fixed here: the node must read "x" and
// write "y", and its other inputs must be keys of weights. A network that can't be made throws.
fnet::Net one_node(graph::Node node, std::map<std::string, graph::Weight, std::less<>> weights) {
    graph::Graph g;
    g.nodes.push_back(std::move(node));
    g.inputs.push_back({"x", {}});
    g.outputs = {"y"};
    g.weights = std::move(weights);
    auto n = fnet::Net::make(std::move(g));
    if (!n) throw std::runtime_error(n.error().message());
    return std::move(*n);
}

// Each case runs once untimed, then the median of its rounds is printed after a label that Setup
// looks up. The convolution has a batch of one, so all threads work on the same one, unlike
// CpuConv, where each processor has its own.
constexpr const char* PEER = R"py(
import sys, time
mode, folder = sys.argv[1], sys.argv[2]
if mode == "make":
    sys.exit(0)
import torch
import torch.nn.functional as F
threads = int(sys.argv[3])
torch.set_num_threads(threads)
g = torch.Generator().manual_seed(1)
x = torch.rand(1, 32, 320, 320, generator=g)
w = torch.rand(64, 32, 3, 3, generator=g) - 0.5
b = torch.rand(64, generator=g)
v = torch.rand(1, 512, generator=g)
m = torch.rand(512, 512, generator=g)
c = torch.rand(512, generator=g)
def median(f, rounds):
    f()
    times = []
    for _ in range(rounds):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    times.sort()
    return times[len(times) // 2]
with torch.inference_mode():
    print("conv", median(lambda: F.conv2d(x, w, b, padding=1), 5))
    print("gemv", median(lambda: F.linear(v, m, c), 50))
)py";

// Member order matters: rng comes first because the vectors below draw from it as they are
// initialised. The job's bias is a span over one of those vectors, so they must not be resized or
// reassigned while the job is in use.
struct Setup {
    std::mt19937 rng{20270101};
    std::vector<float> weights = draw(rng, COUT * CIN * 9, 0.06f), bias = draw(rng, COUT, 0.1f);
    std::vector<float> input = draw(rng, CIN * SIDE * SIDE, 1.0f);
    std::vector<float> matrix = draw(rng, WIDE * WIDE, 0.05f), offsets = draw(rng, WIDE, 0.1f);
    std::vector<float> vector = draw(rng, WIDE, 1.0f);
    fnet::ConvJob job;
    fprog::Program gemv;
    std::shared_ptr<zorva::gpu::faces::FaceGpu> gpu;
    std::optional<fnet::Net> conv_net, gemm_net;
    // Zero stands for no measurement; report() then omits the ratio.
    double cpu_conv_ms = 0, cpu_gemv_ms = 0, torch_conv_ms = 0, torch_gemv_ms = 0;

    Setup() {
        ::setenv("ZORVA_GPU_ALLOW_SOFTWARE", "1", 1);
        ::unsetenv("ZORVA_GPU");
        job.weights = weights;
        job.input = input;
        job.node = 1;
        // With one group each output channel reads all 32 inputs, which is why weights holds 64 *
        // 32 * 9 = 18,432 values.
        job.channels = CIN, job.height = SIDE, job.width = SIDE, job.out_channels = COUT, job.group = 1;
        // Padding is given for the top and left, and the output size implies the rest: 320 windows
        // of width 3 at stride 1 span 322 samples, so one more is needed at the bottom and right.
        job.kernel_h = job.kernel_w = 3, job.stride_h = job.stride_w = 1, job.pad_top = job.pad_left = 1;
        job.out_h = job.out_w = SIDE;
        job.bias = std::span<const float>(bias);

        // The program is one step that reads buffer 0, the input, and writes buffer 1, the output.
        // The matrix and offsets are weights of the step, not buffers.
        fprog::Step step;
        step.kind = fprog::Kind::Gemv;
        step.variant = 1;  // [n][k], as Gemm with transB keeps it
        // Both sizes are 512, so swapping them or the matrix layout would raise no size mismatch,
        // just give a different product.
        step.params = {WIDE, WIDE};
        step.args = {fprog::Arg{fprog::Buffer{0}}, fprog::Arg{fprog::Weight{matrix, nullptr, 10}},
                     fprog::Arg{fprog::Weight{offsets, nullptr, 11}}};
        step.out = 1;
        gemv.buffers = {WIDE, WIDE};
        gemv.steps = {step};
        gemv.outputs = {{"y", 1, {1, WIDE}}};

        // Without an accelerator gpu stays null and both GPU benchmarks skip themselves, while the
        // CPU ones still run.
        auto g = zorva::gpu::faces::accelerator();
        if (!g)
            std::fprintf(stderr, "no face accelerator: %s\n", g.error().c_str());
        else
            gpu = *g;
        // The four pads of 1 match the job above, so both sides turn 320 × 320 into 320 × 320.
        conv_net.emplace(one_node({"Conv", {"x", "w", "b"}, {"y"}, {{"pads", graph::Attr(std::vector<std::int64_t>{1, 1, 1, 1})}}},
                                  {{"w", {weights, {COUT, CIN, 3, 3}}}, {"b", {bias, {COUT}}}}));
        // transB makes output i the product of matrix row i with x, plus offset i. The GPU step
        // and the script's F.linear compute the same form.
        gemm_net.emplace(one_node({"Gemm", {"x", "w", "b"}, {"y"}, {{"transB", graph::Attr(std::int64_t{1})}}},
                                  {{"w", {matrix, {WIDE, WIDE}}}, {"b", {offsets, {WIDE}}}}));
        bench::ScriptFolder peer("bench-gpu-faces", "peer.py", PEER, 1 << 20, "python3");
        const std::string out = bench::peer_output(peer.command("peer") + " " + std::to_string(processors()));
        torch_conv_ms = 1e3 * bench::number_after(out, "conv");
        torch_gemv_ms = 1e3 * bench::number_after(out, "gemv");
        // Written as a negation so that a NaN also counts as no result. The convolution is printed
        // first, so its absence stands for the whole peer.
        if (!(torch_conv_ms > 0))
            std::fprintf(stderr, "the PyTorch peer did not run (python3-torch: scripts/install-deps --bench): %s\n",
                         out.c_str());
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// One run per processor at once; the time per run.
double cpu_runs(benchmark::State& state, const fnet::Net& net, std::vector<std::size_t> shape, const std::vector<float>& x) {
    // One task per processor and iteration: 8 processors and 2 iterations make 16 runs, and the
    // summed wall time is divided by 16.
    const auto n = static_cast<std::size_t>(processors());
    double ms = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        zorva::base::par_for(n, [&](std::size_t) {
            // run_one is handed its tensor by move, so each task makes a fresh one, and that is
            // part of the measured time. The network itself is shared, so run_one has to allow
            // concurrent calls. A failure aborts the program.
            auto t = fnet::Tensor::make(shape, x);
            if (!t || !net.run_one(std::move(*t))) std::abort();
        });
        ms += ms_since(t0);
        runs += n;
    }
    state.counters["threads"] = static_cast<double>(n);
    return ms / static_cast<double>(runs);
}

// Ratios are the other side's time over the GPU's, so 30 ms against 10 ms gives 3 and above 1 the
// GPU is faster. of_cpu rests on a time per run with every processor busy on its own, of_torch on
// one run spread over the threads.
void report(benchmark::State& state, double ms, double cpu_ms, double torch_ms) {
    state.counters["ms"] = ms;
    if (cpu_ms > 0) state.counters["of_cpu"] = cpu_ms / ms;
    if (torch_ms > 0) {
        state.counters["torch_ms"] = torch_ms;
        state.counters["of_torch"] = torch_ms / ms;
    }
}

void CpuConv(benchmark::State& state) {
    Setup& s = setup();
    // The shape has to multiply out to the length of the input: 32 * 320 * 320 = 3,276,800 floats.
    // The result is kept for GpuConv.
    s.cpu_conv_ms = cpu_runs(state, *s.conv_net, {1, CIN, SIDE, SIDE}, s.input);
    state.counters["ms"] = s.cpu_conv_ms;
}

void CpuGemv(benchmark::State& state) {
    Setup& s = setup();
    // Kept for GpuGemv, as the convolution's time is for GpuConv.
    s.cpu_gemv_ms = cpu_runs(state, *s.gemm_net, {1, WIDE}, s.vector);
    state.counters["ms"] = s.cpu_gemv_ms;
}

void GpuConv(benchmark::State& state) {
    Setup& s = setup();
    if (!s.gpu) return state.SkipWithError("no face accelerator");
    double ms = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The time covers the whole call, from host memory to a result back in host memory. There
        // is no warm-up, so a cost of the first call would be spread over the iterations.
        const auto out = s.gpu->conv(s.job);
        ms += ms_since(t0);
        ++runs;
        // The result is a variant; anything but a vector of floats means there is no output to
        // time, so the benchmark is skipped rather than reported.
        if (!std::holds_alternative<std::vector<float>>(out)) return state.SkipWithError("the convolution was not taken");
    }
    report(state, ms / static_cast<double>(runs), s.cpu_conv_ms, s.torch_conv_ms);
}

void GpuGemv(benchmark::State& state) {
    Setup& s = setup();
    if (!s.gpu) return state.SkipWithError("no face accelerator");
    // One span for the program's single input, over the same values CpuGemv uses.
    const std::vector<std::span<const float>> inputs = {s.vector};
    double ms = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto out = s.gpu->run_program(s.gemv, inputs);
        ms += ms_since(t0);
        ++runs;
        if (!std::holds_alternative<fnet::BatchValues>(out)) return state.SkipWithError("the program was not taken");
    }
    report(state, ms / static_cast<double>(runs), s.cpu_gemv_ms, s.torch_gemv_ms);
}

// Each CPU benchmark comes before its GPU twin, which reads the time it stored. The iteration
// counts differ with the work: a convolution takes 18,432 * 102,400, about 1.9 billion
// multiplications, a matrix-vector product 262,144.
BENCHMARK(CpuConv)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(GpuConv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CpuGemv)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();
BENCHMARK(GpuGemv)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
