// Benchmarks of zorva_raster's hottest loops on a 24-megapixel (6000 x 4000) RGB f32 image:
//   resize    Lanczos-3 to a 2560 px long edge (2560 x 1707)
//   gaussian  sigma 10
//   to_srgb8  linear RGB f32 -> sRGB RGBA8
// each single-threaded (a one-thread oneTBB arena) and on all threads, beside memcpy of the
// same 288 MB source buffer (single: one memcpy; all: chunks in parallel).
//
// Counters: MP/s (source megapixels per second) and x_memcpy, the operation's time divided by
// the time of the memcpy of the same bytes, measured in the same run and the same thread mode
// (the memory-bandwidth bound). Target: to_srgb8 within 3x of the copy on all threads.
//
//   build-*/libs/raster/bench_raster --benchmark_min_time=0.5
//
// resize_cancel_latency: the same resize on all threads, cancelled while it runs (see
// cancel_latency.h); the time from setting the flag to the resize's return, beside piece_ms,
// the time one row of a pass takes a thread (the flag is read before each row).
//
// Every operation returns a new image, so each iteration allocates its result (288 MB for
// resize's intermediate and the blur, 96 MB for to_srgb8). With glibc's defaults such blocks
// are fresh mmap'ed pages, and first-touch page faults can cost more than the arithmetic.
// ZORVA_BENCH_RETAIN_MEMORY=1 makes malloc keep freed memory (no mmap, no trim), which shows
// the steady state of a process that reuses its buffers.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "cancel_latency.h"
#include "zorva/raster.h"

using namespace zorva::raster;

namespace {

constexpr std::size_t W = 6000, H = 4000;
constexpr double MEGAPIXELS = static_cast<double>(W * H) / 1e6;

const Image<Rgb>& source() {
    static const Image<Rgb> img = [] {
        std::vector<Rgb> px(W * H);
        std::minstd_rand rng(1);
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        // A smooth image with noise: realistic values, not a constant.
        for (std::size_t y = 0; y < H; ++y) {
            for (std::size_t x = 0; x < W; ++x) {
                const float g = static_cast<float>(x + y) / static_cast<float>(W + H);
                px[y * W + x] = Rgb{g * 0.9f + 0.1f * d(rng), 0.5f * g + 0.05f * d(rng), 1.0f - g};
            }
        }
        return Image<Rgb>(W, H, std::move(px));
    }();
    return img;
}

void copy_single(void* dst, const void* src, std::size_t n) { std::memcpy(dst, src, n); }

void copy_all(void* dst, const void* src, std::size_t n) {
    constexpr std::size_t CHUNK = std::size_t{1} << 20;
    const std::size_t chunks = (n + CHUNK - 1) / CHUNK;
    oneapi::tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        const std::size_t off = c * CHUNK;
        std::memcpy(static_cast<char*>(dst) + off, static_cast<const char*>(src) + off, std::min(CHUNK, n - off));
    });
}

// Seconds of one copy of the source buffer in the given mode (best of 5, after a warm-up).
double memcpy_seconds(bool all_threads) {
    static double cached[2] = {0, 0};
    double& slot = cached[all_threads ? 1 : 0];
    if (slot > 0) return slot;
    const auto& src = source();
    const std::size_t bytes = src.pixel_count() * sizeof(Rgb);
    std::vector<char> dst(bytes, 1);
    double best = 1e30;
    for (int i = 0; i < 6; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (all_threads) {
            copy_all(dst.data(), src.pixels().data(), bytes);
        } else {
            copy_single(dst.data(), src.pixels().data(), bytes);
        }
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(dst.data());
        if (i > 0) best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    slot = best;
    return best;
}

template <class Op>
void run(benchmark::State& state, Op op) {
    const bool all = state.range(0) != 0;
    const auto& src = source();
    const double copy_s = memcpy_seconds(all);
    oneapi::tbb::task_arena arena(all ? oneapi::tbb::task_arena::automatic : 1);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        arena.execute([&] {
            auto out = op(src);
            benchmark::DoNotOptimize(out.pixels().data());
        });
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double per_iter = total / static_cast<double>(state.iterations());
    state.counters["MP/s"] = MEGAPIXELS / per_iter;
    state.counters["x_memcpy"] = per_iter / copy_s;
    state.counters["memcpy_ms"] = copy_s * 1e3;
    state.SetLabel(all ? "all threads" : "single thread");
}

void BM_memcpy(benchmark::State& state) {
    const bool all = state.range(0) != 0;
    const auto& src = source();
    const std::size_t bytes = src.pixel_count() * sizeof(Rgb);
    std::vector<char> dst(bytes, 1);
    for (auto _ : state) {
        if (all) {
            copy_all(dst.data(), src.pixels().data(), bytes);
        } else {
            copy_single(dst.data(), src.pixels().data(), bytes);
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["GB/s"] = benchmark::Counter(static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e9,
                                                benchmark::Counter::kIsRate);
    state.counters["MP/s"] = benchmark::Counter(MEGAPIXELS * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(all ? "all threads" : "single thread");
}

void BM_resize_lanczos3(benchmark::State& state) {
    run(state, [](const Image<Rgb>& s) { return resize(s, 2560, 1707, ResampleFilter::Lanczos3); });
}

void BM_resize_cancel_latency(benchmark::State& state) {
    const auto& src = source();
    const auto uncancelled = bench::shortest(5, [&] {
        auto out = resize(src, 2560, 1707, ResampleFilter::Lanczos3);
        benchmark::DoNotOptimize(out.pixels().data());
    });
    bench::cancel_latency(state, uncancelled, [&](const CancelFlag* cancel) {
        const auto r = try_resize(src, 2560, 1707, ResampleFilter::Lanczos3, cancel);
        return !r && r.error().kind() == zorva::base::ErrorKind::Cancelled;
    });
    // A piece is a row of one pass (the source's rows, then the output's); with every thread
    // busy one row takes a thread about resize time x threads / rows.
    state.counters["resize_ms"] = std::chrono::duration<double, std::milli>(uncancelled).count();
    state.counters["piece_ms"] = std::chrono::duration<double, std::milli>(uncancelled).count() / (1707 + H) *
                                 static_cast<double>(zorva::base::concurrency());
}

void BM_gaussian_sigma10(benchmark::State& state) {
    run(state, [](const Image<Rgb>& s) { return gaussian(s, 10.0f); });
}

void BM_to_srgb8(benchmark::State& state) {
    run(state, [](const Image<Rgb>& s) { return s.to_srgb8(); });
}

}  // namespace

BENCHMARK(BM_memcpy)->ArgName("all")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_to_srgb8)->ArgName("all")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_resize_lanczos3)->ArgName("all")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_resize_cancel_latency)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(45);
BENCHMARK(BM_gaussian_sigma10)->ArgName("all")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (const char* retain = std::getenv("ZORVA_BENCH_RETAIN_MEMORY"); retain && *retain && *retain != '0') {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, -1);
        benchmark::AddCustomContext("malloc", "retains freed memory (ZORVA_BENCH_RETAIN_MEMORY)");
    } else {
        benchmark::AddCustomContext("malloc", "glibc defaults (large blocks are fresh mmap pages)");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
