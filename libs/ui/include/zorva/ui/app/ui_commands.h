#pragma once
// The commands the UI registers into its session's command table, as records of the engine's
// shape (id, label, menu place, default shortcut, enabled test with its reason, handler, the
// follow-up as the notifier) over the UI's context, the application. Constant tables: the
// language commands, then the rest (the registry, read in that order), then the UI's part in
// engine commands.

#include <array>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/cmd/table.h"
#include "zorva/ui/menus/menus.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::commands {

// What the UI's records run against.
struct UiHandlers {
    // Whether it can run now; else why not.
    using Enabled = engine::cmd::Enabled (*)(ZorvaApp& app);
    // Runs the command; none hands it on (to the engine's record of the id, or nobody's).
    using Run = menus::Outcome (*)(ZorvaApp& app, std::string_view id, const nlohmann::json& params);
    // After the engine ran the command: the parameters it was sent and its answer.
    using Notify = void (*)(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);
};

using UiCommand = engine::cmd::Command<UiHandlers>;

// The ids beginning `prefix` (and ending `suffix`) that no record names take these rules.
struct Family {
    std::string_view prefix;
    std::string_view suffix;
    UiHandlers::Run run = nullptr;
    UiHandlers::Enabled enabled = nullptr;

    bool matches(std::string_view id) const { return id.starts_with(prefix) && id.ends_with(suffix); }
};

extern const std::array<UiCommand, 14> LANGUAGE_COMMANDS;
extern const std::array<UiCommand, 188> UI_COMMANDS;
// The UI's part in engine commands: parameters it asks for, or work it does, before the engine
// runs them, and what follows them; no label or menu of their own (the engine's record has them).
extern const std::array<UiCommand, 18> ENGINE_PARTS;
// Matched after the records, in this order.
extern const std::array<Family, 5> FAMILIES;

// The three tables into the session's command table; ids another record holds are answered.
std::vector<std::string_view> register_into(engine::cmd::Table& table);
// The UI's record of the id in the table: its own command or its part in the engine's.
const UiCommand* record(const engine::cmd::Table& table, std::string_view id);
// The first family `id` belongs to.
const Family* family(std::string_view id);

// A record's menu place as the registry writes it ("Photo>Stack").
std::string menu_text(std::span<const std::string_view> menu);

}  // namespace zorva::ui::commands
