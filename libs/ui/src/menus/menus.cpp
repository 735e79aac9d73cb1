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
    return {{"id", id},
            {"label", label},
            {"menu", menu},
            {"shortcut", shortcut ? nlohmann::json(*shortcut) : nlohmann::json(nullptr)},
            {"enabled", enabled}};
}

std::vector<std::string> split_menu(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = path.find('>', start);
        out.emplace_back(path.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

std::vector<MenuEntry> menu_entries(ZorvaApp& app) {
    std::vector<MenuEntry> out;
    const auto& keymap = app.state.settings.keymap;
    const auto add = [&](const commands::UiCommand& record) {
        if (record.menu.empty()) return;
        out.push_back({std::string(record.id), std::string(record.label), split_menu(record.menu),
                       shortcuts::shortcut_of(keymap, record.id), ui_enabled(app, record.id)});
    };
    for (const auto& record : commands::LANGUAGE_COMMANDS) add(record);
    for (const auto& record : commands::UI_COMMANDS) add(record);
    // From the table itself: the menus are built every frame, and the commands' full
    // descriptions (their parameter help) are not wanted here.
    for (const auto& spec : engine::cmd::command_specs()) {
        if (spec.menu.empty()) continue;
        out.push_back({std::string(spec.id), std::string(spec.label), {spec.menu.begin(), spec.menu.end()},
                       shortcuts::shortcut_of(keymap, spec.id), spec.check(app.session).has_value()});
    }
    return out;
}

}  // namespace zorva::ui::menus
