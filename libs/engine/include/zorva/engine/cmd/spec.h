#pragma once
// The command record and the engine's command table: every engine command as a dotted id with
// its menu place, default shortcut, help text, parameters, enabled test and run handler. The
// table is built once, on first use, from the command groups of the feature modules, in a
// fixed order.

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

// Success, or the reason the command can't run now: a request this state refuses (invalid), or
// a command not built yet (unsupported).
using Enabled = std::expected<void, base::ErrorCause>;
// The reason a command can't run now, in the words its menu item shows.
inline std::unexpected<base::ErrorCause> not_now(std::string reason) {
    return failure(base::ErrorKind::Invalid, std::move(reason));
}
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

// The keys a command's parameter object may hold: `Session::execute` refuses any other. The
// names are listed with one space between two. A command whose handler answers every key
// itself (the fields of a settings record, or its own refusals) takes any.
class Keys {
public:
    constexpr Keys() = default;  // none
    constexpr Keys(const char* names) : names_(names) {}
    static constexpr Keys any() {
        Keys keys;
        keys.any_ = true;
        return keys;
    }
    // The fields of record T's JSON form, and `also`: a command that merges its parameters into
    // such a record.
    template <class T>
    static constexpr Keys fields_of(const char* also = "") {
        Keys keys(also);
        keys.field_ = &has_field<T>;
        return keys;
    }

    constexpr bool takes_any() const { return any_; }
    constexpr std::string_view names() const { return names_; }
    constexpr bool takes(std::string_view key) const {
        if (any_ || (field_ && field_(key))) return true;
        for (std::string_view rest = names_; !rest.empty();) {
            const auto space = rest.find(' ');
            if (rest.substr(0, space) == key) return true;
            if (space == std::string_view::npos) break;
            rest.remove_prefix(space + 1);
        }
        return false;
    }

private:
    template <class T>
    static bool has_field(std::string_view key) {
        static constexpr auto DESCRIPTION = json_record(std::type_identity<T>{});
        return json::apply_fields([&](const auto&... field) { return ((field.name == key) || ...); },
                                  DESCRIPTION.fields);
    }

    std::string_view names_;
    bool (*field_)(std::string_view) = nullptr;
    bool any_ = false;
};

// The first key of `params` (in byte order) that `keys` does not take: "unknown parameter
// `{key}` for {command}" (invalid); parameters that are no object hold no key.
std::expected<void, base::ErrorCause> check_keys(const Keys& keys, std::string_view command,
                                                 const nlohmann::json& params);

// One command of the table, the engine's and a front end's alike: what menus, shortcut bindings
// and the control channel show of it, the parameters it takes, and its handlers. `Handlers`
// names what they run against: the session for the engine's commands, a front end's own
// context for the commands it adds (the UI's application, ui/app/ui_commands.h).
template <class Handlers>
struct Command {
    // Modifiers in the order Cmd, Alt, Shift, then the key, joined by "+" ("Cmd+Shift+Z").
    std::optional<std::string_view> shortcut;
    std::string_view id;
    std::string_view label;
    std::span<const std::string_view> menu;  // outermost first; empty without a menu place
    std::string_view params;                 // help text: parameters and result
    typename Handlers::Enabled enabled = nullptr;  // none: always
    typename Handlers::Run run = nullptr;
    bool record = false;  // a successful outermost run goes into the command journal
    bool by_ids = false;  // the enabled test is skipped when the parameters name photos
    Keys keys;
    // After a successful run: the parameters sent and the answer.
    typename Handlers::Notify notify = nullptr;

    // The enabled test, or NOT_IMPLEMENTED while the command has no run handler.
    template <class Context>
    Enabled check(Context& context) const;
    template <class Context>
    CommandInfo info(Context& context) const;
};

// What the engine's commands run against.
struct SessionHandlers {
    using Enabled = EnabledTest;
    using Run = RunHandler;
    using Notify = void (*)(Session&, const nlohmann::json& sent, const nlohmann::json& answer);
};

using CommandSpec = Command<SessionHandlers>;

// The enabled reason of a command whose feature is not built yet.
inline constexpr std::string_view NOT_IMPLEMENTED = "not implemented yet";

template <class Handlers>
template <class Context>
Enabled Command<Handlers>::check(Context& context) const {
    if (!run) return failure(base::ErrorKind::Unsupported, std::string(NOT_IMPLEMENTED));
    if (!enabled) return {};
    return enabled(context);
}

template <class Handlers>
template <class Context>
CommandInfo Command<Handlers>::info(Context& context) const {
    CommandInfo out;
    out.id = id;
    out.label = label;
    out.menu.assign(menu.begin(), menu.end());
    if (shortcut) out.shortcut = std::string(*shortcut);
    out.params = params;
    auto enabled_now = check(context);
    out.enabled = enabled_now.has_value();
    if (!enabled_now) out.disabled_reason = std::move(enabled_now.error().message);
    return out;
}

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
