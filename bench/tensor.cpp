// The tensor layer at the segmentation backbone's and neck's shapes, beside numpy's matmul
// and PyTorch on the CPU in the same run and with the same thread count (bench/tensor_peer.py,
// run once at start; each peer's BLAS and threads are printed):
//   Matmul/1024, Matmul/4736  5184 × 1024 by 1024 × 1024 and by 1024 × 4736 (target: at least
//                             0.8 of the faster peer, counter of_faster)
//   PatchConv                 3 → 1024, 14 × 14 stride 14 at 1008 × 1008
//   Conv3x3                   256 → 256 at 288 × 288, padding 1
//   ConvTranspose2x2          1024 → 512, stride 2, at 72 × 72
//   WindowedLayer             one backbone layer over 72 × 72 × 1024 (9 windows, 16 heads, MLP
//                             4736) on random weights
// The last four against PyTorch (target: at least 0.6, counter of_torch). Every case reports
// GFLOP/s (multiply and add counted as two) and the peers' GFLOP/s.
// Each case runs on both devices (first argument gpu: 0 the CPU device, 1 the GPU device, opened
// with the context's switches from the environment; ZORVA_GPU_ALLOW_SOFTWARE=1 takes lavapipe).
// A GPU iteration ends when one value of its result is read back, so it counts the work, not
// the read-back. On lavapipe the GPU figures have no target; on a GPU, encoding should be at
// least 3 times the CPU device's (bench_sam3_encode).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "python_peer.h"
#include "random_weights.h"
#include "zorva/base/parallel.h"
#include "zorva/segment/vit.h"
#include "zorva/tensor/gpu.h"
#include "zorva/tensor/ops.h"

namespace {

using zorva::tensor::Device;
using zorva::tensor::Shape;
using zorva::tensor::Tensor;

// The device of the case's first argument; none when the GPU device cannot be had.
const Device* device_of(benchmark::State& state) {
    static const std::expected<Device, zorva::tensor::Error> gpu = [] {
        auto d = zorva::tensor::gpu_device();
        std::fprintf(stderr, "GPU device: %s\n", d ? zorva::tensor::device_name(*d).c_str() : d.error().text().c_str());
        return d;
    }();
    static const Device cpu = Device::cpu();
    if (state.range(0) == 0) return &cpu;
    if (!gpu) {
        state.SkipWithError(gpu.error().text().c_str());
        return nullptr;
    }
    return &*gpu;
}

Tensor on(const Tensor& t, const Device& device) { return *t.to_device(device); }

const std::string PEER = std::string(ZORVA_SOURCE_DIR) + "/bench/tensor_peer.py";

Tensor random(Shape shape, float scale, unsigned seed) { return bench::random_tensor(std::move(shape), scale, seed); }

// Peer seconds by "time case engine", read from one run of the peer script.
const std::map<std::string, double>& peers() {
    static const std::map<std::string, double> times = [] {
        const std::size_t threads = zorva::base::concurrency();
        const auto t = bench::peer_figures(
            bench::peer_output("/usr/bin/python3 '" + PEER + "' " + std::to_string(threads) + " 3"));
        std::fprintf(stderr, "ours: base::sgemm (Eigen), %zu threads\n", threads);
        if (t.empty()) std::fprintf(stderr, "the peers did not run (python3-numpy, python3-torch: scripts/install-deps --bench)\n");
        return t;
    }();
    return times;
}

// GFLOP/s ours and the peers', and the ratios to the faster of `against`.
void report(benchmark::State& state, const std::string& name, double gflop, double seconds,
            std::initializer_list<const char*> against, const char* ratio) {
    const double ours = gflop * double(state.iterations()) / seconds;
    state.counters["GFLOP_per_s"] = ours;
    double best = 0;
    for (const char* engine : against) {
        const auto t = peers().find("time " + name + " " + engine);
        if (t == peers().end()) continue;
        state.counters[std::string(engine) + "_GFLOP_per_s"] = gflop / t->second;
        best = std::max(best, gflop / t->second);
    }
    if (best > 0) state.counters[ratio] = ours / best;
}

template <class F>
void timed(benchmark::State& state, F&& f, double& seconds) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto r = f();
        // One value read back: the work before it is done, on either device.
        std::vector<float> first;
        if (r) first = r->reshape({r->elements()})->narrow(0, 0, 1)->to_vec();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!r) {
            state.SkipWithError(r.error().text().c_str());
            return;
        }
        if (auto failed = zorva::tensor::take_device_error()) {
            state.SkipWithError(failed->text().c_str());
            return;
        }
        benchmark::DoNotOptimize(first);
    }
}

void Matmul(benchmark::State& state) {
    peers();
    const Device* d = device_of(state);
    if (!d) return;
    const std::size_t n = std::size_t(state.range(1));
    const Tensor a = on(random({5184, 1024}, 1.0f, 1), *d), b = on(random({1024, n}, 1.0f, 2), *d);
    double seconds = 0;
    timed(state, [&] { return zorva::tensor::matmul(a, b); }, seconds);
    report(state, "matmul" + std::to_string(n), 2.0 * 5184 * 1024 * double(n) * 1e-9, seconds, {"numpy", "torch"},
           "of_faster");
}
BENCHMARK(Matmul)->ArgsProduct({{0, 1}, {1024, 4736}})->ArgNames({"gpu", "n"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void PatchConv(benchmark::State& state) {
    peers();
    const Device* d = device_of(state);
    if (!d) return;
    const Tensor x = on(random({1, 3, 1008, 1008}, 1.0f, 3), *d), w = on(random({1024, 3, 14, 14}, 0.1f, 4), *d);
    double seconds = 0;
    timed(state, [&] { return zorva::tensor::conv2d(x, w, std::nullopt, {14, 0, 1}); }, seconds);
    report(state, "patch", 2.0 * 1024 * 588 * 5184 * 1e-9, seconds, {"torch"}, "of_torch");
}
BENCHMARK(PatchConv)->Arg(0)->Arg(1)->ArgName("gpu")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void Conv3x3(benchmark::State& state) {
    peers();
    const Device* d = device_of(state);
    if (!d) return;
    const Tensor x = on(random({1, 256, 288, 288}, 1.0f, 5), *d), w = on(random({256, 256, 3, 3}, 0.1f, 6), *d);
    const Tensor b = on(random({256}, 0.1f, 7), *d);
    double seconds = 0;
    timed(state, [&] { return zorva::tensor::conv2d(x, w, b, {1, 1, 1}); }, seconds);
    report(state, "conv3", 2.0 * 256 * 2304 * 82944 * 1e-9, seconds, {"torch"}, "of_torch");
}
BENCHMARK(Conv3x3)->Arg(0)->Arg(1)->ArgName("gpu")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void ConvTranspose2x2(benchmark::State& state) {
    peers();
    const Device* d = device_of(state);
    if (!d) return;
    const Tensor x = on(random({1, 1024, 72, 72}, 1.0f, 8), *d), w = on(random({1024, 512, 2, 2}, 0.1f, 9), *d);
    const Tensor b = on(random({512}, 0.1f, 10), *d);
    double seconds = 0;
    timed(state, [&] { return zorva::tensor::conv_transpose2d(x, w, b, {2, 0, 0, 1}); }, seconds);
    report(state, "deconv", 2.0 * 1024 * 2048 * 5184 * 1e-9, seconds, {"torch"}, "of_torch");
}
BENCHMARK(ConvTranspose2x2)->Arg(0)->Arg(1)->ArgName("gpu")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void WindowedLayer(benchmark::State& state) {
    peers();
    const Device* d = device_of(state);
    if (!d) return;
    const zorva::tensor::WeightView view(std::make_shared<bench::RandomSource>(), zorva::tensor::DType::F32, *d);
    const zorva::segment::vit::Config config;
    auto layer = zorva::segment::vit::Layer::create(view, config.window, config);
    auto rope = zorva::segment::vit::rope_tables(config.window, *d, 1.0);
    if (!layer || !rope) {
        state.SkipWithError("the layer could not be built");
        return;
    }
    const Tensor x = on(random({1, 72, 72, 1024}, 1.0f, 11), *d);
    double seconds = 0;
    timed(state, [&] { return layer->forward(x, *rope); }, seconds);
    const double tokens = 5184, c = 1024;
    const double gflop = (2 * tokens * c * c * 4 + 2 * tokens * c * 4736 * 2 + 9 * 16 * 2.0 * 576 * 576 * 64 * 2) * 1e-9;
    report(state, "layer", gflop, seconds, {"torch"}, "of_torch");
}
BENCHMARK(WindowedLayer)->Arg(0)->Arg(1)->ArgName("gpu")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
