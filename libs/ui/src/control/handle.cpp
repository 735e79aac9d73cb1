/*
 * Routes one control request to its handler by method name and wraps answers as JSON, with either
 * a result or an error. Commands go to execute, and the rest are offered to handle_input, which
 * returns nothing for a name it does not know, so the chain goes on to menus, dialogs, rendering
 * and screenshots. A Reply is ready to send, whereas a Screenshot only describes a shot, which
 * drain then puts in the inbox.
 */
#include <algorithm>

#include <fmt/format.h>

#include "control/input.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui::control {

namespace {

using nlohmann::json;

// Commands that start another program: the channel never chooses which one.
constexpr std::string_view EDITOR_COMMANDS[] = {"photo.editInExternal", "photo.editInOstrel",
                                                "photo.openOriginalInExternal"};

json execute(UserCommands& commands, const json& params) {
    const json& command = param(params, "command");
    const json& id = param(params, "id");
    // `command` wins when both are strings; a `command` of another type falls back to `id`.
    // Neither being a string is an error.
    const json* name = command.is_string() ? &command : id.is_string() ? &id : nullptr;
    if (!name) return err("missing `command`");
    const std::string& which = name->get_ref<const std::string&>();
    json args = param(params, "params");
    if (args.is_null()) args = json::object();
    // The check comes before run_typed, so a refused editor choice runs nothing. The same commands
    // still run when `app` is absent or null.
    if (std::ranges::find(EDITOR_COMMANDS, which) != std::end(EDITOR_COMMANDS) && !param(args, "app").is_null())
        return err(fmt::format("`{}`: the editor (`app`) can only be chosen in the settings window", which));
    auto result = commands.run_typed(which, std::move(args));
    // The repaint is asked for before the result is looked at, so a command that fails also gets a
    // fresh frame.
    shell::request_repaint();
    if (!result) return err(result.error().message);
    return ok(std::move(*result));
}

json confirm_open_dialog(ZorvaApp& app) {
    if (!app.state().dialog) return err("no dialog open");
    auto result = panels::dialogs::confirm_open(app);
    shell::request_repaint();
    if (!result) return err(result.error());
    return ok(std::move(*result));
}

}  // namespace

// Each inner list is a pair that starts with a string, which is what makes nlohmann build an
// object here and not an array.
json ok(json value) { return json{{"ok", true}, {"result", std::move(value)}}; }

json err(std::string_view message) { return json{{"ok", false}, {"error", message}}; }

// Reads a whole number from 0 to max. An absent or null value gives the fallback, which is not
// itself checked against max. With max 10, 10 passes, while 11, -1, 2.0 and "3" are errors.
std::expected<std::uint64_t, std::string> bounded(const json& params, std::string_view key, std::uint64_t fallback,
                                                  std::uint64_t max) {
    const json& value = param(params, key);
    if (value.is_null()) return fallback;
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= max) return value.get<std::uint64_t>();
    // nlohmann keeps signed and unsigned integers as separate types, so a non-negative number
    // stored as signed needs this second test. The sign is checked before the cast, since -1 would
    // otherwise turn into a huge unsigned value.
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0 &&
        static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::unexpected(fmt::format("`{}` must be a whole number from 0 to {}, not {}", key, max, zorva::json::dump_text(value)));
}

// Lists the engine's commands first, then the language and interface commands, with shortcuts
// looked up in the current keymap. Entries added from the interface tables carry "ui": true, and a
// command without a shortcut gets null.
json all_commands(ZorvaApp& app) {
    const auto& keymap = app.state().settings.keymap;
    const auto shortcut_json = [](const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); };
    json out = json::array();
    for (const auto& info : app.session().commands()) {
        json entry = zorva::json::to_value(info);
        entry["shortcut"] = shortcut_json(shortcuts::shortcut_of(keymap, info.id));
        out.push_back(std::move(entry));
    }
    const auto add = [&](const commands::UiCommand& record) {
        out.push_back({{"id", record.id},
                       {"label", record.label},
                       {"shortcut", shortcut_json(shortcuts::shortcut_of(keymap, record.id))},
                       {"menu", json::array({commands::menu_text(record.menu)})},
                       {"enabled", menus::ui_enabled(app, record.id)},
                       {"ui", true}});
    };
    for (const auto& record : commands::LANGUAGE_COMMANDS) add(record);
    for (const auto& record : commands::UI_COMMANDS) add(record);
    return out;
}

ControlOutcome handle(ZorvaApp& app, ControlRequest& request) {
    const std::string& method = request.method;
    const json& params = request.params;
    if (method == "engine.execute" || method == "command" || method == "ui.menu.invoke")
        return Reply{execute(app, params)};
    // An empty optional means the name is not an input method. A refused input request still holds
    // a value, an error reply, and so ends the chain here.
    if (auto reply = handle_input(app, method, params)) return Reply{std::move(*reply)};
    if (method == "engine.commands") return Reply{ok(all_commands(app))};
    if (method == "ui.inspect") return Reply{ok(inspect(app))};
    if (method == "ui.set") return Reply{set_state(app, params)};
    if (method == "ui.menu.list") {
        json out = json::array();
        for (const auto& entry : menus::menu_entries(app)) out.push_back(entry.to_json());
        return Reply{ok(std::move(out))};
    }
    if (method == "ui.menu.tree") return Reply{ok(menubar::tree_json(menubar::menu_bar(app)))};
    if (method == "ui.dialog.confirm") return Reply{confirm_open_dialog(app)};
    if (method == "ui.dialog.cancel") {
        panels::dialogs::cancel_open(app.state());
        shell::request_repaint();
        return Reply{ok(nullptr)};
    }
    if (method == "ui.render") return render(app, request);
    if (method == "app.quit") {
        // Quitting only sets a flag, so the reply still goes back to the caller.
        app.state().runtime.quit = true;
        shell::request_repaint();
        return Reply{ok(nullptr)};
    }
    if (method == "ui.screenshot") {
        std::optional<std::string> path;
        if (const json& given = param(params, "path"); given.is_string()) {
            path = given.get<std::string>();
            // A refused path returns before a Screenshot exists, so no shot is left waiting.
            // Without a string `path` the optional stays empty and this check is skipped.
            if (auto refusal = picture_target_refusal(app, method, *path)) return Reply{err(*refusal)};
        }
        shell::request_repaint();
        // Only a JSON true counts as headless; 1 or "true" does not.
        return Screenshot{std::move(path), param(params, "headless") == json(true)};
    }
    return Reply{err(fmt::format("unknown method `{}`", method))};
}

}  // namespace zorva::ui::control
