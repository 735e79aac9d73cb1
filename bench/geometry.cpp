// The geometry of a render.
//
// BM_ToSource: Warp::to_source for each of the three channels of a 2560-pixel output row,
// single-threaded, through three warps of growing cost:
//   perspective   a perspective correction only
//   lens          the same plus a camera-embedded global lens warp
//   stages        the same plus three per-channel warp stages and chromatic aberration
// Counter per_px: time per output pixel (three channel mappings).
//
// BM_Sample and BM_Defringe, on all threads: the sample stage to 2560 x 1707
//   affine        from a 2560 x 1707 source, 3° straighten (one bilinear resample)
//   warped        from a 2560 x 1707 source, perspective, a lens model with three stages and
//                 chromatic aberration (red and blue sampled at their own points)
//   preshrink     from a 24 MP (6000 x 4000) source, 3° straighten: Lanczos-3 to 2560 x 1707 first
// and defringe of a 24 MP picture in place. Counters: ms, the best run, and x_memcpy, that
// time over the best of a parallel memcpy moving as many bytes (each copied byte is read
// once and written once, so the copy is of half the bytes the operation reads plus
// writes), run after each run of the operation. Best runs, because other work on a shared
// machine only ever adds time. Each on all threads (wall time) and on one thread (its CPU
// time, which other programs do not inflate). Target: affine within 3x of memcpy.
//
//   build/libs/pipeline/bench_geometry --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorva/develop/document.h"
#include "zorva/geom/affine.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/pipeline/optics/defringe.h"
#include "zorva/pipeline/optics/warp.h"

#include "timing.h"

using namespace zorva::pipeline::optics;
using zorva::develop::settings::DevelopSettings;
using zorva::pipeline::geometry::Frame;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using bench::timed;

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

// A smooth picture with noise and some hard edges, so that defringing has work to do.
RgbImage picture(std::size_t w, std::size_t h) {
    std::vector<Rgb> px(w * h);
    std::uint32_t state = 1;
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const float n = static_cast<float>(state >> 8) / 16777216.0f;
            const float g = static_cast<float>(x + y) / static_cast<float>(w + h);
            const bool bar = (x / 97) % 2 == 0;
            px[y * w + x] = bar ? Rgb{0.6f * g + 0.05f * n, 0.2f * g, 0.8f - 0.3f * g}
                                : Rgb{0.05f + 0.02f * n, 0.05f, 0.06f};
        }
    }
    return RgbImage(w, h, px);
}

const RgbImage& source(std::size_t w, std::size_t h) {
    static std::map<std::pair<std::size_t, std::size_t>, RgbImage> made;
    auto it = made.find({w, h});
    if (it == made.end()) it = made.emplace(std::pair{w, h}, picture(w, h)).first;
    return it->second;
}

constexpr std::uint32_t SAMPLE_W = 2560, SAMPLE_H = 1707;

void BM_Sample(benchmark::State& state, int kind) {
    const bool large = kind == 2;
    const RgbImage& src = large ? source(6000, 4000) : source(SAMPLE_W, SAMPLE_H);
    DevelopSettings s;
    std::optional<EmbeddedLens> lens;
    if (kind == 1) {
        s.geometry().vertical = 15;
        s.geometry().horizontal = -8;
        s.optics().lens_profile = true;
        s.optics().ca_red = 20;
        s.optics().ca_blue = -15;
        lens = make_warp(2).lens;
    } else {
        s.crop.geometry = zorva::geom::crop::crop_fit_angle(std::nullopt, static_cast<double>(src.width()),
                                                            static_cast<double>(src.height()), 3);
    }
    const Frame f = Frame::with_lens(static_cast<std::uint32_t>(src.width()), static_cast<std::uint32_t>(src.height()),
                                     s, true, lens);
    const auto plan = f.sample_plan(static_cast<std::uint32_t>(src.width()), static_cast<std::uint32_t>(src.height()),
                                    SAMPLE_W, SAMPLE_H);
    const char* modes[] = {"Identity", "Affine", "Warped"};
    const std::string label = std::string(modes[static_cast<int>(plan.mode)]) + (plan.resize ? " after pre-shrink," : ",");
    const std::size_t written = std::size_t{SAMPLE_W} * SAMPLE_H * sizeof(Rgb);
    timed(state, label, src.pixel_count() * sizeof(Rgb), written, [&] {
        const RgbImage out = f.sample(src, SAMPLE_W, SAMPLE_H);
        benchmark::DoNotOptimize(out.pixels().data());
    });
}

void BM_Defringe(benchmark::State& state) {
    const RgbImage& src = source(6000, 4000);
    DevelopSettings s;
    s.optics().defringe_purple_amount = 5;
    s.optics().defringe_green_amount = 3;
    RgbImage img = src;
    const std::size_t bytes = src.pixel_count() * sizeof(Rgb);
    timed(state, "in place,", bytes, bytes, [&] {
        defringe(img, s, 6000.0 / 4000.0);
        benchmark::DoNotOptimize(img.pixels().data());
    });
}

}  // namespace

BENCHMARK_CAPTURE(BM_ToSource, perspective, 0);
BENCHMARK_CAPTURE(BM_ToSource, lens, 1);
BENCHMARK_CAPTURE(BM_ToSource, stages, 2);
BENCHMARK_CAPTURE(BM_Sample, affine, 0)->ArgName("one")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_Sample, warped, 1)->ArgName("one")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sample, preshrink, 2)->ArgName("one")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Defringe)->ArgName("one")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
