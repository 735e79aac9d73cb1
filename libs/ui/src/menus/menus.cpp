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
    return {{"id", id},
            {"label", label},
            {"menu", std::move(place)},
            {"shortcut", shortcut ? nlohmann::json(*shortcut) : nlohmann::json(nullptr)},
            {"enabled", enabled}};
}

std::vector<std::string_view> split_menu(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = path.find('>', start);
        out.push_back(path.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

namespace {

// The menu places of the language commands and the registry, split once: the rows are
// constant and the entries are listed every frame.
template <const auto& TABLE>
std::span<const std::string_view> place_of(const commands::UiCommand& record) {
    static const auto places = [] {
        std::vector<std::vector<std::string_view>> out;
        out.reserve(TABLE.size());
        for (const auto& row : TABLE) out.push_back(row.menu.empty() ? std::vector<std::string_view>{} : split_menu(row.menu));
        return out;
    }();
    return places[static_cast<std::size_t>(&record - TABLE.data())];
}

}  // namespace

std::vector<MenuEntry> menu_entries(ZorvaApp& app) {
    std::vector<MenuEntry> out;
    out.reserve(commands::LANGUAGE_COMMANDS.size() + commands::UI_COMMANDS.size() + engine::cmd::command_specs().size());
    const auto& keymap = app.state.settings.keymap;
    const auto add = [&](std::span<const std::string_view> place, const commands::UiCommand& record) {
        if (record.menu.empty()) return;
        out.push_back({record.id, record.label, place, shortcuts::shortcut_of(keymap, record.id), ui_enabled(app, record.id)});
    };
    for (const auto& record : commands::LANGUAGE_COMMANDS) add(place_of<commands::LANGUAGE_COMMANDS>(record), record);
    for (const auto& record : commands::UI_COMMANDS) add(place_of<commands::UI_COMMANDS>(record), record);
    // From the table itself: the menus are built every frame, and the commands' full
    // descriptions (their parameter help) are not wanted here.
    for (const auto& spec : engine::cmd::command_specs()) {
        if (spec.menu.empty()) continue;
        out.push_back({spec.id, spec.label, spec.menu, shortcuts::shortcut_of(keymap, spec.id), spec.check(app.session).has_value()});
    }
    return out;
}

}  // namespace zorva::ui::menus
