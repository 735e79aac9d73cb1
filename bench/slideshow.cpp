// A composed 1920 × 1080 slide with margins, border, shadow, wash and a slide-sized
// background (nothing resampled), beside one row-parallel pass writing the same slide: the
// composition should cost at most a few such passes. Then a demo photo's whole slide render
// (the photo at its size on the slide, composed in a gallery-wall look) beside the plain
// render of that photo at the same size: the slide should cost at most a quarter more.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "zorva/engine/demo/demo.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/raster/par_rows.h"
#include "zorva/slideshow/compose.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/slideshow/slide_jobs.h"
#include "timing.h"

namespace {

using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;
using zorva::slideshow::settings::SlideSettings;
namespace cs = zorva::slideshow::compose;

constexpr std::uint64_t W = 1920, H = 1080;

SlideSettings busy() {
    SlideSettings s;
    s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = 0.06;
    s.stroke_border = true;
    s.stroke_width = 0.01;
    s.cast_shadow = true;
    s.color_wash = true;
    s.backdrop_color = {30, 30, 40};
    s.background_image = 1;
    s.background_opacity = 0.4;
    return s;
}

Rgba8Image gradient(std::size_t w, std::size_t h) {
    return Rgba8Image::from_fn(w, h, [](std::size_t x, std::size_t y) {
        return Rgba8{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x ^ y), 255};
    });
}

void BM_ComposeWith(benchmark::State& state) {
    const SlideSettings s = busy();
    const double aspect = 1.5;
    const auto size = cs::photo_size(s, W, H, aspect);
    const Rgba8Image photo = gradient(size.width, size.height);
    const Rgba8Image background = gradient(W, H);
    for (auto _ : state) {
        auto out = cs::compose_with(photo, &background, s, W, H, [](Rgba8Image&, const cs::Layout&) {});
        benchmark::DoNotOptimize(out.image.pixels().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(W * H));
}
BENCHMARK(BM_ComposeWith)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: a new slide and one pass over its rows writing every pixel.
void BM_OneRowPass(benchmark::State& state) {
    const Rgba8Image source = gradient(W, H);
    for (auto _ : state) {
        Rgba8Image slide = Rgba8Image::filled(W, H, Rgba8{30, 30, 40, 255});
        zorva::raster::par_rows(slide.pixels(), W, [&](std::size_t y, std::span<Rgba8> row) {
            const auto from = source.row(y);
            for (std::size_t x = 0; x < row.size(); ++x) {
                const Rgba8 p = from[x];
                row[x] = {static_cast<std::uint8_t>((p.r + row[x].r) >> 1), static_cast<std::uint8_t>((p.g + row[x].g) >> 1),
                          static_cast<std::uint8_t>((p.b + row[x].b) >> 1), 255};
            }
        });
        benchmark::DoNotOptimize(slide.pixels().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(W * H));
}
BENCHMARK(BM_OneRowPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pale wall, a wide white mat and a soft shadow.
SlideSettings gallery_wall() {
    SlideSettings s;
    s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = 0.1;
    s.stroke_border = true;
    s.stroke_color = {255, 255, 255};
    s.stroke_width = 0.02;
    s.cast_shadow = true;
    s.shadow_opacity = 0.35;
    s.backdrop_color = {220, 217, 212};
    return s;
}

// The fixed cost the slide adds to the render below: composing a photo of its size in that look.
void BM_ComposeGalleryWall(benchmark::State& state) {
    const SlideSettings s = gallery_wall();
    const auto size = cs::photo_size(s, W, H, 1.5);
    const Rgba8Image photo = gradient(size.width, size.height);
    for (auto _ : state) {
        auto out = cs::compose(photo, nullptr, s, W, H);
        benchmark::DoNotOptimize(out.pixels().data());
    }
}
BENCHMARK(BM_ComposeGalleryWall)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr zorva::catalog::model::PhotoId DEMO_PHOTO{1};

void BM_SlideJobGalleryWall(benchmark::State& state) {
    zorva::engine::Session s;
    zorva::engine::demo::load(s);
    s.library.prefs.slide_layout = gallery_wall();
    (void)std::move(*zorva::engine::SlideJobs{s}.job(DEMO_PHOTO, W, H, true, 0)).run();  // the demo scene painted once, before timing
    for (auto _ : state) {
        auto job = zorva::engine::SlideJobs{s}.job(DEMO_PHOTO, W, H, true, 0);
        auto result = std::move(*job).run();
        benchmark::DoNotOptimize(result.rendered->image.get().pixels().data());
    }
}
BENCHMARK(BM_SlideJobGalleryWall)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same photo rendered alone at its slide render size.
void BM_BuildJobAtSlideRenderSize(benchmark::State& state) {
    zorva::engine::Session s;
    zorva::engine::demo::load(s);
    const auto size = cs::photo_size(gallery_wall(), W, H, *zorva::engine::SlideJobs{s}.photo_aspect(DEMO_PHOTO));
    (void)std::move(*zorva::engine::RenderJobs{s}.build(DEMO_PHOTO, size.width, size.height, false, true, false, 0)).run();
    for (auto _ : state) {
        auto job = zorva::engine::RenderJobs{s}.build(DEMO_PHOTO, size.width, size.height, false, true, false, 0);
        auto result = std::move(*job).run();
        benchmark::DoNotOptimize(result.rendered->image.get().pixels().data());
    }
}
BENCHMARK(BM_BuildJobAtSlideRenderSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two above in one loop, alternately and in turns first, so that a loaded machine slows
// both alike: the medians of each and of the ratio of each pair. state.range(0) is the threads
// (0 all, 1 one, timed by its CPU time).
void BM_SlideOverPhotoRender(benchmark::State& state) {
    const auto threads = state.range(0);
    const bool one = threads == 1;
    oneapi::tbb::task_arena arena(threads == 0 ? oneapi::tbb::task_arena::automatic : static_cast<int>(threads));
    zorva::engine::Session s;
    zorva::engine::demo::load(s);
    s.library.prefs.slide_layout = gallery_wall();
    const auto size = cs::photo_size(gallery_wall(), W, H, *zorva::engine::SlideJobs{s}.photo_aspect(DEMO_PHOTO));
    const auto slide = [&] {
        auto result = std::move(*zorva::engine::SlideJobs{s}.job(DEMO_PHOTO, W, H, true, 0)).run();
        benchmark::DoNotOptimize(result.rendered->image.get().pixels().data());
    };
    const auto photo = [&] {
        auto result = std::move(*zorva::engine::RenderJobs{s}.build(DEMO_PHOTO, size.width, size.height, false, true, false, 0)).run();
        benchmark::DoNotOptimize(result.rendered->image.get().pixels().data());
    };
    std::vector<double> slides, photos, ratios;
    arena.execute([&] {
        slide();
        photo();
        bool slide_first = true;
        for (auto _ : state) {
            double a = 0, b = 0;
            if (slide_first) {
                a = bench::seconds_of(one, slide);
                b = bench::seconds_of(one, photo);
            } else {
                b = bench::seconds_of(one, photo);
                a = bench::seconds_of(one, slide);
            }
            slide_first = !slide_first;
            slides.push_back(a);
            photos.push_back(b);
            ratios.push_back(a / b);
        }
    });
    state.counters["slide_ms"] = bench::median(slides) * 1e3;
    state.counters["photo_ms"] = bench::median(photos) * 1e3;
    state.counters["ratio"] = bench::median(ratios);
    state.SetLabel(one ? "one thread (CPU time)" : threads == 0 ? "all threads" : std::to_string(threads) + " threads");
}
BENCHMARK(BM_SlideOverPhotoRender)->Arg(1)->Arg(2)->Arg(0)->MinTime(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
