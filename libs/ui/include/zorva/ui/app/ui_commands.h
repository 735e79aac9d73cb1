#pragma once
// The commands the UI handles itself, one row each as the engine's command table has them: id,
// English label, default shortcut, menu place, and what runs it, when it is enabled and what
// follows it. Constant tables: the language commands, then the rest (the registry, read in
// that order), then the engine commands the UI takes a part in.

#include <array>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/menus/menus.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::commands {

// Runs the command; none declines it (the engine runs it).
using Run = menus::Outcome (*)(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
// Whether it can run now.
using Enabled = bool (*)(ZorvaApp& app);
// After the engine ran the command: the parameters it was sent and its answer.
using After = void (*)(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);

struct UiCommand {
    std::string_view id;
    std::string_view label;     // English; the language commands carry their own names
    std::string_view shortcut;  // default key binding ("Cmd+Shift+D"); empty: none
    std::string_view menu;      // "Window>Tools"; empty: no menu item
    Run run = nullptr;          // none: the engine's, or nobody's yet
    Enabled enabled = nullptr;  // none: always
    After after = nullptr;      // none: nothing follows
};

// The ids beginning `prefix` (and ending `suffix`) that no row names take these rules.
struct Family {
    std::string_view prefix;
    std::string_view suffix;
    Run run = nullptr;
    Enabled enabled = nullptr;

    bool matches(std::string_view id) const { return id.starts_with(prefix) && id.ends_with(suffix); }
};

extern const std::array<UiCommand, 14> LANGUAGE_COMMANDS;
extern const std::array<UiCommand, 188> UI_COMMANDS;
// Engine commands whose parameters the UI may ask for first, or that the UI follows up; no
// label or menu of their own (the engine's table has them).
extern const std::array<UiCommand, 16> ENGINE_PARTS;
// Matched after the rows, in this order.
extern const std::array<Family, 5> FAMILIES;

// The record of `id` in the language or the registry table; none for other ids.
const UiCommand* find(std::string_view id);
// The row of `id` in any of the three tables.
const UiCommand* row(std::string_view id);
// The first family `id` belongs to.
const Family* family(std::string_view id);

}  // namespace zorva::ui::commands
