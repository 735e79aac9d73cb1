// Editing the user's shortcut overrides: one chord belongs to one command at a time.

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/app/ui_commands.h"

namespace zorva::ui::shortcuts {

namespace {

using nlohmann::json;
using Keymap = std::map<std::string, std::string>;

struct Bindable {
    std::string id;
    std::string fallback;  // the default shortcut; empty: none
};

// The UI's commands, then the engine's, each id once.
std::vector<Bindable> bindable(ZorvaApp& app) {
    std::vector<Bindable> out;
    for (const auto& record : commands::LANGUAGE_COMMANDS) out.push_back({std::string(record.id), std::string(record.shortcut)});
    for (const auto& record : commands::UI_COMMANDS) out.push_back({std::string(record.id), std::string(record.shortcut)});
    for (auto& info : app.session.commands())
        if (std::ranges::none_of(out, [&](const Bindable& b) { return b.id == info.id; }))
            out.push_back({std::move(info.id), info.shortcut.value_or("")});
    return out;
}

bool same_chord(std::string_view a, std::string_view b) {
    const auto x = parse(a), y = parse(b);
    return x == y;
}

// Overrides so that `command`'s shortcut becomes `text` (none: no shortcut).
void set(Keymap& keymap, const Bindable& command, const std::optional<std::string>& text) {
    if (text) {
        if (!command.fallback.empty() && same_chord(*text, command.fallback))
            keymap.erase(command.id);
        else
            keymap[command.id] = *text;
    } else if (!command.fallback.empty()) {
        keymap[command.id] = "";
    } else {
        keymap.erase(command.id);
    }
}

// Reject and the crop's aspect turn share their key in different places.
bool never_conflict(std::string_view a, std::string_view b) {
    return (a == "photo.reject" && b == "crop.rotateAspect") || (a == "crop.rotateAspect" && b == "photo.reject");
}

std::expected<std::vector<std::string>, std::string> assign(Keymap& keymap, const std::vector<Bindable>& all,
                                                            const Bindable& command, std::optional<std::string> given) {
    std::optional<std::string> text;
    if (given) {
        if (const auto t = base::trim(*given); !t.empty()) text = std::string(t);
    }
    std::vector<std::string> removed;
    if (text) {
        const auto chord = parse(*text);
        if (!chord) return std::unexpected("not a shortcut: " + *text);
        text = format(*chord).value_or(*text);
        for (const std::string_view reserved : {"Cmd+,", "Cmd+Q"})
            if (*parse(reserved) == *chord) return std::unexpected(*text + " is reserved for the app menu");
        for (const auto& other : all) {
            if (other.id == command.id || never_conflict(command.id, other.id)) continue;
            const auto current = shortcut_of(keymap, other.id, other.fallback);
            if (current && parse(*current) == chord) removed.push_back(other.id);
        }
        for (const auto& id : removed)
            set(keymap, *std::ranges::find(all, id, &Bindable::id), std::nullopt);
    }
    set(keymap, command, text);
    return removed;
}

}  // namespace

std::expected<json, std::string> set_shortcut(ZorvaApp& app, const json& params) {
    const json* id = params.is_object() && params.contains("id") ? &params["id"] : nullptr;
    if (!id || !id->is_string()) return std::unexpected(std::string("missing id"));
    const std::string& name = id->get_ref<const std::string&>();
    const bool reset = params.contains("reset") && params["reset"] == json(true);
    std::optional<std::string> text;
    if (!reset) {
        if (!params.contains("shortcut")) return std::unexpected(std::string("missing shortcut (null removes it)"));
        const json& shortcut = params["shortcut"];
        if (!shortcut.is_string() && !shortcut.is_null())
            return std::unexpected(std::string("shortcut must be a string or null"));
        if (shortcut.is_string()) text = shortcut.get<std::string>();
    }
    const auto all = bindable(app);
    const auto command = std::ranges::find(all, name, &Bindable::id);
    if (command == all.end()) return std::unexpected("unknown command: " + name);
    if (reset && !command->fallback.empty()) text = command->fallback;
    auto& keymap = app.state.settings.keymap;
    // Worked on a copy: a refusal leaves the overrides as they were.
    Keymap edited = keymap;
    auto removed = assign(edited, all, *command, text);
    if (!removed) return std::unexpected(std::move(removed.error()));
    keymap = std::move(edited);
    const auto now = shortcut_of(keymap, command->id, command->fallback);
    return json{{"id", name}, {"shortcut", now ? json(*now) : json(nullptr)}, {"removedFrom", *removed}};
}

}  // namespace zorva::ui::shortcuts
