#pragma once
// What the masking benchmarks share: a photo with one selected brush mask of long strokes and
// the library's effect presets, and timed frames of a panel drawn in a window of a given size.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>

#include <fmt/format.h>

#include "windowless_gui.h"
#include "zorva/catalog/catalog.h"
#include "zorva/develop/document.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::bench {

namespace ds = develop::settings;
namespace zm = catalog::model;

// Mask 1: a brush of `strokes` strokes of 10,000 points each.
inline ds::Mask painted_mask(std::size_t strokes) {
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

// Photo 1, active and selected, with `mask` selected; `presets` effect presets, in 40 groups
// when there are more than 10.
inline engine::Session masked_library(const ds::Mask& mask, std::size_t presets) {
    engine::Session s;
    // Never decoded: the frames draw no picture.
    (void)s.library.catalog.apply(catalog::ops::AddPhoto{zm::Photo::create(
        zm::PhotoId{1}, zm::Source::file("/photos/1.jpg"), "1.jpg", "JPG", 600, 400, "2026-01-02T03:04:05")});
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}};
    ds::DevelopSettings doc = **engine::DevelopReads{s}.develop_of(zm::PhotoId{1});
    doc.masks = {mask};
    (void)engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, doc, "Masks");
    s.library.active_mask = 1;
    for (std::size_t i = 0; i < presets; ++i) {
        engine::cmd::mask_effects::MaskEffect e;
        e.name = fmt::format("Preset {}", i);
        e.group = presets > 10 ? fmt::format("Group {}", i % 40) : "";
        e.favorite = i % 25 == 0;
        e.adjust.exposure = 0.01 * static_cast<double>(i % 100);
        s.library.prefs.mask_effects.edit().push_back(std::move(e).normalized());
    }
    return s;
}

// Frames of `draw` in a window `width` × `height`: five untimed, then the timed ones.
template <class Draw>
void timed_frames(benchmark::State& st, ui::ZorvaApp& app, float width, float height, Draw&& draw) {
    namespace kit = ui::kit;
    double time = 0;
    const auto frame = [&] {
        app.kit().begin_frame({}, time += 1.0 / 60);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({width, height});
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        kit::Ui ui(app.kit(), kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{{0, 0}, {width, height}},
                   kit::Id::of("panel"));
        draw(ui);
        ImGui::End();
        // As every frame of the app does: else the named rectangles pile up frame after frame.
        (void)ui::widgets::take_registry(app.kit());
        ImGui::Render();
        app.kit().end_frame();
    };
    for (int i = 0; i < 5; ++i) frame();
    for (auto _ : st) frame();
}

}  // namespace zorva::bench
