// The bindable commands and the user's overrides: one chord belongs to one command at a time.

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/state/settings.h"

namespace zorva::ui::shortcuts {

namespace {

using nlohmann::json;

// The list and the defaults run in parallel: the place stored in the index is valid for both, so
// an entry must be added to the two together. The index keys are views that own no text, so the
// command tables they point into must outlive this one.
struct BindableTable {
    std::vector<Bindable> list;
    std::vector<std::optional<Chord>> defaults;  // parsed, by list place
    std::unordered_map<std::string_view, std::size_t> index;
};

// The order of the loops sets the priority: language commands, then UI commands, then engine
// commands. When an id turns up twice, the first entry is kept with its label and shortcut.
BindableTable build_bindable() {
    BindableTable t;
    const auto add = [&](std::string_view id, std::string_view label, std::optional<std::string_view> shortcut) {
        if (!t.index.emplace(id, t.list.size()).second) return;
        t.list.push_back({id, label, shortcut});
        t.defaults.push_back(shortcut ? parse(*shortcut) : std::nullopt);
    };
    for (const auto& r : commands::LANGUAGE_COMMANDS) add(r.id, r.label, r.shortcut);
    for (const auto& r : commands::UI_COMMANDS) add(r.id, r.label, r.shortcut);
    // Taken before engine commands are added, so the search below covers only language and UI
    // defaults; engine defaults are not compared with each other.
    const std::size_t ui_count = t.list.size();
    for (const auto& spec : engine::cmd::command_specs()) {
        std::optional<std::string_view> shortcut = spec.shortcut;
        // The UI's defaults win: an engine default on a chord one of them holds is dropped,
        // as is one that does not parse; the command stays bindable.
        if (shortcut) {
            const auto chord = parse(*shortcut);
            // Commands without a default hold nullopt in this range. They can't match, because the
            // comparison is reached only when chord has a value.
            const bool taken = chord && std::any_of(t.defaults.begin(), t.defaults.begin() + ui_count,
                                                    [&](const auto& d) { return d == chord; });
            if (!chord || taken) shortcut.reset();
        }
        add(spec.id, spec.label, shortcut);
    }
    return t;
}

// Built on first use, with call_once making other threads wait until it is complete. It isn't
// changed afterwards, so references and spans into it stay valid.
const BindableTable& table() {
    static std::once_flag once;
    static BindableTable built;
    std::call_once(once, [] { built = build_bindable(); });
    return built;
}

// The current chord of the command at `place`: an override that parses, none for an empty
// one, else the default.
std::optional<Chord> current_chord(const Keymap& keymap, std::size_t place) {
    const auto& t = table();
    if (const auto found = keymap.find(std::string(t.list[place].id)); found != keymap.end()) {
        if (found->second.empty()) return std::nullopt;
        // Text that does not parse falls through to the default. shortcut_of makes the same
        // choice, and the two must agree, or conflicts would judge by another chord than the one
        // reported.
        if (auto chord = parse(found->second)) return chord;
    }
    return t.defaults[place];
}

// Reject and the crop's aspect turn share their key in different places.
bool exempt_pair(std::string_view a, std::string_view b) {
    return (a == "photo.reject" && b == "crop.rotateAspect") || (a == "crop.rotateAspect" && b == "photo.reject");
}

}  // namespace

std::span<const Bindable> bindable() { return table().list; }

std::optional<std::size_t> bindable_index(std::string_view id) {
    const auto& index = table().index;
    if (const auto found = index.find(id); found != index.end()) return found->second;
    return std::nullopt;
}

// The place must come from bindable_index or be below the size of bindable(); it is not checked
// here.
const std::optional<Chord>& default_chord(std::size_t place) { return table().defaults[place]; }

// Gives the text in force for a command: a usable override exactly as stored, else the default's
// text. An id outside the table gives nullopt even if the keymap has an entry for it.
std::optional<std::string> shortcut_of(const Keymap& keymap, std::string_view id) {
    const auto place = bindable_index(id);
    if (!place) return std::nullopt;
    // Asked for every menu entry each frame: no key is made to search an empty keymap.
    if (const auto found = keymap.empty() ? keymap.end() : keymap.find(std::string(id)); found != keymap.end()) {
        if (found->second.empty()) return std::nullopt;
        if (parse(found->second)) return found->second;
    }
    const auto& fallback = table().list[*place].shortcut;
    return fallback ? std::optional<std::string>(*fallback) : std::nullopt;
}

// Keeps only departures from the defaults in the keymap. It neither looks for conflicts nor
// validates the text, which assign does before calling it.
void set(Keymap& keymap, std::string_view id, const std::optional<std::string>& text) {
    const auto place = bindable_index(id);
    if (!place) {
        // An override for an id not in the table is kept as given, while a removal for such an id
        // changes nothing.
        if (text) keymap[std::string(id)] = *text;
        return;
    }
    const Bindable& command = table().list[*place];
    if (text) {
        // Compared as chords, not as text: with a default of "Cmd+Shift+Delete", setting
        // "Shift+Cmd+Delete" erases the override instead of storing a second spelling.
        if (command.shortcut && parse(*text) == parse(*command.shortcut))
            keymap.erase(std::string(id));
        else
            keymap[std::string(id)] = *text;
    } else if (command.shortcut) {
        // The entry has to stay to record the removal, since erasing it would bring the default
        // back.
        keymap[std::string(id)] = "";
    } else {
        keymap.erase(std::string(id));
    }
}

// Looks at chords in force, not at defaults: a command moved off its default no longer conflicts
// there. The command itself is skipped, so giving it the chord it already has reports nothing.
std::vector<std::string> conflicts(const Keymap& keymap, std::string_view id, const Chord& chord, bool fold_ctrl) {
    std::vector<std::string> out;
    const auto& list = table().list;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id || exempt_pair(id, list[i].id)) continue;
        const auto current = current_chord(keymap, i);
        if (current && same_chord(*current, chord, fold_ctrl)) out.emplace_back(list[i].id);
    }
    return out;
}

// Every check comes before the first change, so on an error the keymap is as it was. On success
// the result lists the commands that lost the chord.
std::expected<std::vector<std::string>, std::string> assign(Keymap& keymap, std::string_view id,
                                                            std::optional<std::string_view> text, bool fold_ctrl) {
    if (!bindable_index(id)) return std::unexpected("unknown command: " + std::string(id));
    std::optional<std::string> stored;
    // Text that is blank after trimming leaves stored unset, so it removes the shortcut just as a
    // missing text does.
    if (text) {
        if (const auto trimmed = base::trim(*text); !trimmed.empty()) stored = std::string(trimmed);
    }
    std::vector<std::string> removed;
    if (stored) {
        const auto chord = parse(*stored);
        if (!chord) return std::unexpected("not a shortcut: " + *stored);
        // Stores the canonical spelling; the trimmed input is kept only if the key has no name to
        // write.
        stored = format(*chord).value_or(*stored);
        // Each literal here must be text that parse accepts, as the result is dereferenced
        // untested. With fold_ctrl, "Ctrl+Q" is refused like "Cmd+Q".
        for (const std::string_view reserved : {"Cmd+,", "Cmd+Q"})
            if (same_chord(*parse(reserved), *chord, fold_ctrl))
                return std::unexpected(*stored + " is reserved for the app menu");
        removed = conflicts(keymap, id, *chord, fold_ctrl);
        // Takes the chord from its holders before it is stored for this command. A holder with a
        // default gets a removal entry; one without simply loses its override.
        for (const auto& other : removed) set(keymap, other, std::nullopt);
    }
    set(keymap, id, stored);
    return removed;
}

std::expected<std::vector<std::string>, std::string> reset(Keymap& keymap, std::string_view id, bool fold_ctrl) {
    const auto place = bindable_index(id);
    if (!place) return std::unexpected("unknown command: " + std::string(id));
    // Goes through assign instead of erasing the override, so that a command now holding the
    // default chord gives it up. The set call then sees the default and erases the entry.
    return assign(keymap, id, table().list[*place].shortcut, fold_ctrl);
}

// Runs a shortcut change described by JSON and answers with the id, the shortcut now in force and
// the commands it was taken from.
std::expected<json, std::string> set_shortcut(state::AppSettings& settings, const json& params) {
    const json* id = params.is_object() && params.contains("id") ? &params["id"] : nullptr;
    // Past this test params is known to be an object holding an id; the lookups below also check
    // with contains first, as reading a missing key from const JSON is not allowed.
    if (!id || !id->is_string()) return std::unexpected(std::string("missing id"));
    const std::string& name = id->get_ref<const std::string&>();
    auto& keymap = settings.keymap;
    std::expected<std::vector<std::string>, std::string> removed;
    // Only a literal true asks for a reset, and it wins over a shortcut given in the same request.
    if (params.contains("reset") && params["reset"] == json(true)) {
        removed = reset(keymap, name);
    } else {
        // A missing shortcut is an error while null is a removal, so a forgotten member can't
        // unbind a command.
        if (!params.contains("shortcut")) return std::unexpected(std::string("missing shortcut (null removes it)"));
        const json& shortcut = params["shortcut"];
        if (!shortcut.is_string() && !shortcut.is_null())
            return std::unexpected(std::string("shortcut must be a string or null"));
        removed = assign(keymap, name,
                         shortcut.is_string() ? std::optional<std::string_view>(shortcut.get_ref<const std::string&>())
                                              : std::nullopt);
    }
    if (!removed) return std::unexpected(std::move(removed.error()));
    // Read back after the change, so the answer shows the stored spelling or the restored default,
    // not the text that was sent.
    const auto now = shortcut_of(keymap, name);
    return json{{"id", name}, {"shortcut", now ? json(*now) : json(nullptr)}, {"removedFrom", *removed}};
}

}  // namespace zorva::ui::shortcuts
