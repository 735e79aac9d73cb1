/*
 * Prepares a panel test in a fixed order: the base class gets a session with two selected photos,
 * the given list becomes the library's presets, two frames are drawn, and the record of sent
 * commands is emptied. Tests then look widgets up by label or name and send pointer events to
 * their centres, each frame running the panel over the same session. What the panel did is read
 * from the recorded commands or from the stored develop settings.
 */
#pragma once
// The presets panel drawn alone over two photos the test makes and a preset list it gives,
// with every command recorded.

#include <string>
#include <vector>

#include "panels/edit/edit_fixture.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/ui/panels/presets/presets.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui::testing_support::presets_panel {

using develop::presets::Preset;
using edit_panel::Kind;
using nlohmann::json;

// `builtin` comes before `favorite` here but after it in Preset. Both are bool, so a swap would
// compile without complaint.
inline Preset preset_of(std::string id, std::string name, std::string group, json settings, bool builtin = false,
                        bool favorite = false) {
    return Preset{std::move(id), std::move(name), std::move(group), std::move(settings), favorite, builtin};
}

inline void use_presets(engine::Session& s, std::vector<Preset> list) {
    // A number from take_preset_generation, not a fixed one, because picker rows are cached by
    // generation and a repeated number would bring back the rows of an earlier list.
    s.library.presets = {std::move(list), engine::presets::take_preset_generation()};
}

struct PresetsPanel : edit_panel::EditPanel {
    explicit PresetsPanel(std::vector<Preset> list, float height = 900)
        : EditPanel(with_two_selected(), Services{}, height) {
        use_presets(app.session(), std::move(list));
        draw_with([this](kit::Ui& ui) { panels::presets::show(app, ui); });
        frames(2);
        // Commands sent while the panel first draws must not count in a test's expectations.
        sent.clear();
    }
    // Static because it runs to supply an argument of the base constructor, before the object
    // exists.
    static engine::Session with_two_selected() {
        engine::Session s = session_of({Kind::Jpeg, Kind::Jpeg});
        s.library.view.selection = {catalog::model::PhotoId{1}, catalog::model::PhotoId{2}};
        return s;
    }
    // The toolkit's entry of the frame whose label is `label`.
    // Menu entries and buttons alike; `entry` only the selectable entries of a menu.
    const kit::WidgetInfo* labelled(std::string_view label, bool entry = false) const {
        // The first match wins. The pointer leads into the toolkit's list of widgets, so take what
        // you need from it before drawing another frame.
        for (const auto& w : app.kit().widgets())
            if (w.label == label && w.role != kit::Role::Unknown && (!entry || w.role == kit::Role::Selectable)) return &w;
        return nullptr;
    }
    const kit::WidgetInfo* entry(std::string_view label) const { return labelled(label, true); }
    void click_label(std::string_view label, shell::Button button = shell::Button::primary) {
        // A menu entry is preferred over another widget with the same label, such as a button.
        const kit::WidgetInfo* w = entry(label);
        if (!w) w = labelled(label);
        if (!w) throw std::runtime_error("no entry " + std::string(label));
        const kit::Pos2 c = w->rect.center();
        // The pointer arrives in a frame of its own, then press and release share one, and a last
        // frame draws the panel as the click left it.
        frame({shell::PointerMoved{c.x, c.y}});
        frame({shell::PointerButton{c.x, c.y, button, true, {}}, shell::PointerButton{c.x, c.y, button, false, {}}});
        frame();
    }
    void hover(std::string_view name) {
        const kit::Pos2 c = widget(name).rect.center();
        frame({shell::PointerMoved{c.x, c.y}});
        // The second frame draws the panel with the pointer already resting there.
        frame({shell::PointerMoved{c.x, c.y}});
    }
    const develop::settings::DevelopSettings& stored_of(std::uint64_t id) const {
        // Neither layer is checked before it is dereferenced, so `id` must name a photo of the
        // session that has settings.
        return **engine::DevelopReads{app.session()}.develop_of(catalog::model::PhotoId{id});
    }
};

}  // namespace zorva::ui::testing_support::presets_panel
