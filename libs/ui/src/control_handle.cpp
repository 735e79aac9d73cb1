/*
 * Turns one control request into an outcome by comparing its method name with known names, one
 * after another. Commands go to the app through `execute`, pointer and widget methods go to
 * `handle_input`, and the rest are answered in `handle` or by a helper it calls. Each path ends in
 * a Reply wrapping an `ok` or `err` object, except an accepted screenshot, which hands its path
 * and headless flag back to the caller.
 */
#include <fmt/format.h>

#include "control_input.h"
#include "zorva/json/write.h"
#include "zorva/ui/app.h"
#include "zorva/ui/menubar.h"
#include "zorva/ui/menus.h"
#include "zorva/ui/control.h"
#include "zorva/ui/shell.h"

namespace zorva::ui::control {

namespace {

using nlohmann::json;

json execute(ZorvaApp& app, const json& params) {
    const json& command = param(params, "command");
    const json& id = param(params, "id");
    // A string `command` wins over `id`; a `command` of another type counts as absent, so
    // {"command": 5, "id": "x"} runs "x".
    const json* name = command.is_string() ? &command : id.is_string() ? &id : nullptr;
    if (!name) return err("missing `command`");
    json args = param(params, "params");
    // Missing and null params both become an empty object; other types reach the command
    // unchanged.
    if (args.is_null()) args = json::object();
    auto result = app.run_typed(name->get_ref<const std::string&>(), std::move(args));
    // Asked for before the result is looked at, so a command that fails still gets a repaint.
    shell::request_repaint();
    if (!result) return err(result.error().message);
    return ok(std::move(*result));
}

}  // namespace

json ok(json value) { return json{{"ok", true}, {"result", std::move(value)}}; }

json err(std::string_view message) { return json{{"ok", false}, {"error", message}}; }

// Only an absent or null value gives the fallback, which is not itself checked against `max`. With
// max 10, 3 gives 3, while 11, -1, 2.0 and "3" are errors that quote the value.
std::expected<std::uint64_t, std::string> bounded(const json& params, std::string_view key, std::uint64_t fallback,
                                                  std::uint64_t max) {
    const json& value = param(params, key);
    if (value.is_null()) return fallback;
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= max) return value.get<std::uint64_t>();
    // A json integer built from a signed C++ type is stored as signed even when positive, so it
    // needs its own test; the sign is checked before the cast, which would turn -1 into a huge
    // number.
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0 &&
        static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::unexpected(fmt::format("`{}` must be a whole number from 0 to {}, not {}", key, max, value.dump()));
}

json all_commands(ZorvaApp& app) {
    json out = json::array();
    for (const auto& info : app.session.commands()) out.push_back(zorva::json::to_value(info));
    return out;
}

ControlOutcome handle(ZorvaApp& app, ControlRequest& request) {
    const std::string& method = request.method;
    const json& params = request.params;
    if (method == "engine.execute" || method == "command" || method == "ui.menu.invoke")
        return Reply{execute(app, params)};
    // An empty optional means the method is not an input method; a failed input request still
    // comes back as a filled `err` reply and ends the search here.
    if (auto reply = handle_input(app, method, params)) return Reply{std::move(*reply)};
    if (method == "engine.commands") return Reply{ok(all_commands(app))};
    if (method == "ui.inspect") return Reply{ok(inspect(app))};
    if (method == "ui.set") return Reply{set_state(app, params)};
    if (method == "ui.menu.list") {
        json out = json::array();
        for (const auto& entry : menus::menu_entries(app)) out.push_back(entry.to_json());
        return Reply{ok(std::move(out))};
    }
    if (method == "ui.menu.tree") {
        json out = json::array();
        for (const auto& [title, nodes] : menubar::menu_bar(app)) {
            json children = json::array();
            for (const auto& node : nodes) children.push_back(node.to_json());
            out.push_back({{"label", title}, {"children", std::move(children)}});
        }
        return Reply{ok(std::move(out))};
    }
    // No dialogs exist yet: none is ever open.
    if (method == "ui.dialog.confirm") return Reply{err("no dialog open")};
    if (method == "ui.dialog.cancel") return Reply{ok(nullptr)};
    if (method == "app.quit") {
        app.state.runtime.quit = true;
        shell::request_repaint();
        return Reply{ok(nullptr)};
    }
    if (method == "ui.screenshot") {
        std::optional<std::string> path;
        // A path that is missing or not a string leaves `path` empty, and the refusal check runs
        // only for a given path.
        if (const json& given = param(params, "path"); given.is_string()) {
            path = given.get<std::string>();
            if (auto refusal = picture_target_refusal(app, method, *path)) return Reply{err(*refusal)};
        }
        shell::request_repaint();
        // Only the JSON value true counts as headless; 1 or "true" gives false.
        return Screenshot{std::move(path), param(params, "headless") == json(true)};
    }
    return Reply{err(fmt::format("unknown method `{}`", method))};
}

}  // namespace zorva::ui::control
