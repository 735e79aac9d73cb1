#pragma once
// The command table: every engine command as a dotted id with its menu place, default
// shortcut, help text, enabled test and run handler. The table is built once, on first
// use, from the command groups of the feature modules, in a fixed order.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/error.h"
#include "zorva/json/describe.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd {

// Success, or the reason the command can't run now.
using Enabled = std::expected<void, std::string>;
using Outcome = std::expected<nlohmann::json, EngineError>;

// The handler pair. Parameters are always a JSON value (an empty object when the caller
// gave null).
using EnabledTest = Enabled (*)(const Session&);
using RunHandler = Outcome (*)(Session&, const nlohmann::json& params);

// What menus, shortcut bindings and the control channel see of one command.
struct CommandInfo {
    std::string id;
    std::string label;
    std::vector<std::string> menu;
    std::optional<std::string> shortcut;
    std::string params;
    bool enabled = false;
    std::optional<std::string> disabled_reason;  // left out when enabled

    friend bool operator==(const CommandInfo&, const CommandInfo&) = default;
};

constexpr auto json_record(std::type_identity<CommandInfo>) {
    return json::record("CommandInfo", json::field("id", &CommandInfo::id), json::field("label", &CommandInfo::label),
                        json::field("menu", &CommandInfo::menu), json::field("shortcut", &CommandInfo::shortcut),
                        json::field("params", &CommandInfo::params), json::field("enabled", &CommandInfo::enabled),
                        json::field("disabled_reason", &CommandInfo::disabled_reason).omit_if_none());
}

struct CommandSpec {
    // Modifiers in the order Cmd, Alt, Shift, then the key, joined by "+" ("Cmd+Shift+Z").
    std::optional<std::string_view> shortcut;
    std::string_view id;
    std::string_view label;
    std::span<const std::string_view> menu;  // outermost first; empty without a menu place
    std::string_view params;                 // help text: parameters and result
    EnabledTest enabled = nullptr;
    RunHandler run = nullptr;
    bool record = false;  // a successful outermost run goes into the command journal
    bool by_ids = false;  // the enabled test is skipped when the parameters name photos

    // The enabled test, or NOT_IMPLEMENTED while the command has no run handler.
    Enabled check(const Session& session) const;
    CommandInfo info(const Session& session) const;
};

// The enabled reason of a command whose feature is not built yet.
inline constexpr std::string_view NOT_IMPLEMENTED = "not implemented yet";

// The whole table in its fixed order (370 commands); built by the first call, from any thread.
std::span<const CommandSpec> command_specs();

// ---- enabled tests shared by the groups ----

Enabled always(const Session&);
// An active photo that the catalog still holds: "no photo selected".
Enabled has_active(const Session&);
// A selection or an active photo: "no photos selected".
Enabled has_selection(const Session&);
// As has_selection, and copied settings: "no settings copied".
Enabled has_clipboard(const Session&);
// As has_selection, and at least one of the photos is in the library, not only shown
// from a disk place; a photo the catalog no longer holds counts as neither.
Enabled has_library_selection(const Session&);
Enabled can_undo(const Session&);
Enabled can_redo(const Session&);

}  // namespace zorva::engine::cmd
