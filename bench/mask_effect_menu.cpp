// One frame of the mask-effect menu and one of the Masking tab with its selected mask's
// components, in a GUI context without a window, same run:
//
//   effect_menu/10        the open menu over 10 presets, a row highlighted (its preview built)
//   effect_menu/2000      the same over 2,000 presets in 40 groups
//   mask_components/1     the tab for a brush mask of one stroke of 10,000 points
//   mask_components/50    the same with 50 strokes of 10,000 points
//
// Target: each large frame takes at most 1.5 × its small one and under a quarter of a 60 Hz
// frame (4.17 ms).
//
//   build/libs/ui/bench_mask_effect_menu
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "windowless_gui.h"
#include "zorva/catalog/catalog.h"
#include "zorva/develop/document.h"
#include "zorva/engine/cmd/mask_effects.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/mask_effects/menu.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
using namespace zorva::ui;
namespace ds = develop::settings;
namespace zm = catalog::model;

ds::Mask brush_mask(std::size_t strokes) {
    ds::Mask m;
    m.id = 1;
    ds::BrushShape brush;
    for (std::size_t s = 0; s < strokes; ++s) {
        ds::BrushStroke stroke;
        for (int i = 0; i < 10'000; ++i)
            stroke.points.push_back({0.1 + 0.8 * i / 10'000.0, 0.1 + 0.8 * static_cast<double>(s) / 50.0});
        brush.strokes.push_back(std::move(stroke));
    }
    ds::MaskComponent c;
    c.shape.value = std::move(brush);
    m.components.push_back(std::move(c));
    return m;
}

engine::Session session_with(const ds::Mask& mask, std::size_t presets) {
    engine::Session s;
    // Never decoded: the frames draw no picture.
    const std::string path = "/photos/1.jpg";
    (void)s.library.catalog.apply(catalog::ops::AddPhoto{
        zm::Photo::create(zm::PhotoId{1}, zm::Source::file(path), "1.jpg", "JPG", 600, 400, "2026-01-02T03:04:05")});
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}};
    ds::DevelopSettings doc = **s.develop_of(zm::PhotoId{1});
    doc.masks = {mask};
    (void)s.set_develop(zm::PhotoId{1}, doc, "Masks");
    s.library.active_mask = 1;
    for (std::size_t i = 0; i < presets; ++i) {
        engine::cmd::mask_effects::MaskEffect e;
        e.name = fmt::format("Preset {}", i);
        e.group = presets > 10 ? fmt::format("Group {}", i % 40) : "";
        e.favorite = i % 25 == 0;
        e.adjust.exposure = 0.01 * static_cast<double>(i % 100);
        s.library.prefs.mask_effects.push_back(std::move(e).normalized());
    }
    return s;
}

// Frames of `draw` in a window of the tools panel's size.
template <class Draw>
void frames(benchmark::State& st, ZorvaApp& app, Draw&& draw) {
    double time = 0;
    const auto frame = [&] {
        app.kit->begin_frame({}, time += 1.0 / 60);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({320, 1000});
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        kit::Ui ui(*app.kit, kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{{0, 0}, {320, 1000}}, kit::Id::of("panel"));
        draw(ui);
        ImGui::End();
        ImGui::Render();
        app.kit->end_frame();
    };
    for (int i = 0; i < 5; ++i) frame();
    for (auto _ : st) frame();
}

void effect_menu(benchmark::State& st) {
    const bench::WindowlessGui gui;
    const ds::Mask mask = brush_mask(1);
    ZorvaApp app(session_with(mask, static_cast<std::size_t>(st.range(0))), Services{});
    app.kit->insert_temp(kit::Id::of(panels::mask_effects::MENU_STATE), panels::mask_effects::MenuState{5, "", true});
    frames(st, app, [&](kit::Ui& ui) { panels::mask_effects::menu(app, ui, mask, std::nullopt); });
    if (!app.library_view.hover_preview_next) st.SkipWithError("no preview was built");
}

void mask_components(benchmark::State& st) {
    const bench::WindowlessGui gui;
    ZorvaApp app(session_with(brush_mask(static_cast<std::size_t>(st.range(0))), 10), Services{});
    app.state.right = state::RightPanel::Masking;
    frames(st, app, [&](kit::Ui& ui) { panels::masking::show(app, ui, zm::PhotoId{1}); });
}

BENCHMARK(effect_menu)->Arg(10)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(mask_components)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
