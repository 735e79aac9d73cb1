// Superseding a running full-size render, as a slider drag does in the loupe (zorva_engine and
// the preview job pool, wired as the render bridge wires them):
//
//   supersede/cancel:1   a 24-megapixel photo's full-size render runs in a slot of a two-worker
//                        pool, its stage cache cold (as just after the photo opened); at 5 %,
//                        15 %, ..., 95 % of its uncancelled time in turn, a draft render of the
//                        same slot (1600 pixels, the exposure moved) is submitted, and the pool
//                        sets the running render's cancel flag. Measured: the time from that
//                        submission to the draft's start on a worker (the iteration's manual
//                        time; p50_ms, p99_ms and max_ms as counters).
//   supersede/cancel:0   the same without cancel flags (20 times): the draft waits for the whole
//                        render, as before renders could be stopped.
//   full_render          one uncancelled full-size render from the cached source. Its stage
//                        times: ZORVA_PROFILE=1 with --benchmark_filter=full_render.
//
// Target: with cancel flags the draft starts within one stage's time of the full render.
//
//   build/libs/engine/bench_render_supersede
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "zorva/engine/render_job.h"
#include "zorva/engine/session.h"
#include "zorva/preview/pool.h"

namespace {

namespace ze = zorva::engine;
namespace zm = zorva::catalog::model;
using Clock = std::chrono::steady_clock;
using Pool = zorva::preview::pool::JobPool<int, ze::RenderResult>;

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
                -> std::expected<ze::files::Loaded, std::string> { return ze::files::Loaded{picture, {}}; }});
        auto photo = zm::Photo::create(PHOTO, zm::Source::file("/bench/24mp.dng"), "24mp.dng", "DNG", WIDTH, HEIGHT,
                                       "2026-09-28T09:30:00");
        if (!s->library.catalog.apply(zorva::catalog::ops::AddPhoto{std::move(photo)})) std::abort();
        auto first = std::move(*s->render_job(PHOTO, WIDTH, HEIGHT, false, true)).run();
        if (!first.rendered) std::abort();
        s->accept(first);
        return s;
    }();
    return *session;
}

// The loupe's full-size render with a cold stage cache of its own.
ze::RenderJob full_job(ze::Session& s) {
    auto job = s.render_job(PHOTO, WIDTH, HEIGHT, false, true);
    if (!job || !job->source.is_plain_cached()) std::abort();
    return std::move(*job).with_stages(std::make_shared<zorva::pipeline::StageCache>(2));
}

// A slider's draft: the exposure moved, at the loupe's drag size.
ze::RenderJob draft_job(ze::Session& s, int step) {
    auto doc = *s.library.catalog.find_photo(PHOTO)->develop;
    doc.light.exposure = 0.01 * (step % 50 + 1);
    auto job = s.preview_job(PHOTO, DRAFT, DRAFT * HEIGHT / WIDTH, true, doc);
    if (!job) std::abort();
    return std::move(*job);
}

void submit(Pool& pool, ze::RenderJob job, bool cancellable, Clock::time_point* started = nullptr) {
    std::shared_ptr<zorva::base::CancelFlag> flag;
    if (cancellable) {
        flag = std::make_shared<zorva::base::CancelFlag>(false);
        job.cancel = flag;
    }
    pool.submit(0, job.key, 100,
                [job = std::move(job), started]() mutable {
                    if (started) *started = Clock::now();
                    return std::move(job).run();
                },
                {.cancel = flag, .on_throw = {}});
}

Pool::DoneT next(Pool& pool) {
    auto done = pool.done().recv_for(std::chrono::minutes(5));
    if (!done) std::abort();
    return std::move(*done);
}

Clock::duration uncancelled_time(ze::Session& s, Pool& pool) {
    auto best = Clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        submit(pool, full_job(s), false);
        (void)next(pool);
        best = std::min(best, Clock::now() - t0);
    }
    return best;
}

void supersede(benchmark::State& state) {
    const bool cancellable = state.range(0) != 0;
    ze::Session& s = prepared();
    Pool pool(2);
    const auto full = uncancelled_time(s, pool);
    std::vector<double> waits;
    int cancelled = 0;
    int round = 0;
    for (auto _ : state) {
        submit(pool, full_job(s), cancellable);
        std::this_thread::sleep_for(full * (5 + 10 * (round % 10)) / 100);
        Clock::time_point draft_started;
        const auto superseded = Clock::now();
        submit(pool, draft_job(s, round), cancellable, &draft_started);
        ++round;
        const auto first = next(pool);
        (void)next(pool);
        if (!first.result.rendered && first.result.rendered.error() == ze::CANCELLED) ++cancelled;
        const double ms = std::chrono::duration<double, std::milli>(draft_started - superseded).count();
        waits.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    pool.stop(std::chrono::minutes(1));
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
        auto r = full_job(s).run();
        if (!r.rendered) {
            state.SkipWithError(r.rendered.error().c_str());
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
