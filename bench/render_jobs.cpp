// Benchmarks of render jobs (zorva_engine).
//
//   quick_view_from_memory   a quick view of a demo photo served from the preview cache's
//                            memory: the job built, the 512-pixel picture copied out and its
//                            histogram computed.
//   thumb_render_from_source the same photo's 512-pixel thumbnail rendered from its decoded
//                            source already in the media cache (the memory cache entry left
//                            out so that every run renders), same run.
//                            Target: the quick view at most 5% of the render.
//
//   build-*/libs/engine/bench_render_jobs --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>

#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/render/jobs.h"

namespace {

namespace ze = zorva::engine;
namespace zm = zorva::catalog::model;

constexpr zm::PhotoId PHOTO{1};

// A session holding one demo photo whose 512-pixel source is cached and whose loupe
// picture at 512 pixels is in the preview cache's memory.
ze::Session& prepared() {
    static ze::Session* session = [] {
        auto* s = new ze::Session();
        auto photo = zm::Photo::create(PHOTO, zm::Source::demo(5), "demo-5.jpg", "JPG", 6000, 4000,
                                       "2026-09-28T09:30:00");
        if (!s->library.catalog.apply(zorva::catalog::ops::AddPhoto{std::move(photo)})) std::abort();
        auto loupe = ze::RenderJobs{*s}.loupe(PHOTO, 512, 512, true);
        ze::RenderResult first = std::move(*loupe).run();
        if (!first.rendered) std::abort();
        zorva::engine::PhotoSources{*s}.accept(first);
        return s;
    }();
    return *session;
}

void quick_view_from_memory(benchmark::State& state) {
    ze::Session& s = prepared();
    for (auto _ : state) {
        auto job = ze::RenderJobs{s}.quick_view(PHOTO, 512, true);
        ze::RenderResult r = std::move(*job).run();
        if (!r.rendered || r.quick != ze::FROM_CACHE) {
            state.SkipWithError("the quick view missed the memory cache");
            return;
        }
        benchmark::DoNotOptimize(r.rendered->histogram.total);
    }
}

void thumb_render_from_source(benchmark::State& state) {
    ze::Session& s = prepared();
    for (auto _ : state) {
        auto job = ze::RenderJobs{s}.thumb(PHOTO, 512);
        job->cache.reset();
        if (!job->source.is_plain_cached()) {
            state.SkipWithError("the source is not cached");
            return;
        }
        ze::RenderResult r = std::move(*job).run();
        if (!r.rendered) {
            state.SkipWithError(r.rendered.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(r.rendered->image.pixels().data());
    }
}

}  // namespace

BENCHMARK(quick_view_from_memory)->Unit(benchmark::kMicrosecond);
BENCHMARK(thumb_render_from_source)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
