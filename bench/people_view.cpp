// The People view's frame against the size of what it lists: a person's page with 100 and
// with 100,000 suggested faces, and the People view with 50 and with 5,000 named people, drawn
// in a 1000 × 800 point panel without a window (software fonts, no renderer: the face pictures
// never arrive). Only the rows in sight are laid out, so the large lists should cost about
// what the small ones do.
//
// Counters: p50_ms, p99_ms of the view's `show` (processor time of its thread) over the frames
// after the first ten. Target: each large case within 1.2 × its small one.
//
//   build/libs/ui/bench_people_view
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "panel_frames.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/meta/region.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;

// `people` photos, each with one face named after a person of its own, and `more` faces the
// person page of the first suggests (its answer kept as the page's cache holds it).
std::unique_ptr<ui::ZorvaApp> make_app(std::size_t people, std::size_t more) {
    engine::Session session;
    auto& c = session.library.catalog;
    for (std::uint64_t id = 1; id <= people; ++id) {
        auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(fmt::format("/nowhere/{}.jpg", id)), "x.jpg", "JPG", 600,
                                   400, "2026-01-01T00:00:00");
        p.meta.regions = {{{0.2, 0.2, 0.4, 0.5}, meta::RegionKind::face(), fmt::format("Person {:05}", id), std::nullopt}};
        (void)c.apply(catalog::ops::AddPhoto{std::move(p)});
    }
    auto app = std::make_unique<ui::ZorvaApp>(std::move(session), ui::Services{});
    app->state().view = ui::state::ViewMode::People;
    if (more > 0) {
        auto page = std::make_shared<ui::panels::person::PersonPage>();
        page->name = "Person 00001";
        page->total = 1;
        page->ready = true;
        page->confirmed = {{{0.2, 0.2, 0.4, 0.5}, 1, 0, 0}};
        for (std::size_t k = 0; k < more; ++k)
            page->more.push_back({{0.2, 0.2, 0.4, 0.5}, 1 + k % people, 1 + k, 1.0f - static_cast<float>(k) / static_cast<float>(more)});
        app->panel_state().faces.people.page = ui::panels::person::PageCache{page->name, app->session().library.catalog.stamp(), 0, 0, page};
        app->state().runtime.library.shown_person = page->name;
    }
    return app;
}

void frames(benchmark::State& state, std::size_t people, std::size_t more) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = {1400, 800};
    auto app = make_app(people, more);
    double time = 0;
    double ms = 0;
    const auto frame = [&] {
        bench::frame_with_panel(*app, time += 1.0 / 60, 800, {}, {{0, 0}, {1000, 800}}, "bench-people", [&](ui::kit::Ui& panel) {
            const double started = bench::panel_thread_cpu_ms();
            ui::panels::people::show(*app, panel);
            ms = bench::panel_thread_cpu_ms() - started;
        });
    };
    for (int i = 0; i < 10; ++i) frame();
    std::vector<double> times;
    for (auto _ : state) {
        frame();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["p50_ms"] = bench::quantile(times, 0.5);
    state.counters["p99_ms"] = bench::quantile(times, 0.99);
    app.reset();
    ImGui::DestroyContext(context);
}

void person_page_100(benchmark::State& state) { frames(state, 50, 100); }
void person_page_100000(benchmark::State& state) { frames(state, 50, 100000); }
void people_50(benchmark::State& state) { frames(state, 50, 0); }
void people_5000(benchmark::State& state) { frames(state, 5000, 0); }

}  // namespace

BENCHMARK(person_page_100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(person_page_100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(people_50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(people_5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

BENCHMARK_MAIN();
