// Whole display renders at 2560 × 1707 with the pipeline benchmarks' busy settings, through
// try_render on the process's GPU device (lavapipe here: ZORVA_GPU_ALLOW_SOFTWARE is set)
// beside the CPU's render_cached on all cores, alternately in the same run: a cold render
// (an empty stage cache) and a warm one (the same cache, after an exposure change, which
// leaves every stage key but the finish's). Counters: medians in ms of ROUNDS each, the
// ratios gpu over cpu, and the kernel dispatches of one cold and one warm GPU render. Figures
// of a real GPU need real hardware.
//
//   build/libs/gpu/bench_gpu_render

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "busy_settings.h"
#include "timing.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/kernels.h"
#include "zorva/gpu/render.h"
#include "zorva/gpu/testing.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"
#include "zorva/pipeline/stage_cache.h"

namespace {

namespace zr = zorva::raster;
namespace pl = zorva::pipeline;
using zorva::develop::settings::DevelopSettings;

constexpr std::uint32_t W = 2560, H = 1707;
constexpr int ROUNDS = 5;

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::uint64_t dispatches() {
    std::uint64_t n = 0;
    for (const auto& m : zorva::gpu::kernels::render_modules())
        for (const auto& e : m.entries) n += zorva::gpu::testing::dispatches(e.name);
    return n;
}

std::shared_ptr<const zr::RgbImage> source() {
    return std::make_shared<const zr::RgbImage>(zr::RgbImage::from_fn(W, H, [](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return zr::Rgb{0.3f + 0.28f * std::sin(fx / 70.0f + fy / 110.0f), 0.25f + 0.2f * std::cos(fy / 50.0f),
                       0.2f + 0.18f * std::sin(fx / 40.0f - fy / 90.0f)};
    }));
}

void ColdAndWarmRender(benchmark::State& state) {
    ::setenv("ZORVA_GPU_ALLOW_SOFTWARE", "1", 1);
    if (!zorva::gpu::device()) {
        state.SkipWithError(zorva::gpu::unavailable_reason().value_or("no GPU device").c_str());
        return;
    }
    const auto image = source();
    pl::SourceInfo info;
    info.raw = true;
    info.as_shot_temp = 5200;
    info.as_shot_tint = 4;
    const DevelopSettings cold = bench::busy();
    DevelopSettings warm = cold;
    warm.light.exposure += 0.3;
    const auto cold_s = std::make_shared<const DevelopSettings>(cold), warm_s = std::make_shared<const DevelopSettings>(warm);
    pl::RenderRequest req;
    req.width = W;
    req.height = H;
    std::vector<double> gpu_cold, cpu_cold, gpu_warm, cpu_warm;
    std::uint64_t cold_dispatches = 0, warm_dispatches = 0;
    zorva::gpu::testing::count_dispatches(true);
    for (auto _ : state) {
        for (int r = 0; r < ROUNDS; ++r) {
            pl::StageCache gpu_cache, cpu_cache;
            std::uint64_t d0 = dispatches();
            auto t0 = std::chrono::steady_clock::now();
            auto g = zorva::gpu::try_render(image, info, cold_s, req, &gpu_cache);
            gpu_cold.push_back(since(t0));
            cold_dispatches = dispatches() - d0;
            if (!g) state.SkipWithError(g.error().reason.value_or("the GPU declined").c_str());
            t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(pl::render_cached(image, info, cold_s, req, &cpu_cache));
            cpu_cold.push_back(since(t0));

            d0 = dispatches();
            t0 = std::chrono::steady_clock::now();
            g = zorva::gpu::try_render(image, info, warm_s, req, &gpu_cache);
            gpu_warm.push_back(since(t0));
            warm_dispatches = dispatches() - d0;
            if (!g) state.SkipWithError(g.error().reason.value_or("the GPU declined").c_str());
            t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(pl::render_cached(image, info, warm_s, req, &cpu_cache));
            cpu_warm.push_back(since(t0));
        }
    }
    using bench::median;
    state.counters["gpu_cold_ms"] = median(gpu_cold) * 1e3;
    state.counters["cpu_cold_ms"] = median(cpu_cold) * 1e3;
    state.counters["cold_ratio"] = median(gpu_cold) / median(cpu_cold);
    state.counters["gpu_warm_ms"] = median(gpu_warm) * 1e3;
    state.counters["cpu_warm_ms"] = median(cpu_warm) * 1e3;
    state.counters["warm_ratio"] = median(gpu_warm) / median(cpu_warm);
    state.counters["cold_dispatches"] = static_cast<double>(cold_dispatches);
    state.counters["warm_dispatches"] = static_cast<double>(warm_dispatches);
}

}  // namespace

BENCHMARK(ColdAndWarmRender)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
