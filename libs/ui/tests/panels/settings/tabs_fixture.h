#pragma once
// The settings window's body on one tab, drawn alone frame after frame, with the commands it
// sent recorded and the GUI context given the frames' pointer and text.

#include <imgui.h>

#include <string>
#include <utility>
#include <vector>

#include "fixtures/alone_frames.h"
#include "fixtures/demo_app.h"
#include "fixtures/gui_input.h"
#include "fixtures/sent.h"
#include "zorva/ui/panels/settings/rows.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::testing_support {

struct SettingsTabs {
    Alone alone;
    ZorvaApp app;
    std::string tab;
    std::vector<Sent> sent;

    // `draw_first`: the first frame is drawn at once (else the caller draws it).
    explicit SettingsTabs(std::string on_tab, ZorvaApp given = demo_app(), bool draw_first = true, float height = 1600)
        : alone(700, height), app(std::move(given)), tab(std::move(on_tab)) {
        app.set_fonts(app_fonts());
        testing_support::record_commands(app, [this](std::string_view id, const nlohmann::json& params) {
            sent.push_back({std::string(id), params});
        });
        if (draw_first) settle();
    }
    // Two frames: a scroll area takes its content's height from the frame before.
    void settle() {
        frame();
        frame();
    }
    void frame(std::vector<shell::Event> events = {}) {
        feed_gui_pointer_and_text(events);
        alone.frame(app, [&](kit::Ui& ui) { panels::settings::body(app, ui, tab); }, std::move(events));
    }
    const widgets::RegistryEntry* find(std::string_view name) const { return alone.find(name); }
    // A press, a release and a frame to settle; the commands sent from here on.
    bool click(std::string_view name) {
        const auto* target = find(name);
        if (!target) {
            ADD_FAILURE() << name << " is not drawn";
            return false;
        }
        const auto events = Alone::click_on(*target);
        frame({events[0], events[1]});
        frame({events[2]});
        frame();
        return true;
    }
    // A click on the widget the toolkit registered under `label` (entries without an id), the
    // first whose top is at `below` or lower.
    bool click_label(std::string_view label, float below = -1e9f) {
        const kit::WidgetInfo* w = nullptr;
        for (const auto& entry : app.kit().widgets())
            if (entry.label == label && entry.rect.min.y >= below) {
                w = &entry;
                break;
            }
        if (!w) {
            ADD_FAILURE() << "\"" << label << "\" is not drawn";
            return false;
        }
        const kit::Pos2 c = w->rect.center();
        frame({shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}}});
        frame({shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
        frame();
        return true;
    }
    const kit::WidgetInfo* label(std::string_view text) const { return app.kit().widget(text); }
    std::vector<Sent> take() { return std::exchange(sent, {}); }
};

}  // namespace zorva::ui::testing_support
