#pragma once
// The Keyboard Shortcuts dialog: every bindable command with its shortcut, searched, recorded
// by pressing the keys, removed or restored, and the fixed keys no one can rebind. Every change
// is "app.setShortcut" or "app.resetShortcuts" through the command runner.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
class UserCommands;
}
namespace zorva::ui::shortcuts {
struct Bindable;
struct ShortcutState;
}
namespace zorva::ui::state {
struct UiState;
}

namespace zorva::ui::panels::keymap {

using Overrides = std::map<std::string, std::string>;

// The dialog's content is at least this wide, in points.
inline constexpr float MIN_WIDTH = 560;

// One line of the command list.
struct CommandRow {
    const shortcuts::Bindable* command = nullptr;
    std::optional<std::string> shortcut;  // effective, as stored
    bool customised = false;              // the overrides hold the id, whatever the text
};

// The search text as the filters compare it: trimmed, lower-cased.
std::string query_of(std::string_view search);

// The commands to list for `query`, sorted by translated label: those with a shortcut, and
// the others too when `show_all` or when being recorded.
std::vector<CommandRow> command_rows(const Overrides& overrides, std::string_view query, bool show_all,
                                     const std::optional<std::string>& recording, bool mac);

struct FixedRow {
    std::string key;          // stored text ("Shift+X")
    std::string description;  // translated
    bool struck = false;      // an override holds the same combination
};
// The 47 fixed keys that pass `query`.
std::vector<FixedRow> fixed_rows(const Overrides& overrides, std::string_view query, bool mac);

// "Restore Ctrl+O" / "Restore (no shortcut)" in the UI language.
std::string restore_text(std::optional<std::string_view> default_shown);
// "Removed from A, B" in the UI language.
std::string removed_text(const std::vector<std::string>& labels);

// What the dialog is given: the UI state whose keymap it shows, the commands that set and reset
// shortcuts (with their toasts) and the shortcut being recorded.
struct KeymapScope {
    KeymapScope(state::UiState& state, UserCommands& commands, shortcuts::ShortcutState& shortcuts)
        : state(state), commands(commands), shortcuts(shortcuts) {}
    // From the whole application, for the callers that still hold it.
    KeymapScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    state::UiState& state;
    UserCommands& commands;
    shortcuts::ShortcutState& shortcuts;
};

// One frame of the dialog's content.
void body(const KeymapScope& scope, kit::Ui& ui, const theme::Tokens& tokens);
// One command's row of the grid: label, shortcut button, remove and restore, id.
void row(const KeymapScope& scope, kit::Grid& grid, const theme::Tokens& tokens, const CommandRow& line, bool mac);
// Runs "app.setShortcut" with `params`, its refusal or the commands that lost the keys as a toast.
void apply(UserCommands& commands, const nlohmann::json& params);
// The first key combination pressed in this frame as shortcut text (Escape alone: none and
// the recording ends); this frame's keyboard input is taken once a combination was found.
struct Captured {
    bool found = false;
    std::optional<std::string> text;  // none: Escape, or a key without a shortcut name
    bool escape = false;
};
Captured capture(kit::Context& ctx);
// The fixed keys' section under the command grid.
void fixed_keys(kit::Ui& ui, std::string_view query, bool mac, const theme::Tokens& tokens, const Overrides& overrides);

}  // namespace zorva::ui::panels::keymap
