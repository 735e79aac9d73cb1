// The finish stage at 2560 × 1707 and 24 MP.
//
//   defaults     a raw photo's starting settings (sharpening; the planes prepare makes for them)
//   busy         the same with four radial masks (exposure, saturation, tint, clarity),
//                tone curves, colour grading and grain
//
// each to RGBA8 (finish) and to 16-bit deep output (finish_deep). Counters: ms, the best run;
// x_memcpy, that time over the best of a parallel memcpy of the bytes the finish reads (the
// prepared image, its planes and mask alphas) and writes, run right after each run of the
// operation. Best runs, because other work on a shared machine only ever adds time; all
// threads (wall time), and for 2560 × 1707 also on one thread (its CPU time). Target:
// defaults to RGBA8 within 3× of the memcpy; the others reported.
//
//   build/libs/pipeline/bench_finish --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "zorva/develop/document.h"
#include "zorva/pipeline/finish/finish.h"
#include "zorva/pipeline/local/prepare.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/source.h"

#include "busy_settings.h"
#include "timing.h"

using namespace zorva::pipeline;
using namespace zorva::develop::settings;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

using bench::busy;
using bench::Size;
constexpr Size SMALL{2560, 1707}, MP24{6000, 4000};

struct Scene {
    SourceInfo source;
    Plan plan;
    Prepared prepared;
    std::size_t bytes_read = 0;
};

Scene scene(Size s, const DevelopSettings& d) {
    Scene sc;
    sc.source.raw = true;
    sc.source.as_shot_temp = 5200;
    sc.source.as_shot_tint = 4;
    auto image = std::make_shared<const RgbImage>(RgbImage::from_fn(s.w, s.h, [](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return Rgb{0.3f + 0.28f * std::sin(fx / 70.0f + fy / 110.0f), 0.25f + 0.2f * std::cos(fy / 50.0f),
                   0.2f + 0.18f * std::sin(fx / 40.0f - fy / 90.0f)};
    }));
    sc.plan.settings = std::make_shared<const DevelopSettings>(d);
    sc.plan.frame = geometry::Frame::with_lens(s.w, s.h, d, true, std::nullopt);
    sc.plan.render_width = s.w;
    sc.plan.render_height = s.h;
    sc.plan.scale = s.w;
    local::Planes planes;
    sc.prepared = local::prepare(image, d, sc.plan, false, planes, nullptr, s.w);
    const std::size_t px = std::size_t{s.w} * s.h;
    const Prepared& p = sc.prepared;
    sc.bytes_read = px * sizeof(Rgb);
    for (const auto* plane : {p.log_l.get(), p.base == p.log_l ? nullptr : p.base.get(), p.clarity.get(),
                              p.texture.get(), p.sharpen == p.texture ? nullptr : p.sharpen.get(), p.dark.get()})
        if (plane) sc.bytes_read += px * sizeof(float);
    if (p.chroma) sc.bytes_read += px * sizeof(Rgb);
    sc.bytes_read += p.masks.size() * px * sizeof(float);
    return sc;
}

const Scene& cached(Size s, bool is_busy) {
    static const Scene scenes[4] = {scene(SMALL, DevelopSettings::for_raw(5200, 4)), scene(SMALL, busy()),
                                    scene(MP24, DevelopSettings::for_raw(5200, 4)), scene(MP24, busy())};
    return scenes[(s.w == SMALL.w ? 0 : 2) + (is_busy ? 1 : 0)];
}

void BM_Finish(benchmark::State& state, Size s, bool is_busy) {
    const Scene& sc = cached(s, is_busy);
    const std::size_t px = std::size_t{s.w} * s.h;
    bench::timed(state, s.label() + (is_busy ? " busy," : " defaults,"), sc.bytes_read, px * 4, [&] {
        const auto out = finish::finish(sc.prepared, *sc.plan.settings, sc.plan, sc.source,
                                        output::OutputSpace::Srgb, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(out.pixels().data());
    });
}

void BM_FinishDeep(benchmark::State& state, Size s, bool is_busy) {
    const Scene& sc = cached(s, is_busy);
    const std::size_t px = std::size_t{s.w} * s.h;
    bench::timed(state, s.label() + (is_busy ? " busy," : " defaults,"), sc.bytes_read, px * 6, [&] {
        const auto out = finish::finish_deep(sc.prepared, *sc.plan.settings, sc.plan, sc.source,
                                             output::OutputSpace::Srgb, OutputKind::Deep16, std::nullopt);
        benchmark::DoNotOptimize(&out);
    });
}

}  // namespace

#define FINISH_BENCH(b) b->ArgName("threads")->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)
// On one thread too at the smaller size: its CPU time, which other programs do not inflate.
FINISH_BENCH(BENCHMARK_CAPTURE(BM_Finish, small_defaults, SMALL, false))->Arg(1);
FINISH_BENCH(BENCHMARK_CAPTURE(BM_Finish, mp24_defaults, MP24, false));
FINISH_BENCH(BENCHMARK_CAPTURE(BM_Finish, small_busy, SMALL, true))->Arg(1);
FINISH_BENCH(BENCHMARK_CAPTURE(BM_Finish, mp24_busy, MP24, true));
FINISH_BENCH(BENCHMARK_CAPTURE(BM_FinishDeep, small_defaults, SMALL, false))->Arg(1);
FINISH_BENCH(BENCHMARK_CAPTURE(BM_FinishDeep, mp24_defaults, MP24, false));
FINISH_BENCH(BENCHMARK_CAPTURE(BM_FinishDeep, small_busy, SMALL, true));
FINISH_BENCH(BENCHMARK_CAPTURE(BM_FinishDeep, mp24_busy, MP24, true));

BENCHMARK_MAIN();
