// The device context's host costs, on whatever Vulkan device the machine has (lavapipe here):
// reading back 96 MB against a memcpy of the same bytes, interleaved in the same run (the
// ratio counter is the medians' quotient), and 10,000 tiny dispatches: the host's time to
// record each, and the time per dispatch until the device has run them all. Figures of a real
// GPU need real hardware.

#include <benchmark/benchmark.h>

#include "gpu_bench.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

#include "zorva/gpu/ctx.h"
#include "zorva/gpu/kernels.h"

namespace {

namespace zc = zorva::gpu::ctx;
namespace zk = zorva::gpu::kernels;

constexpr std::size_t READ_BYTES = 96'000'000;
constexpr int ROUNDS = 7;
constexpr int DISPATCHES = 10'000;

const zk::Module& tiny_module() {
    static const zk::Module m{"bench", {{"dst", zk::Element::f32, false}}, {{"touch", 256, 1}},
                              "void touch() { if (gl_GlobalInvocationID.x == 0u) dst[0] += 1.0; }\n"};
    return m;
}

const zc::Gpu& gpu() {
    static const std::optional<zc::Gpu> g = [] {
        zc::Options o;
        o.allow_software = true;  // the benchmark measures the software device too
        auto made = zc::Gpu::create(zorva::gpu::backend::BUILD_BACKENDS, std::span<const zk::Module>(&tiny_module(), 1), o);
        if (!made) throw std::runtime_error("no Vulkan device: " + made.error().message);
        return std::optional<zc::Gpu>(std::move(*made));
    }();
    return *g;
}

using bench::median;
using bench::since;

void Readback96MB(benchmark::State& state) {
    const auto& g = gpu();
    const std::size_t words = READ_BYTES / 4;
    std::vector<float> host(words);
    std::iota(host.begin(), host.end(), 0.0f);
    const zc::Buf buf = g.upload(host);
    std::vector<float> copy(words);
    std::vector<double> gpu_s, copy_s;
    for (auto _ : state) {
        gpu_s.clear();
        copy_s.clear();
        for (int r = 0; r < ROUNDS; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            auto back = g.finish_and_read<float>(g.encoder(), buf, words);
            gpu_s.push_back(since(t0));
            benchmark::DoNotOptimize(back.data());
            t0 = std::chrono::steady_clock::now();
            std::memcpy(copy.data(), host.data(), READ_BYTES);
            benchmark::ClobberMemory();
            copy_s.push_back(since(t0));
            if (back[words - 1] != host[words - 1]) state.SkipWithError("read back the wrong bytes");
        }
    }
    state.counters["readback_ms"] = median(gpu_s) * 1e3;
    state.counters["memcpy_ms"] = median(copy_s) * 1e3;
    state.counters["ratio"] = median(gpu_s) / median(copy_s);
}
BENCHMARK(Readback96MB)->Unit(benchmark::kMillisecond)->Iterations(1);

void TinyDispatches(benchmark::State& state) {
    const auto& g = gpu();
    const zc::Buf dst = g.buffer(1);
    std::vector<double> record, total;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto enc = g.encoder();
        for (int i = 0; i < DISPATCHES; ++i) g.run(enc, "touch", {}, {&dst}, {1, 1, 1});
        record.push_back(since(t0) / DISPATCHES);
        const auto back = g.finish_and_read<float>(std::move(enc), dst, 1);
        benchmark::DoNotOptimize(back.data());
        total.push_back(since(t0) / DISPATCHES);
    }
    // Recording is the host's cost; the rest is the device running them (on lavapipe, the
    // processor again).
    state.counters["record_us_per_dispatch"] = median(record) * 1e6;
    state.counters["total_us_per_dispatch"] = median(total) * 1e6;
}
BENCHMARK(TinyDispatches)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
