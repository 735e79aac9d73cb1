// The front overlays of a 1920 × 1080 slide: four items (text plate, stars, a shadowed text
// line, the watermark), beside the composition they are drawn into (bench_slideshow).
#include <benchmark/benchmark.h>

#include "zorva/catalog/model/photo.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/slideshow/overlay/draw.h"
#include "zorva/slideshow/compose.h"

namespace {

namespace so = zorva::slideshow::overlay;
namespace zm = zorva::catalog::model;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

// Settings, photo and layout are prepared once, so the loop times just a slide's starting copy and
// the drawing on it.
void BM_DrawFrontFourOverlays(benchmark::State& state) {
    so::OverlaySettings s;
    s.identity_plate.enabled = true;
    s.rating_stars.enabled = true;
    s.texts.push_back({"{file} · {exposure}", 0.03, {255, 255, 255}, 0.9, {so::Anchor::Bottom, 0, -0.02, so::RelativeTo::Slide},
                       {true}});
    s.show_watermark = true;
    s.watermark.text = "© Maren Holt";
    zm::Photo photo = zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/Shoot/IMG_2041.JPG"), "IMG_2041.JPG", "JPG",
                                        6000, 4000, "2026-03-01T10:00:00");
    photo.rating = 4;
    photo.meta.shutter = "1/250";
    photo.meta.aperture = 8.0f;
    // Stays outside the loop to keep resolving out of the figure, and comes after the rating,
    // shutter and aperture are set on the photo it is given.
    const so::SlideOverlays overlays = so::SlideOverlays::resolve(s, &photo, zorva::engine::export_::logos());
    zorva::slideshow::settings::SlideSettings layout;
    layout.margin_left = layout.margin_right = layout.margin_top = layout.margin_bottom = 0.06;
    // The aspect 1.5 matches the photo above, 6000 / 4000.
    const auto L = zorva::slideshow::compose::layout(layout, 1920, 1080, 1.5);
    const Rgba8Image base = Rgba8Image::filled(1920, 1080, Rgba8{30, 30, 40, 255});
    for (auto _ : state) {
        // Starting from the plain base keeps one iteration's overlays from blending over the last
        // one's; the cost of this copy counts in the result.
        Rgba8Image slide = base;
        overlays.draw_front(slide, L);
        benchmark::DoNotOptimize(slide.pixels().data());
    }
}
// Wall time sets the iteration count, since the calling thread's CPU time would miss work done on
// other threads.
BENCHMARK(BM_DrawFrontFourOverlays)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
