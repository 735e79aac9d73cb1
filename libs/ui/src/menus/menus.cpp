/*
 * Gathers the language, UI and engine command tables into one flat list of menu entries, in that
 * order. Shortcuts are looked up in the current keymap and the enabled state is worked out during
 * the call, so the list is a snapshot that has to be rebuilt after either changes.
 */
#include "zorva/ui/menus/menus.h"

#include "zorva/engine/cmd/spec.h"

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/app/ui_commands.h"

namespace zorva::ui::menus {

nlohmann::json MenuEntry::to_json() const {
    nlohmann::json place = nlohmann::json::array();
    for (std::string_view title : menu) place.push_back(title);
    // A missing shortcut is written as null, so readers find the same five keys in every object.
    return {{"id", id},
            {"label", label},
            {"menu", std::move(place)},
            {"shortcut", shortcut ? nlohmann::json(*shortcut) : nlohmann::json(nullptr)},
            {"enabled", enabled}};
}

std::vector<MenuEntry> menu_entries(ZorvaApp& app) {
    std::vector<MenuEntry> out;
    // An upper bound: records with an empty menu path are skipped below.
    out.reserve(commands::LANGUAGE_COMMANDS.size() + commands::UI_COMMANDS.size() + engine::cmd::command_specs().size());
    const auto& keymap = app.state().settings.keymap;
    const auto add = [&](const commands::UiCommand& record) {
        if (record.menu.empty()) return;
        out.push_back({record.id, record.label, record.menu, shortcuts::shortcut_of(keymap, record.id), ui_enabled(app, record.id)});
    };
    for (const auto& record : commands::LANGUAGE_COMMANDS) add(record);
    for (const auto& record : commands::UI_COMMANDS) add(record);
    // From the table itself: the menus are built every frame, and the commands' full
    // descriptions (their parameter help) are not wanted here.
    for (const auto& spec : engine::cmd::command_specs()) {
        if (spec.menu.empty()) continue;
        // A failed check keeps the entry in the list with enabled set to false.
        out.push_back({spec.id, spec.label, spec.menu, shortcuts::shortcut_of(keymap, spec.id), spec.check(app.session()).has_value()});
    }
    return out;
}

}  // namespace zorva::ui::menus
