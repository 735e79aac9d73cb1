// What the GPU benchmarks share: the render's device on whatever Vulkan device the machine has
// (the software device too), and wall-clock timing.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

#include "timing.h"
#include "zorva/gpu/ctx.h"
#include "zorva/gpu/passes.h"

namespace bench {

inline const zorva::gpu::ctx::Gpu& render_gpu() {
    static const std::optional<zorva::gpu::ctx::Gpu> g = [] {
        zorva::gpu::ctx::Options o;
        o.allow_software = true;
        auto made = zorva::gpu::ctx::Gpu::create(zorva::gpu::backend::BUILD_BACKENDS, o);
        if (!made) throw std::runtime_error("no Vulkan device: " + made.error().message);
        return std::optional<zorva::gpu::ctx::Gpu>(std::move(*made));
    }();
    return *g;
}

inline double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The GPU work (given the dispatch context of one render) and its CPU twin timed in turn,
// `rounds` times an iteration; their medians in ms and the ratio become the counters. A failure
// the device records skips the benchmark with its message.
template <class OnGpu, class OnCpu>
void gpu_beside_cpu(benchmark::State& state, int rounds, const OnGpu& on_gpu, const OnCpu& on_cpu) {
    namespace zc = zorva::gpu::ctx;
    std::vector<double> gpu_s, cpu_s;
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            zc::clear_failure();
            auto t0 = std::chrono::steady_clock::now();
            {
                zc::RenderScope scope(render_gpu());
                zorva::gpu::passes::Cx cx(render_gpu());
                on_gpu(cx);
            }
            gpu_s.push_back(since(t0));
            if (const auto f = zc::take_failure()) state.SkipWithError(f->message.c_str());
            t0 = std::chrono::steady_clock::now();
            on_cpu();
            cpu_s.push_back(since(t0));
        }
    }
    state.counters["gpu_ms"] = median(gpu_s) * 1e3;
    state.counters["cpu_ms"] = median(cpu_s) * 1e3;
    state.counters["ratio"] = median(gpu_s) / median(cpu_s);
}

}  // namespace bench
