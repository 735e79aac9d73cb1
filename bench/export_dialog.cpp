// One frame of a watermark opacity drag in the Export dialog's preview at 2048 pixels: the
// base copied, the mark drawn in, the picture made ready for a Display P3 screen (the base
// converted once, the mark's pixels each frame) and the texture replaced, as the dialog does, beside a bare copy and replace of the same
// picture, in the same run and window. Reported: compose_ms and bare_ms (medians) and their
// ratio; the goal is a ratio of at most 2.
//
// Needs a display with GLX (tests/support/with-xvfb).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "zorva/codecs/icc_write.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/render/display.h"
#include "zorva/raster/image.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/kit/texture.h"
#include "zorva/ui/panels/dialogs/watermark_preview.h"

namespace {

using namespace zorva;
constexpr std::size_t SIDE = 2048, FRAMES = 40;

raster::Rgba8Image base_picture() {
    auto image = raster::Rgba8Image::zeroed(SIDE, SIDE * 2 / 3);
    for (std::size_t y = 0; y < image.height(); ++y)
        for (std::size_t x = 0; x < image.width(); ++x)
            image(x, y) = {static_cast<std::uint8_t>(x * 255 / SIDE), static_cast<std::uint8_t>(y & 255), 96, 255};
    return image;
}

double median(std::vector<double> v) {
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_watermark_opacity_drag(benchmark::State& state) {
    const raster::Rgba8Image base = base_picture();
    engine::export_::Watermark mark;
    mark.text = "© Kelvara Zorva";
    const auto icc = codecs::icc::write_named(codecs::space::NamedSpace::DisplayP3);
    if (!icc) return state.SkipWithError(icc.error().message().c_str());
    const auto display = engine::display::Display::from_bytes("Display P3", *icc);
    if (!display) return state.SkipWithError(display.error().message.c_str());
    // Made once, as the dialog makes it when the rendered picture arrives.
    const ui::panels::dialogs::PreviewCanvas canvas(std::make_shared<const raster::Rgba8Image>(base),
                                                    std::make_shared<const engine::display::Display>(*display));
    std::vector<double> compose, bare;
    for (auto _ : state) {
        ui::kit::Context ctx;
        std::optional<ui::kit::Texture> texture;
        std::vector<ui::kit::testing::Step> steps(FRAMES);
        for (std::size_t i = 0; i < steps.size(); ++i) steps[i].time = static_cast<double>(i) / 60;
        const auto ran = ui::kit::testing::run({}, steps, ctx, [&](ui::kit::Ui&, std::size_t step) {
            if (!texture) texture.emplace(base);
            using Clock = std::chrono::steady_clock;
            const auto t0 = Clock::now();
            raster::Rgba8Image copy = base;
            texture->replace(copy, true);
            const auto t1 = Clock::now();
            mark.opacity = 0.3f + 0.5f * static_cast<float>(step) / FRAMES;
            const raster::Rgba8Image composed = canvas.compose(mark, 4000);
            texture->replace(composed, canvas.opaque());
            const auto t2 = Clock::now();
            if (step == 0) return;  // the first frame makes the texture's storage
            bare.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            compose.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        });
        if (!ran) state.SkipWithError(ran.error().c_str());
    }
    state.counters["compose_ms"] = median(compose);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(compose) / median(bare);
}
BENCHMARK(BM_watermark_opacity_drag)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
