// The render driver in process: a display re-render at 2560 × 1707 with a warm StageCache
// after an exposure change (every iteration moves the exposure, so the sample, white
// balance and noise reduction and the planes come from the cache; prepare's masks, finish
// and the histogram run). Settings: a raw photo's starting ones (sharpening, colour noise
// reduction), the same with clarity (one more cached plane), and the busy set of
// bench_finish (four radial masks, curves, grading, grain).
//
// Counters: ms, the best re-render; x_memcpy, that time over the best parallel memcpy of
// the bytes the finish stage reads (noise-reduced image, planes, mask alphas) and writes,
// run right after each re-render. Best runs, because other work on a shared machine only
// ever adds time. Target: the defaults within 16 ms on 8 cores.
//
//   build/libs/pipeline/bench_render --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "zorva/develop/document.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"

#include "busy_settings.h"
#include "timing.h"

using namespace zorva::pipeline;
using namespace zorva::develop::settings;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using bench::busy;

namespace {

// A 10 MP linear source, so that the 2560 × 1707 render is a reduction, as from a photo.
std::shared_ptr<const RgbImage> source() {
    static const auto image = std::make_shared<const RgbImage>(RgbImage::from_fn(3888, 2592, [](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return Rgb{0.3f + 0.28f * std::sin(fx / 70.0f + fy / 110.0f), 0.25f + 0.2f * std::cos(fy / 50.0f),
                   0.2f + 0.18f * std::sin(fx / 40.0f - fy / 90.0f)};
    }));
    return image;
}

DevelopSettings defaults() { return DevelopSettings::for_raw(5200, 4); }

DevelopSettings with_clarity() {
    DevelopSettings d = DevelopSettings::for_raw(5200, 4);
    d.effects.clarity = 25;
    return d;
}

// The bytes the finish stage reads of a prepared render held in the cache entry.
std::size_t finish_bytes_read(const CacheEntry& e, std::size_t masks) {
    const std::size_t px = e.nr->pixel_count();
    std::size_t bytes = px * sizeof(Rgb) + px * sizeof(float);  // the image and log_l
    const auto& p = e.planes;
    if (p.base && p.base->second != p.log_l) bytes += px * sizeof(float);
    for (const auto* slot : {&p.clarity, &p.texture, &p.sharpen})
        if (*slot) bytes += px * sizeof(float);
    if (p.dark) bytes += px * sizeof(float);
    if (p.chroma) bytes += px * sizeof(Rgb);
    return bytes + masks * px * sizeof(float);
}

void BM_Rerender(benchmark::State& state, const char* name, DevelopSettings (*make)()) {
    const auto image = source();
    SourceInfo info;
    info.raw = true;
    info.as_shot_temp = 5200;
    info.as_shot_tint = 4;
    DevelopSettings d = make();
    RenderRequest req;
    req.width = 2560;
    req.height = 1707;
    StageCache cache(2);
    render_cached(image, info, std::make_shared<const DevelopSettings>(d), req, &cache);  // warm
    const Plan p = plan(*image, info, std::make_shared<const DevelopSettings>(d), req);
    const auto entry = cache.lookup(p.sample_key, image);
    const std::size_t px = std::size_t{p.render_width} * p.render_height;
    int turn = 0;
    bench::timed(state, std::string(name) + ",", finish_bytes_read(*entry, d.masks.size()), px * 4, [&] {
        d.light.exposure = (++turn % 2) ? 0.3 : -0.3;
        const Rendered r = render_cached(image, info, std::make_shared<const DevelopSettings>(d), req, &cache);
        benchmark::DoNotOptimize(r.image.pixels().data());
    });
}

}  // namespace

#define RERENDER(b) b->ArgName("one")->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)
// On one thread too: its CPU time, which other programs do not inflate.
RERENDER(BENCHMARK_CAPTURE(BM_Rerender, defaults, "2560 x 1707 defaults", defaults))->Arg(1);
RERENDER(BENCHMARK_CAPTURE(BM_Rerender, clarity, "2560 x 1707 clarity", with_clarity));
RERENDER(BENCHMARK_CAPTURE(BM_Rerender, busy, "2560 x 1707 busy", busy));
BENCHMARK_MAIN();
