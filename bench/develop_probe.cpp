// The develop commands that read pixels, each beside its peer in the same run, on a 24 MP
// photo whose decoded sources are already in the media cache:
// - "pointColor.pick" and "develop.targeted" beside the bare 384-pixel plan and render of
//   the same source and settings (target: within 1.2x);
// - "develop.wbPick" beside one copy of the decoded picture it reads (target: within 2x).
// Ratio counters are the first over the second, in per cent, from the medians of both.

#include <algorithm>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "timing.h"
#include "zorva/engine/cmd/develop/color.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"

using zorva::engine::UndoSteps;

namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using zorva::engine::Level;
using zorva::engine::Session;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

constexpr std::uint32_t W = 6000;
constexpr std::uint32_t H = 4000;

// A picture with some structure, as the media cache would hold it at a level.
std::shared_ptr<const RgbImage> picture(std::size_t w, std::size_t h) {
    return std::make_shared<const RgbImage>(RgbImage::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        const float u = static_cast<float>(x) / static_cast<float>(w), v = static_cast<float>(y) / static_cast<float>(h);
        return Rgb{0.1f + 0.6f * u, 0.2f + 0.5f * v, 0.15f + 0.3f * u * v};
    }));
}

Session& session() {
    static std::unique_ptr<Session> s = [] {
        auto made = std::make_unique<Session>();
        auto p = zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/Volumes/Photos/IMG_0001.JPG"), "IMG_0001.JPG",
                                   "JPG", W, H, "2026-09-28T09:30:00");
        (void)made->library.catalog.apply(zo::AddPhoto{std::move(p)});
        made->library.view.active = zm::PhotoId{1};
        made->library.view.selection = {zm::PhotoId{1}};
        // The sources the commands read: the editor's (the thumbnail level) and the
        // analysis one (the preview level), both as a load leaves them.
        made->library.sources.insert_source(zm::PhotoId{1}, Level::Thumbnail,
                                            {std::nullopt, picture(512, 341), nullptr, std::nullopt});
        made->library.sources.insert_source(zm::PhotoId{1}, Level::Preview,
                                            {std::nullopt, picture(2560, 1707), nullptr, std::nullopt});
        return made;
    }();
    return *s;
}

using bench::median;

// Wall time: the render runs on the pool.
double seconds_of(auto&& f) { return bench::seconds_of(false, f); }

// The probe's work without the command: plan and render of the cached source at 384.
double bare_render(Session& s) {
    const auto source = *zorva::engine::PhotoSources{s}.source_now(zm::PhotoId{1}, Level::Thumbnail);
    const auto info = zorva::engine::SourceFacts{s}.source_info(zm::PhotoId{1});
    const auto settings = s.library.catalog.find_photo(zm::PhotoId{1})->develop.handle();
    zorva::pipeline::RenderRequest request;
    request.width = zorva::engine::cmd::color::PROBE_SIDE;
    request.height = zorva::engine::cmd::color::PROBE_SIDE;
    return seconds_of([&] {
        benchmark::DoNotOptimize(zorva::pipeline::plan(*source, info, settings, request));
        benchmark::DoNotOptimize(zorva::pipeline::render(*source, info, settings, request));
    });
}

void against_render(benchmark::State& state, const char* command, const json& params) {
    Session& s = session();
    std::vector<double> run, bare;
    for (auto _ : state) {
        for (int k = 0; k < 30; ++k) {
            run.push_back(seconds_of([&] { benchmark::DoNotOptimize(s.execute(command, params)); }));
            (void)UndoSteps{s}.undo();
            bare.push_back(bare_render(s));
        }
    }
    state.counters["command_ms"] = median(run) * 1e3;
    state.counters["plan_render_ms"] = median(bare) * 1e3;
    state.counters["ratio_percent"] = 100.0 * median(run) / median(bare);
}

void BM_PickVersusPlanAndRender(benchmark::State& state) {
    against_render(state, "pointColor.pick", {{"x", 0.4}, {"y", 0.6}});
}

void BM_TargetedVersusPlanAndRender(benchmark::State& state) {
    against_render(state, "develop.targeted", {{"target", "sat"}, {"x", 0.4}, {"y", 0.6}, {"delta", 5}});
}

void BM_WbPickVersusOneCopy(benchmark::State& state) {
    Session& s = session();
    const auto source = *zorva::engine::PhotoSources{s}.source_now(zm::PhotoId{1}, Level::Preview);
    std::vector<double> run, copy;
    for (auto _ : state) {
        for (int k = 0; k < 30; ++k) {
            run.push_back(seconds_of([&] { benchmark::DoNotOptimize(s.execute("develop.wbPick", {{"x", 0.3}, {"y", 0.7}})); }));
            (void)UndoSteps{s}.undo();
            copy.push_back(seconds_of([&] {
                RgbImage copied = *source;
                benchmark::DoNotOptimize(copied);
            }));
        }
    }
    state.counters["command_ms"] = median(run) * 1e3;
    state.counters["copy_ms"] = median(copy) * 1e3;
    state.counters["ratio_percent"] = 100.0 * median(run) / median(copy);
}

BENCHMARK(BM_PickVersusPlanAndRender)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargetedVersusPlanAndRender)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WbPickVersusOneCopy)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
