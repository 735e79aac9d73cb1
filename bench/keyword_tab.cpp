// The Keywords tab's frame for 2,000 selected photos carrying 500 distinct keywords (25
// parents of 20 below each, ten keywords a photo, so that most chips are partial), grouped,
// drawn alone in a 270 × 1000 point panel without a window, beside the frame of the same
// photos without keywords:
//
//   collapsed     the grouped chips collapsed to eight lines and "+N more"
//   expanded      every chip measured and drawn
//   no_keywords   the tab of 2,000 selected photos carrying none
//
// Counters: cpu_p50_ms, cpu_p99_ms of the tab's processor time over the timed frames.
// Target: collapsed at most 2 ms at p99; expanded reported.
//
//   build/libs/ui/bench_keyword_tab
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "panel_frames.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/caches.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/right/keywording.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;

constexpr int PHOTOS = 2000, PARENTS = 25, CHILDREN = 20, PER_PHOTO = 10;

enum class Tab { Collapsed, Expanded, NoKeywords };

std::unique_ptr<ui::ZorvaApp> make_app(Tab tab) {
    engine::Session session;
    auto& c = session.library.catalog;
    for (int i = 0; i < PHOTOS; ++i) {
        auto p = zm::Photo::create(zm::PhotoId{static_cast<std::uint64_t>(i + 1)},
                                   zm::Source::file(fmt::format("/kw/{}.jpg", i + 1)), "x.jpg", "JPG", 6000, 4000,
                                   "2026-01-01T00:00:00");
        for (int j = 0; tab != Tab::NoKeywords && j < PER_PHOTO; ++j) {
            const int k = (i * 7 + j * 53) % (PARENTS * CHILDREN);
            p.meta.keywords.push_back(fmt::format("Parent {:02}|Keyword {:03}", k / CHILDREN, k));
        }
        (void)c.apply(catalog::ops::AddPhoto{std::move(p)});
    }
    auto app = std::make_unique<ui::ZorvaApp>(std::move(session), ui::Services{});
    app->state().right = ui::state::RightPanel::Keywords;
    app->state().settings.keyword_chips = ui::state::KeywordChips::Grouped;
    for (int i = 1; i <= PHOTOS; ++i) app->session().library.view.selection.push_back(zm::PhotoId{static_cast<std::uint64_t>(i)});
    app->session().library.view.active = zm::PhotoId{1};
    if (tab == Tab::Expanded) {
        app->panel_state().keyword_chips_expanded_for = ui::Caches::ids_hash(app->session().selected());
    }
    return app;
}

// The panel's frames for the application `make_app` builds.
void frames(benchmark::State& state, Tab tab) {
    bench::panel_frames(state, [&] { return make_app(tab); },
                        [](zorva::ui::ZorvaApp& app, zorva::ui::kit::Ui& panel) { zorva::ui::panels::right::keywording(app, panel); });
}

void collapsed(benchmark::State& state) { frames(state, Tab::Collapsed); }
void expanded(benchmark::State& state) { frames(state, Tab::Expanded); }
void no_keywords(benchmark::State& state) { frames(state, Tab::NoKeywords); }

}  // namespace

BENCHMARK(collapsed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(expanded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(no_keywords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

BENCHMARK_MAIN();
