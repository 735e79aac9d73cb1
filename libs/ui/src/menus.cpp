/*
 * Turns the session's commands into menu entries, in the same order and without those whose menu
 * is empty. An entry can then be written as JSON, where a missing shortcut becomes null.
 */
#include "zorva/ui/menus.h"

#include <nlohmann/json.hpp>

#include "zorva/ui/app.h"

namespace zorva::ui::menus {

nlohmann::json MenuEntry::to_json() const {
    return {{"id", id},
            {"label", label},
            {"menu", menu},
            {"shortcut", shortcut ? nlohmann::json(*shortcut) : nlohmann::json(nullptr)},
            {"enabled", enabled}};
}

std::vector<MenuEntry> menu_entries(ZorvaApp& app) {
    std::vector<MenuEntry> out;
    for (auto& info : app.session.commands()) {
        if (info.menu.empty()) continue;
        out.push_back({std::move(info.id), std::move(info.label), std::move(info.menu), std::move(info.shortcut),
                       info.enabled});
    }
    return out;
}

}  // namespace zorva::ui::menus
