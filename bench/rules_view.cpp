// The smart album editor over a 100,000-photo library, its rules "rating ≥ 3 and keywords
// contain sea":
//
//   editor_frame    one frame of the open editor (host, body, tree, count line), nothing changed
//   recount         one rating edited, then the editor's rules view asked again (counted anew)
//   bare_count      the catalog's count of the same filter, same run
//
// Targets: editor_frame at most 1 % of recount; recount at most 1.1 × bare_count.
//
//   build/libs/ui/bench_rules_view
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>

#include <fmt/format.h>

#include "windowless_gui.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
using namespace zorva::ui;
namespace zm = catalog::model;
namespace zo = catalog::ops;

constexpr std::uint64_t PHOTOS = 100'000;
constexpr std::string_view RULES =
    R"({"match":"all","rules":[{"field":"rating","op":"gte","value":3},{"field":"keywords","op":"contains","value":"sea"}]})";

catalog::rules::RuleSet rules() { return *zorva::json::from_text<catalog::rules::RuleSet>(RULES); }

engine::Session library() {
    engine::Session session;
    auto& catalog = session.library.catalog;
    for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
        auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(fmt::format("/bench/{}/{}.jpg", id % 100, id)),
                                   fmt::format("{}.jpg", id), "JPG", 6000, 4000, "2026-01-02T03:04:05");
        p.rating = static_cast<std::uint8_t>(id % 6);
        p.captured = fmt::format("2025-{:02}-{:02}T10:00:00", id % 12 + 1, id % 28 + 1);
        p.meta.keywords = {id % 3 == 0 ? "Sea" : "Mountain", fmt::format("Trip {}", id % 50)};
        (void)catalog.apply(zo::AddPhoto{std::move(p)});
    }
    return session;
}

struct Editor {
    bench::WindowlessGui gui;
    ZorvaApp app{library(), Services{}};
    double time = 0;

    Editor() {
        app.state().dialog = state::Dialog(state::dialogs::SmartAlbum{std::nullopt, std::nullopt, "Sea", rules()});
        // The window measures its body in its first frames.
        for (int i = 0; i < 8; ++i) frame();
    }
    void frame() {
        app.kit().begin_frame({}, time += 1.0 / 60);
        ImGui::NewFrame();
        panels::dialogs::show(app);
        ImGui::Render();
        app.kit().end_frame();
    }
};

void editor_frame(benchmark::State& st) {
    Editor e;
    for (auto _ : st) e.frame();
    if (!e.app.state().dialog) st.SkipWithError("the editor closed");
}
BENCHMARK(editor_frame)->Unit(benchmark::kMicrosecond);

void recount(benchmark::State& st) {
    Editor e;
    auto& catalog = e.app.session().library.catalog;
    const auto set = rules();
    std::uint8_t rating = 0;
    std::uint64_t count = 0;
    for (auto _ : st) {
        rating = static_cast<std::uint8_t>((rating + 1) % 6);
        (void)catalog.apply(zo::SetRating{zm::PhotoId{3}, rating});
        count = e.app.panel_state().caches.rules_view(catalog, set, std::nullopt, std::nullopt, "2026-06-01T10:00:00")->count;
    }
    st.counters["matching"] = static_cast<double>(count);
}
BENCHMARK(recount)->Unit(benchmark::kMillisecond);

void bare_count(benchmark::State& st) {
    const engine::Session session = library();
    catalog::query::Filter filter;
    filter.rule_set = rules();
    std::uint64_t count = 0;
    for (auto _ : st) count = session.library.catalog.count(filter);
    st.counters["matching"] = static_cast<double>(count);
}
BENCHMARK(bare_count)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
