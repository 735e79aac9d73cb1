// The finish stage's per-pixel colour work on a 2560 x 1707 picture (a large preview),
// through par_rows, beside a memcpy of the same bytes:
//   colorops_fast        ColorOps::apply_many with vibrance and saturation only (no hue
//                        angle work: many pixels at a time in vector registers)
//   colorops_fast_pixel  the same through ColorOps::apply, one pixel at a time
//   colorops_full        the mixer, eight point colours and colour grading
//   lut3d_33             Lut3d::apply with a random size-33 table
// Each writes into a buffer allocated once, as the copy does. Each on all threads (wall
// time) and on one thread (its CPU time, which other programs do not inflate).
//
// Counters: ms and MP/s of the best run, x_memcpy its time over the best of a parallel
// memcpy of the same bytes run after each run of the operation (bench/timing.h). Target:
// colorops_fast within 3x of the copy.
//
//   build/libs/pipeline/bench_colorops --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "timing.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/colorops.h"
#include "zorva/pipeline/lut.h"
#include "zorva/raster/image.h"

using namespace zorva;
using raster::Rgb;

namespace {

constexpr std::size_t W = 2560, H = 1707;
constexpr double MEGAPIXELS = static_cast<double>(W * H) / 1e6;

const raster::RgbImage& source() {
    static const raster::RgbImage img = [] {
        std::vector<Rgb> px(W * H);
        std::minstd_rand rng(7);
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        for (auto& p : px) p = {d(rng), d(rng), d(rng)};
        return raster::RgbImage(W, H, px);
    }();
    return img;
}

// Each row of dst computed from the same row of the source.
template <class RowOp>
void rows(raster::RgbImage& dst, RowOp&& op) {
    const Rgb* src = source().pixels().data();
    raster::par_rows(dst.pixels(), W, [&](std::size_t y, std::span<Rgb> row) { op(src + y * W, row); });
}

// Times `fill(dst)` into a picture allocated once, beside a copy of as many bytes as it
// reads and writes.
template <class Fill>
void timed(benchmark::State& state, Fill fill) {
    raster::RgbImage dst = raster::RgbImage::zeroed(W, H);
    const std::size_t bytes = W * H * sizeof(Rgb);
    bench::timed(state, "2560 x 1707,", bytes, bytes, [&] {
        fill(dst);
        benchmark::DoNotOptimize(dst.pixels().data());
    });
    state.counters["MP/s"] = MEGAPIXELS / (state.counters["ms"] * 1e-3);
}

// Pixel by pixel.
template <class PixelOp>
void run(benchmark::State& state, PixelOp op) {
    timed(state, [&](raster::RgbImage& dst) {
        rows(dst, [&](const Rgb* s, std::span<Rgb> row) {
            for (std::size_t x = 0; x < row.size(); ++x) row[x] = op(s[x]);
        });
    });
}

// Whole rows through apply_many, or pixel by pixel through apply.
void run_ops(benchmark::State& state, const pipeline::colorops::ColorOps& ops, bool per_pixel) {
    using Px = std::array<float, 3>;
    static_assert(sizeof(Px) == sizeof(Rgb));
    if (per_pixel) {
        run(state, [&](const Rgb& p) {
            const auto o = ops.apply({p.r, p.g, p.b}, 0.0f, 0.0f);
            return Rgb{o[0], o[1], o[2]};
        });
        return;
    }
    timed(state, [&](raster::RgbImage& dst) {
        rows(dst, [&](const Rgb* s, std::span<Rgb> row) {
            ops.apply_many(std::span(reinterpret_cast<const Px*>(s), row.size()),
                           std::span(reinterpret_cast<Px*>(row.data()), row.size()));
        });
    });
}

pipeline::colorops::ColorOps fast_ops() {
    develop::settings::DevelopSettings doc;
    doc.color.vibrance = 30;
    doc.color.saturation = 15;
    return pipeline::colorops::ColorOps::make(doc);
}

void BM_colorops_fast(benchmark::State& state) { run_ops(state, fast_ops(), false); }

void BM_colorops_fast_pixel(benchmark::State& state) { run_ops(state, fast_ops(), true); }

void BM_colorops_full(benchmark::State& state) {
    develop::settings::DevelopSettings doc;
    doc.color.vibrance = 30;
    doc.color.saturation = 15;
    for (std::size_t i = 0; i < 8; ++i) {
        auto& band = doc.mixer().band(i);
        band.hue = 10.0 * static_cast<double>(i) - 35.0;
        band.sat = 20.0 - 5.0 * static_cast<double>(i);
        band.lum = 8.0;
        develop::settings::PointColor p;
        p.lum = 0.3 + 0.05 * static_cast<double>(i);
        p.chroma = 0.08;
        p.hue = 45.0 * static_cast<double>(i);
        p.hue_shift = 20;
        p.sat_shift = -15;
        p.lum_shift = 10;
        doc.point_colors().push_back(p);
    }
    doc.grading().shadows = {210, 30, -5};
    doc.grading().midtones = {120, 10, 0};
    doc.grading().highlights = {40, 25, 5};
    doc.grading().global = {300, 5, 0};
    run_ops(state, pipeline::colorops::ColorOps::make(doc), false);
}

void BM_lut3d_33(benchmark::State& state) {
    pipeline::lut::Lut3d lut;
    lut.size = 33;
    std::minstd_rand rng(3);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    lut.data.resize(33 * 33 * 33);
    for (auto& row : lut.data) row = {d(rng), d(rng), d(rng)};
    run(state, [&](const Rgb& p) {
        const auto o = lut.apply({p.r, p.g, p.b});
        return Rgb{o[0], o[1], o[2]};
    });
}

}  // namespace

BENCHMARK(BM_colorops_fast)->ArgName("one")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_colorops_fast_pixel)->ArgName("one")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_colorops_full)->ArgName("one")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lut3d_33)->ArgName("one")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
