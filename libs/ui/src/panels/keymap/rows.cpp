// What the Keyboard Shortcuts dialog lists: the commands that pass the search, sorted by
// label, the fixed keys, and the two sentences composed per language.

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zorva/base/trim.h"
#include "zorva/base/unicode.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/panels/keymap/keymap.h"
#include "zorva/ui/widgets/shortcut_text.h"

namespace zorva::ui::panels::keymap {

namespace {

using i18n::Locale;

// Works out the dialog's lists and sentences without drawing anything. `query_of` turns the typed
// text into the lower-case query that `command_rows` and `fixed_rows` expect, and both match it
// against lower-cased labels and key texts. The user's overrides decide which shortcut a command
// shows, whether it counts as customised and which fixed keys are struck. `restore_text` and
// `removed_text` fill a template chosen by the current language.
std::string folded(std::string_view text) { return base::to_lower(text); }

// Only `text` is folded here, so `query` must already be: "exp" is found in "Export", "Exp" is
// not. An empty query is found in any text.
bool contains(std::string_view text, std::string_view query) {
    return folded(text).find(query) != std::string::npos;
}

// A fixed key: its combination, the command it runs (whose label describes it) or a
// description of its own.
struct Fixed {
    // Exactly one of `command` and `description` is filled in each entry. `key` is in the stored
    // form, which `parse` reads and `shortcut_text` turns into what is shown.
    std::string_view key, command, description;
};

// Rows are listed in this order, without sorting. The size must follow the entries: too small does
// not compile, too large adds blank rows at the end.
constexpr std::array<Fixed, 47> FIXED{{
    {"Cmd+D", "library.selectNone", {}},
    {"Shift+E", "dialog.export", {}},
    {"Cmd+E", "app.exportPrevious", {}},
    {"Space", "view.zoomToggle", {}},
    {"F6", "view.filmstrip", {}},
    {"F7", "view.leftPanel", {}},
    {"Shift+M", "version.create", {}},
    {"Plus", "view.thumbSizeUp", {}},
    {"Shift+Plus", "view.thumbSizeUp", {}},
    {"Shift+X", "photo.flag", {}},
    {"Shift+Z", "photo.flag", {}},
    {"Shift+U", "photo.flag", {}},
    {"Shift+6", "photo.label", {}},
    {"Shift+7", "photo.label", {}},
    {"Shift+8", "photo.label", {}},
    {"Shift+9", "photo.label", {}},
    {"Shift+{", "brush.featherLess", {}},
    {"Shift+}", "brush.featherMore", {}},
    {"Alt+1", "keyword.toggleFromSet", {}},
    {"Alt+2", "keyword.toggleFromSet", {}},
    {"Alt+3", "keyword.toggleFromSet", {}},
    {"Alt+4", "keyword.toggleFromSet", {}},
    {"Alt+5", "keyword.toggleFromSet", {}},
    {"Alt+6", "keyword.toggleFromSet", {}},
    {"Alt+7", "keyword.toggleFromSet", {}},
    {"Alt+8", "keyword.toggleFromSet", {}},
    {"Alt+9", "keyword.toggleFromSet", {}},
    {"0", {}, "Clear rating"},
    {"Shift+0", {}, "Clear rating and advance"},
    {"1", {}, "Rate ★"},
    {"Shift+1", {}, "Rate ★ and advance"},
    {"2", {}, "Rate ★★"},
    {"Shift+2", {}, "Rate ★★ and advance"},
    {"3", {}, "Rate ★★★"},
    {"Shift+3", {}, "Rate ★★★ and advance"},
    {"4", {}, "Rate ★★★★"},
    {"Shift+4", {}, "Rate ★★★★ and advance"},
    {"5", {}, "Rate ★★★★★"},
    {"Shift+5", {}, "Rate ★★★★★ and advance"},
    {"6", {}, "Red label"},
    {"7", {}, "Yellow label"},
    {"8", {}, "Green label"},
    {"9", {}, "Blue label"},
    {"Home", {}, "Grid: first photo of the view"},
    {"End", {}, "Grid: last photo of the view"},
    {"Shift+Left", {}, "Grid: add the previous photo to the selection"},
    {"Shift+Right", {}, "Grid: add the next photo to the selection"},
}};

// An id that is not bindable serves as its own label, so a row is never left without a
// description.
std::string_view label_of(std::string_view id) {
    const auto place = shortcuts::bindable_index(id);
    return place ? i18n::tr(shortcuts::bindable()[*place].label) : id;
}

// The templates of the two sentences, one per language in `Locale` order.
constexpr std::array<std::string_view, Locale::COUNT> RESTORE{
    "Restore {}",   "恢复为 {}",     "還原為 {}",   "{} に戻す",     "Restaurar {}", "Restaurar {}", "{} wiederherstellen",
    "Восстановить {}", "Rétablir {}", "Відновити {}", "Przywróć {}", "Obnovit {}",   "Ripristina {}", "{}-ის აღდგენა",
};
// Each template has one `{}`, placed where the language wants the names. A new locale needs its
// entry here and in `RESTORE` at the same index, since an empty pattern gives an empty sentence.
constexpr std::array<std::string_view, Locale::COUNT> REMOVED{
    "Removed from {}", "已从 {} 移除",  "已從 {} 移除",  "{} から削除しました", "Removido de {}", "Eliminado de {}",
    "Entfernt von {}", "Удалено из {}", "Retiré de {}", "Вилучено з {}",     "Usunięto z {}",  "Odebráno z {}",
    "Rimosso da {}",   "{}-დან წაიშალა",
};

// The pattern is picked at run time, so fmt cannot check it when compiling; a malformed one
// throws. The value is an argument, so braces inside it are printed as they are.
std::string filled(std::string_view pattern, std::string_view value) {
    return fmt::format(fmt::runtime(pattern), value);
}

}  // namespace

// "  Export " becomes "export"; a search of blanks only becomes empty, which filters nothing.
std::string query_of(std::string_view search) { return folded(base::trim(search)); }

// The rows point to entries of the bindable list and do not own them. A command has to pass the
// shortcut test first and then the search.
std::vector<CommandRow> command_rows(const Overrides& overrides, std::string_view query, bool show_all,
                                     const std::optional<std::string>& recording, bool mac) {
    std::vector<CommandRow> out;
    for (const shortcuts::Bindable& command : shortcuts::bindable()) {
        // The shortcut is the one in force with the overrides applied; being customised means only
        // that an override exists for the id.
        CommandRow line{&command, shortcuts::shortcut_of(overrides, command.id),
                        overrides.contains(std::string(command.id))};
        // The command being recorded stays listed without a shortcut, so that its "Press keys…"
        // button does not vanish; a search can still hide it.
        if (!line.shortcut && !show_all && recording != command.id) continue;
        if (!query.empty()) {
            // Both forms of the shortcut are searched: one stored as "Cmd+," and shown as "Ctrl+,"
            // is found by "cmd" and by "ctrl".
            const bool passes = contains(i18n::tr(command.label), query) || contains(command.id, query) ||
                                (line.shortcut && (contains(*line.shortcut, query) ||
                                                   contains(widgets::shortcut_text(*line.shortcut, mac), query)));
            if (!passes) continue;
        }
        out.push_back(std::move(line));
    }
    // Sorted by the translated label regardless of case; equal labels keep the order of the
    // bindable list.
    std::ranges::stable_sort(out, {}, [](const CommandRow& r) { return folded(i18n::tr(r.command->label)); });
    return out;
}

std::vector<FixedRow> fixed_rows(const Overrides& overrides, std::string_view query, bool mac) {
    // Holds only chords from the overrides. Empty and unparsable texts are left out, and a
    // command's default shortcut strikes nothing.
    std::vector<shortcuts::Chord> taken;
    for (const auto& [id, text] : overrides)
        if (!text.empty())
            if (auto chord = shortcuts::parse(text)) taken.push_back(*chord);
    std::vector<FixedRow> out;
    for (const Fixed& f : FIXED) {
        const std::string description(f.command.empty() ? i18n::tr(f.description) : label_of(f.command));
        if (!query.empty() && !contains(description, query) && !contains(widgets::shortcut_text(f.key, mac), query))
            continue;
        const auto chord = shortcuts::parse(f.key);
        // Chords are compared once parsed, not as text. An override of "Shift+E" strikes the
        // export row; a key that does not parse is never struck.
        const bool struck = chord && std::ranges::find(taken, *chord) != taken.end();
        out.push_back({std::string(f.key), description, struck});
    }
    return out;
}

// No value means that the command has no default shortcut, which has a sentence of its own.
std::string restore_text(std::optional<std::string_view> default_shown) {
    if (!default_shown) return std::string(i18n::tr("Restore (no shortcut)"));
    return filled(RESTORE[static_cast<std::size_t>(i18n::language())], *default_shown);
}

// Labels "A" and "B" give "Removed from A, B" in English.
std::string removed_text(const std::vector<std::string>& labels) {
    return filled(REMOVED[static_cast<std::size_t>(i18n::language())], fmt::format("{}", fmt::join(labels, ", ")));
}

}  // namespace zorva::ui::panels::keymap
