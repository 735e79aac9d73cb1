// The Keyword List's frame with 2,000 open rows (100 keywords of 19 below each, all open,
// ten of their photos selected), drawn alone in a 270 × 1000 point panel without a window,
// beside the frame of an empty list:
//
//   open_rows    the section with its 2,000 rows
//   empty_list   the section of a library without keywords
//
// Counters: cpu_p50_ms, cpu_p99_ms of the section's processor time over the timed frames.
// Target: open_rows at most 4 ms at p99.
//
//   build/libs/ui/bench_keyword_list_frame
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "panel_frames.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;

constexpr int PARENTS = 100, CHILDREN = 19;

std::unique_ptr<ui::ZorvaApp> make_app(bool keywords) {
    engine::Session session;
    auto& c = session.library.catalog;
    std::uint64_t id = 0;
    for (int a = 0; keywords && a < PARENTS; ++a)
        for (int b = 0; b < CHILDREN; ++b) {
            auto p = zm::Photo::create(zm::PhotoId{++id}, zm::Source::file(fmt::format("/kw/{}.jpg", id)), "x.jpg", "JPG",
                                       6000, 4000, "2026-01-01T00:00:00");
            p.meta.keywords = {fmt::format("Keyword {:03}|Below {:02}", a, b)};
            (void)c.apply(catalog::ops::AddPhoto{std::move(p)});
        }
    auto app = std::make_unique<ui::ZorvaApp>(std::move(session), ui::Services{});
    for (int a = 0; keywords && a < PARENTS; ++a) app->state().keyword_list_open.push_back(fmt::format("keyword {:03}", a));
    for (std::uint64_t i = 1; i <= std::min<std::uint64_t>(id, 10); ++i)
        app->session().library.view.selection.push_back(zm::PhotoId{i});
    return app;
}

// The panel's frames for the application `make_app` builds.
void frames(benchmark::State& state, bool keywords) {
    bench::panel_frames(state, [&] { return make_app(keywords); },
                        [](zorva::ui::ZorvaApp& app, zorva::ui::kit::Ui& panel) { zorva::ui::panels::keyword_list::show(app, panel); });
}

void open_rows(benchmark::State& state) { frames(state, true); }
void empty_list(benchmark::State& state) { frames(state, false); }

}  // namespace

BENCHMARK(open_rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(empty_list)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

BENCHMARK_MAIN();
