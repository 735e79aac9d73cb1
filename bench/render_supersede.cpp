// Superseding a running full-size render, as a slider drag does in the loupe, through the UI's
// render bridge (render::Renderer: its requests, the cancel flags it gives their jobs, its job
// pool) over the engine's real render jobs:
//
//   supersede/cancel:1   a 24-megapixel photo's full-size render runs in the Main slot of a
//                        two-worker bridge, its stage cache cold (as just after the photo
//                        opened); at 5 %, 15 %, ..., 95 % of its uncancelled time in turn, a
//                        draft render of the same slot (1600 pixels, the exposure moved) is
//                        requested, which sets the running render's cancel flag. Measured: the
//                        time from that request to the draft's start on a worker (the
//                        iteration's manual time; p50_ms, p99_ms and max_ms as counters).
//   supersede/cancel:0   the same with the flag unread (20 times): the draft waits for the
//                        whole render, as before renders could be stopped.
//   full_render          one uncancelled full-size render from the cached source. Its stage
//                        times: ZORVA_PROFILE=1 with --benchmark_filter=full_render.
//
// Target: with cancel flags the draft starts within one stage's time of the full render.
//
//   build/libs/ui/bench_render_supersede
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/engine/render/jobs.h"
#include "renderer_probe.h"

namespace {

namespace ze = zorva::engine;
namespace zm = zorva::catalog::model;
using zorva::ui::render::Renderer;
using zorva::ui::render::Slot;
using Clock = std::chrono::steady_clock;

constexpr zm::PhotoId PHOTO{1};
constexpr std::uint64_t WIDTH = 6000, HEIGHT = 4000, DRAFT = 1600;

// A session holding one 6000 x 4000 photo (slow waves and fine grain, so that noise reduction
// and the planes have work) whose full-size decoded source is in the media cache.
ze::Session& prepared() {
    static ze::Session* session = [] {
        auto picture = zorva::raster::RgbImage::from_fn(WIDTH, HEIGHT, [](std::size_t x, std::size_t y) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float grain = static_cast<float>((x * 7919 + y * 104729) % 97) / 97.0f - 0.5f;
            return zorva::raster::Rgb{0.05f + 0.3f * (0.5f + 0.5f * std::sin(fx * 0.003f)) + 0.01f * grain,
                                      0.08f + 0.25f * (0.5f + 0.5f * std::cos(fy * 0.002f)) + 0.01f * grain,
                                      0.04f + 0.00002f * (fx + fy)};
        });
        auto* s = new ze::Session();
        s->media.plain_loader = std::make_shared<const ze::files::PlainLoader>(ze::files::PlainLoader{
            [picture = std::move(picture)](const std::string&, std::uint64_t)
                -> std::expected<ze::files::Loaded, zorva::base::ErrorCause> { return ze::files::Loaded{picture, {}}; }});
        auto photo = zm::Photo::create(PHOTO, zm::Source::file("/bench/24mp.dng"), "24mp.dng", "DNG", WIDTH, HEIGHT,
                                       "2026-09-28T09:30:00");
        if (!s->library.catalog.apply(zorva::catalog::ops::AddPhoto{std::move(photo)})) std::abort();
        auto first = std::move(*ze::RenderJobs{*s}.render(PHOTO, WIDTH, HEIGHT, false, true)).run();
        if (!first.rendered) std::abort();
        zorva::engine::PhotoSources{*s}.accept(first);
        return s;
    }();
    return *session;
}

// The loupe's full-size render.
ze::RenderJob full_job(ze::Session& s) {
    auto job = ze::RenderJobs{s}.render(PHOTO, WIDTH, HEIGHT, false, true);
    if (!job || !job->source.is_plain_cached()) std::abort();
    return std::move(*job);
}

// A slider's draft: the exposure moved, at the loupe's drag size.
ze::RenderJob draft_job(ze::Session& s, int step) {
    auto doc = *s.library.catalog.find_photo(PHOTO)->develop;
    doc.light.exposure = 0.01 * (step % 50 + 1);
    auto job = ze::RenderJobs{s}.preview(PHOTO, DRAFT, DRAFT * HEIGHT / WIDTH, true, doc);
    if (!job) std::abort();
    return std::move(*job);
}

// When each job key last started on a worker.
struct Starts {
    std::mutex lock;
    std::map<std::uint64_t, Clock::time_point> at;
};

// A bridge of two workers that run the jobs themselves, the flag unread unless `cancellable`.
Renderer bridge(const std::shared_ptr<Starts>& starts, bool cancellable) {
    return Renderer(2, Renderer::Work{[starts, cancellable](ze::RenderJob&& job) {
                                          {
                                              std::lock_guard guard(starts->lock);
                                              starts->at[job.key] = Clock::now();
                                          }
                                          if (!cancellable) job.cancel.reset();
                                          return std::move(job).run();
                                      },
                                      [](ze::QuickJob&& job) { return std::move(job).run(); }, {}});
}

// The full render again in the Main slot, its stages cold.
void request_full(Renderer& r, ze::Session& s) {
    probe(r).stages.erase(Slot::main());
    probe(r).requested.erase(Slot::main());
    r.request(Slot::main(), full_job(s), 100);
}

Renderer::Pool::DoneT next(Renderer& r) {
    auto done = probe(r).pool->done().recv_for(std::chrono::minutes(5));
    if (!done) std::abort();
    return std::move(*done);
}

void supersede(benchmark::State& state) {
    const bool cancellable = state.range(0) != 0;
    ze::Session& s = prepared();
    const auto starts = std::make_shared<Starts>();
    Renderer r = bridge(starts, cancellable);
    auto full = Clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        request_full(r, s);
        (void)next(r);
        full = std::min(full, Clock::now() - t0);
    }
    std::vector<double> waits;
    int cancelled = 0;
    int round = 0;
    for (auto _ : state) {
        request_full(r, s);
        std::this_thread::sleep_for(full * (5 + 10 * (round % 10)) / 100);
        ze::RenderJob draft = draft_job(s, round++);
        const std::uint64_t key = draft.key;
        const auto superseded = Clock::now();
        r.request(Slot::main(), std::move(draft), 100);
        const auto first = next(r);
        (void)next(r);
        if (!first.result.result.rendered && first.result.result.rendered.error().message == ze::CANCELLED) ++cancelled;
        Clock::time_point started;
        {
            std::lock_guard guard(starts->lock);
            started = starts->at.at(key);
        }
        const double ms = std::chrono::duration<double, std::milli>(started - superseded).count();
        waits.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    probe(r).pool->stop(std::chrono::minutes(1));
    std::sort(waits.begin(), waits.end());
    const auto at = [&](double q) {
        return waits.empty() ? 0.0 : waits[static_cast<std::size_t>(std::lround(q * static_cast<double>(waits.size() - 1)))];
    };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = at(1.0);
    state.counters["full_ms"] = std::chrono::duration<double, std::milli>(full).count();
    state.counters["cancelled"] = cancelled;
}

void full_render(benchmark::State& state) {
    ze::Session& s = prepared();
    for (auto _ : state) {
        auto r = std::move(full_job(s)).with_stages(std::make_shared<zorva::pipeline::StageCache>(2)).run();
        if (!r.rendered) {
            state.SkipWithError(r.rendered.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(r.rendered->image.pixels().data());
    }
}

}  // namespace

BENCHMARK(supersede)->ArgName("cancel")->Arg(1)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(supersede)->ArgName("cancel")->Arg(0)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(full_render)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
