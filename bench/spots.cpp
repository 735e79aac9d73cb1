// Retouch spots in the display render of the synthetic 24 MP DNG of bench/dng24.h (developed
// once, bilinear), at 2560 × 1707 with a warm StageCache, in one run:
//
//   exposure/spots:0|1   re-render after an exposure change (sample, linear stage and noise
//                        reduction from the cache), the photo without spots beside the same
//                        photo with 50 heal and clone spots of size 0.02 with placed sources.
//                        Target: with spots within 5 % of without, and within 16 ms on 8 cores.
//   moved_spot           re-render after one of the 50 spots moved, so that the linear stage
//                        runs again; apply_ms is spots::apply alone on the sampled picture,
//                        share its part of the re-render. Target: within 16 ms on 8 cores.
//   apply/fifty          spots::apply alone: the 50 heal and clone spots;
//   apply/fill5          5 fill spots of size 0.02;
//   apply/brush5000      one heal spot painted as a 5,000-point stroke of size 0.02;
//   zoomed_sourceless    a zoomed render (100 %, a 2560 × 1707 window) after an exposure change
//                        with 50 spots without sources: the plan searches each one's source on
//                        its preview every render.
//
// Counters: ms (best), p50_ms; zoomed_sourceless also plan_ms, the plan alone. threads:8 is
// eight workers, threads:0 all of them, threads:1 one.
//
//   build/libs/pipeline/bench_spots --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "dng24.h"
#include "raw_source.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"
#include "zorva/pipeline/spots.h"

using namespace zorva::pipeline;
using namespace zorva::develop::settings;
using zorva::raster::RgbImage;

namespace {

const zorva_test::RawSource& photo() {
    static const zorva_test::RawSource s = [] {
        auto r = zorva_test::raw_source(bench::dng24::dng_files().ljpeg, 0);
        if (!r) {
            std::fprintf(stderr, "bench_spots: %s\n", r.error().c_str());
            std::exit(1);
        }
        return std::move(*r);
    }();
    return s;
}

DevelopSettings base_settings() { return DevelopSettings::for_raw(photo().info.as_shot_temp, photo().info.as_shot_tint); }

// Fifty spots on a 10 × 5 grid, heal and clone in turn, each copying from a clear place
// beside it.
std::vector<Spot> fifty_spots(bool placed) {
    std::vector<Spot> out;
    for (int i = 0; i < 50; ++i) {
        Spot s;
        s.mode = i % 2 ? SpotMode::Clone : SpotMode::Heal;
        s.points = {{0.06 + 0.09 * (i % 10), 0.1 + 0.18 * (i / 10)}};
        s.size = 0.02;
        if (placed) s.source_offset = zorva::geom::Point{0.045, 0.02};
        out.push_back(s);
    }
    return out;
}

RenderRequest display_request() {
    RenderRequest r;
    r.width = 2560;
    r.height = 1707;
    return r;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void report(benchmark::State& state, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["ms"] = ms.front();
    state.counters["p50_ms"] = ms[ms.size() / 2];
}

oneapi::tbb::task_arena arena_for(benchmark::State& state) {
    const auto threads = state.range(0);
    return oneapi::tbb::task_arena(threads == 0 ? oneapi::tbb::task_arena::automatic : static_cast<int>(threads));
}

// One render through the cache, in ms.
double timed_render(oneapi::tbb::task_arena& arena, const SettingsHandle& settings, const RenderRequest& req,
                    StageCache& cache) {
    const auto t0 = std::chrono::steady_clock::now();
    arena.execute([&] {
        const Rendered r = render_cached(photo().image, photo().info, settings, req, &cache);
        benchmark::DoNotOptimize(r.image.pixels().data());
    });
    return ms_since(t0);
}

// Renders once to warm the cache, then once an iteration with the exposure moved; `also`
// runs after each render, untimed by it.
std::vector<double> exposure_rerenders(benchmark::State& state, DevelopSettings d, const RenderRequest& req,
                                       const std::function<void(const SettingsHandle&)>& also = {}) {
    auto arena = arena_for(state);
    StageCache cache(2);
    arena.execute([&] { render_cached(photo().image, photo().info, std::make_shared<const DevelopSettings>(d), req, &cache); });
    std::vector<double> ms;
    int turn = 0;
    for (auto _ : state) {
        d.light.exposure = (++turn % 2) ? 0.3 : -0.3;
        const auto settings = std::make_shared<const DevelopSettings>(d);
        ms.push_back(timed_render(arena, settings, req, cache));
        if (also) arena.execute([&] { also(settings); });
    }
    return ms;
}

void BM_Exposure(benchmark::State& state, bool with_spots) {
    DevelopSettings d = base_settings();
    if (with_spots) d.spots = fifty_spots(true);
    report(state, exposure_rerenders(state, d, display_request()));
}

void BM_MovedSpot(benchmark::State& state) {
    auto arena = arena_for(state);
    DevelopSettings d = base_settings();
    d.spots = fifty_spots(true);
    StageCache cache(2);
    const RenderRequest req = display_request();
    arena.execute([&] { render_cached(photo().image, photo().info, std::make_shared<const DevelopSettings>(d), req, &cache); });
    std::vector<double> ms, apply_ms;
    int turn = 0;
    for (auto _ : state) {
        d.spots[17].points[0].x = (++turn % 2) ? 0.4 : 0.41;
        const auto settings = std::make_shared<const DevelopSettings>(d);
        ms.push_back(timed_render(arena, settings, req, cache));
        // The spots alone, on the same sampled picture.
        state.PauseTiming();
        const Plan p = plan(*photo().image, photo().info, settings, req);
        const auto entry = cache.lookup(p.sample_key, photo().image);
        RgbImage work = *entry->sampled;
        state.ResumeTiming();
        const auto t1 = std::chrono::steady_clock::now();
        arena.execute([&] { spots::apply(work, p.settings->spots, p, p.scale); });
        apply_ms.push_back(ms_since(t1));
    }
    report(state, ms);
    std::sort(apply_ms.begin(), apply_ms.end());
    state.counters["apply_ms"] = apply_ms.front();
    state.counters["share"] = apply_ms.front() / state.counters["ms"];
}

void BM_Apply(benchmark::State& state, const char* which) {
    auto arena = arena_for(state);
    DevelopSettings d = base_settings();
    if (std::string_view(which) == "fifty") {
        d.spots = fifty_spots(true);
    } else if (std::string_view(which) == "fill5") {
        for (int i = 0; i < 5; ++i) {
            Spot s;
            s.mode = SpotMode::Fill;
            s.points = {{0.15 + 0.17 * i, 0.5}};
            s.size = 0.02;
            d.spots.push_back(s);
        }
    } else {
        Spot s;
        s.mode = SpotMode::Heal;
        s.size = 0.02;
        s.source_offset = zorva::geom::Point{0.0, 0.12};
        for (int i = 0; i < 5000; ++i) {
            const double t = i / 5000.0;
            s.points.push_back({0.1 + 0.8 * t, 0.4 + 0.1 * std::sin(t * 12.0)});
        }
        d.spots.push_back(s);
    }
    const auto settings = std::make_shared<const DevelopSettings>(d);
    const RenderRequest req = display_request();
    const Plan p = plan(*photo().image, photo().info, settings, req);
    const RgbImage sampled = p.frame.sample(*photo().image, static_cast<std::uint32_t>(p.render_width),
                                            static_cast<std::uint32_t>(p.render_height));
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        RgbImage work = sampled;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        arena.execute([&] { spots::apply(work, p.settings->spots, p, p.scale); });
        ms.push_back(ms_since(t0));
    }
    report(state, ms);
}

void BM_ZoomedSourceless(benchmark::State& state) {
    DevelopSettings d = base_settings();
    d.spots = fifty_spots(false);
    RenderRequest req;
    req.width = 6000;
    req.height = 4000;
    req.window = PixelWindow{1720, 1146, 2560, 1707};
    // The plan alone: where the sources are searched.
    std::vector<double> plan_ms;
    report(state, exposure_rerenders(state, d, req, [&](const SettingsHandle& settings) {
               const auto t0 = std::chrono::steady_clock::now();
               benchmark::DoNotOptimize(plan(*photo().image, photo().info, settings, req).scale);
               plan_ms.push_back(ms_since(t0));
           }));
    std::sort(plan_ms.begin(), plan_ms.end());
    if (!plan_ms.empty()) state.counters["plan_ms"] = plan_ms.front();
}

}  // namespace

BENCHMARK_CAPTURE(BM_Exposure, spots_0, false)->ArgName("threads")->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Exposure, spots_1, true)->ArgName("threads")->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovedSpot)->ArgName("threads")->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Apply, fifty, "fifty")->ArgName("threads")->Arg(8)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Apply, fill5, "fill5")->ArgName("threads")->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Apply, brush5000, "brush5000")->ArgName("threads")->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomedSourceless)->ArgName("threads")->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
