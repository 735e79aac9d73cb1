// The geometry of a render, per output pixel: Warp::to_source for each of the three
// channels of a 2560-pixel output row, through three warps of growing cost:
//   perspective   a perspective correction only
//   lens          the same plus a camera-embedded global lens warp
//   stages        the same plus three per-channel warp stages and chromatic aberration
// Single-threaded. Counter per_px: time per output pixel (three channel mappings).
//
//   build/bench_geometry --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "zorva/geom/affine.h"
#include "zorva/pipeline/optics/warp.h"

using namespace zorva::pipeline::optics;

namespace {

constexpr double W = 6000, H = 4000;
constexpr std::uint32_t OUT_W = 2560, OUT_H = 1707;

EmbeddedWarp global_warp() {
    EmbeddedWarp w;
    w.planes = {{{1.002, -0.031, 0.012, -0.002, 0.0004, -0.0003},
                 {1.0, -0.030, 0.011, -0.002, 0.0004, -0.0003},
                 {0.998, -0.029, 0.010, -0.002, 0.0004, -0.0003}}};
    w.center = {0.501, 0.498};
    w.radius = 0.72;
    return w;
}

EmbeddedWarpStage stage(double k, bool reciprocal) {
    EmbeddedWarpStage s;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        auto& c = s.planes[ch];
        c[0] = 1.0 + 0.001 * static_cast<double>(ch);
        double power = k;
        for (std::size_t i = 1; i <= 14; ++i, power *= 0.4) c[i] = (i % 2 ? -1.0 : 1.0) * power;
        c[15] = 0.0002;
        c[16] = -0.0001;
        c[17] = 0.0;
        c[18] = 1.5;
    }
    s.center = {0.5, 0.5};
    s.radius = 0.7;
    s.reciprocal = reciprocal;
    return s;
}

Warp make_warp(int level) {
    Warp w = Warp::neutral(W, H);
    w.persp = {{1.01, 0.02, 0.0, -0.01, 0.99, 0.0, 0.04, -0.03, 1.0}};
    w.persp_inv = *w.persp.inverse();
    if (level >= 1) {
        w.lens = EmbeddedLens{};
        w.lens->warp = global_warp();
        w.lens_dist = 1.0;
    }
    if (level >= 2) {
        w.lens->stages = {stage(0.01, false), stage(0.02, true), stage(0.005, false)};
        w.ca = {0.0004, 0.0, -0.0003};
    }
    return w;
}

void BM_ToSource(benchmark::State& state, int level) {
    const Warp warp = make_warp(level);
    // Output pixels to transformed pixels of a slightly turned crop.
    const double s = W / OUT_W;
    const zorva::geom::Affine out_to_transformed{s * std::cos(0.03), s * std::sin(0.03), -s * std::sin(0.03),
                                                 s * std::cos(0.03), 40, 30};
    std::uint32_t y = 0;
    for (auto _ : state) {
        double sum = 0;
        for (std::uint32_t x = 0; x < OUT_W; ++x) {
            const zorva::geom::Point t = out_to_transformed.apply(x + 0.5, y + 0.5);
            for (std::size_t ch = 0; ch < 3; ++ch) {
                const zorva::geom::Point p = warp.to_source(ch, t.x, t.y);
                sum += p.x + p.y;
            }
        }
        benchmark::DoNotOptimize(sum);
        y = (y + 1) % OUT_H;
    }
    // Seconds per output pixel (shown with an SI prefix: 25n is 25 ns).
    state.counters["per_px"] = benchmark::Counter(static_cast<double>(OUT_W),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ToSource, perspective, 0);
BENCHMARK_CAPTURE(BM_ToSource, lens, 1);
BENCHMARK_CAPTURE(BM_ToSource, stages, 2);

BENCHMARK_MAIN();
