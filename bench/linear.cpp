// The linear stage: white balance, log luminance, noise reduction and local tone.
//
//   wb_gain        the white-balance matrix on every pixel of 24 MP, in place
//   wb_gained      the same into a new image (a copy and the balance in one pass)
//   log_lum        the log-luminance plane of 24 MP (the first pass of luminance noise
//                  reduction and of the prepare stage)
//   nr_luminance   luminance noise reduction at 100 % (sigma 6.9), 2560 × 1707 and 24 MP
//   nr_colour      colour noise reduction (the raw default 25, smoothness 50: sigma 4.5),
//                  2560 × 1707 and 24 MP
//   local_tone     a 32 × 24 gain table map of 16 entries over a straightened crop, 24 MP
//
// Counters: ms, the best run; x_memcpy, that time over the best of a parallel memcpy of
// the operation's bytes read and written, run right after each run of the operation. Best
// runs, because other work on a shared machine only ever adds time; all threads (wall
// time), and for the plain passes and the 24 MP colour noise reduction also one thread
// (its CPU time). Target: wb_gain, wb_gained and log_lum within 3× of the memcpy.
//
//   build/bench/bench_linear --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zorva/develop/document.h"
#include "zorva/pipeline/local/log_lum.h"
#include "zorva/pipeline/local/noise.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/pipeline/local_tone.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/source.h"

#include "timing.h"

using namespace zorva::pipeline;
using namespace zorva::develop::settings;
using zorva::raster::Plane;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

using bench::Size;
constexpr Size SMALL{2560, 1707}, MP24{6000, 4000};

RgbImage picture(Size s) {
    return RgbImage::from_fn(s.w, s.h, [](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        const float n = static_cast<float>((x * 7919 + y * 104729) % 97) / 970.0f;
        return Rgb{0.3f + 0.28f * std::sin(fx / 70.0f + fy / 110.0f) + n, 0.25f + 0.2f * std::cos(fy / 50.0f) + n,
                   0.2f + 0.18f * std::sin(fx / 40.0f - fy / 90.0f) + n};
    });
}

RgbImage& image(Size s) {
    static RgbImage small = picture(SMALL), big = picture(MP24);
    return s.w == SMALL.w ? small : big;
}

constexpr std::size_t RGB_BYTES = sizeof(Rgb), PLANE_BYTES = sizeof(float);

void BM_WbGain(benchmark::State& state) {
    RgbImage& img = image(MP24);
    SourceInfo jpeg;
    jpeg.as_shot_temp = 5200;
    DevelopSettings warm, back;
    warm.wb = {WbMode::Custom, 3400, 6, WbScale::Legacy};
    back.wb = {WbMode::Custom, 5200, 0, WbScale::Legacy};
    // There and back again, so that repeated runs keep the values in range.
    const auto m = local::wb_matrix_for(jpeg, warm);
    jpeg.as_shot_temp = 3400;
    jpeg.as_shot_tint = 6;
    const auto inverse = local::wb_matrix_for(jpeg, back);
    bool forth = true;
    const std::size_t bytes = MP24.pixels() * RGB_BYTES;
    bench::timed(state, MP24.label(), bytes, bytes, [&] {
        local::wb_gain(img, forth ? m : inverse, 1.0f);
        forth = !forth;
    });
}

// The working copy of a sample made white-balanced (a render's first linear step when the
// sample is the source itself, or kept by the cache): one pass where a copy and wb_gain took two.
void BM_WbGained(benchmark::State& state) {
    const RgbImage& img = image(MP24);
    SourceInfo jpeg;
    jpeg.as_shot_temp = 5200;
    DevelopSettings warm;
    warm.wb = {WbMode::Custom, 3400, 6, WbScale::Legacy};
    const auto m = local::wb_matrix_for(jpeg, warm);
    const std::size_t bytes = MP24.pixels() * RGB_BYTES;
    bench::timed(state, MP24.label(), bytes, bytes, [&] {
        const RgbImage out = local::wb_gained(img, m, 1.0f);
        benchmark::DoNotOptimize(out.pixels().data());
    });
}

void BM_LogLum(benchmark::State& state) {
    const RgbImage& img = image(MP24);
    bench::timed(state, MP24.label(), MP24.pixels() * RGB_BYTES, MP24.pixels() * PLANE_BYTES, [&] {
        const Plane l = local::log_lum(img);
        benchmark::DoNotOptimize(l.pixels().data());
    });
}

void nr(benchmark::State& state, Size s, const DevelopSettings& d) {
    RgbImage& img = image(s);
    const local::NrParams p = local::nr_params(d, 1.0f);
    const std::size_t bytes = s.pixels() * RGB_BYTES;
    bench::timed(state, s.label(), bytes, bytes, [&] { local::apply_nr(img, p.luminance, p.color); });
}

DevelopSettings luminance_nr() {
    DevelopSettings d;
    d.detail.nr_luminance = 100;
    d.detail.nr_detail = 0;
    return d;
}

DevelopSettings colour_nr() {
    DevelopSettings d;
    d.detail.nr_color = Detail::RAW_NR_COLOR;
    return d;
}

void BM_NrLuminance(benchmark::State& state, Size s) { nr(state, s, luminance_nr()); }
void BM_NrColour(benchmark::State& state, Size s) { nr(state, s, colour_nr()); }

void BM_LocalTone(benchmark::State& state) {
    RgbImage& img = image(MP24);
    zorva::raw::gaintable::GainTableMap m;
    m.points_v = 24;
    m.points_h = 32;
    m.spacing_v = 1.0 / 23;
    m.spacing_h = 1.0 / 31;
    m.table_points = 16;
    m.input_weights = {0.25f, 0.5f, 0.125f, 0.0f, 0.125f};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> g(0.97f, 1.03f);
    for (std::size_t i = 0; i < 24 * 32 * 16; ++i) m.gains.push_back(g(rng));
    SourceInfo source;
    source.raw = true;
    source.local_tone = std::make_shared<local_tone::LocalTone>(local_tone::LocalTone{m, {}});
    DevelopSettings d;
    d.profile.camera_local_tone = true;
    d.crop.geometry.angle = 3;
    Plan plan;
    plan.settings = std::make_shared<const DevelopSettings>(d);
    plan.frame = geometry::Frame::with_lens(MP24.w, MP24.h, d, true, std::nullopt);
    const std::size_t bytes = MP24.pixels() * RGB_BYTES;
    bench::timed(state, MP24.label(), bytes, bytes, [&] { local_tone::apply(img, source, plan); });
}

}  // namespace

#define LINEAR_BENCH(b) b->ArgName("one")->UseRealTime()->Unit(benchmark::kMillisecond)
LINEAR_BENCH(BENCHMARK(BM_WbGain))->Arg(0)->Arg(1);
LINEAR_BENCH(BENCHMARK(BM_WbGained))->Arg(0)->Arg(1);
LINEAR_BENCH(BENCHMARK(BM_LogLum))->Arg(0)->Arg(1);
// Best of several runs: the first of a size also pays for the pages of its buffers.
LINEAR_BENCH(BENCHMARK_CAPTURE(BM_NrLuminance, small, SMALL))->Arg(0)->Iterations(6);
LINEAR_BENCH(BENCHMARK_CAPTURE(BM_NrLuminance, mp24, MP24))->Arg(0)->Iterations(4);
LINEAR_BENCH(BENCHMARK_CAPTURE(BM_NrColour, small, SMALL))->Arg(0)->Iterations(6);
// On one thread too: its CPU time, which other programs on a shared machine do not inflate.
LINEAR_BENCH(BENCHMARK_CAPTURE(BM_NrColour, mp24, MP24))->Arg(0)->Arg(1)->Iterations(4);
LINEAR_BENCH(BENCHMARK(BM_LocalTone))->Arg(0)->Iterations(4);

BENCHMARK_MAIN();
