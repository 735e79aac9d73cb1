/*
 * Turns a stored shortcut, parts joined by '+', into the text shown to the user. Elsewhere than on
 * a Mac the parts stay joined by '+', with modifiers renamed; on a Mac symbols are run together
 * with the key at the end.
 */
#include <array>
#include <utility>

#include "zorva/ui/widgets/shortcut_text.h"

#include "zorva/ui/i18n/platform_words.h"

namespace zorva::ui::widgets {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> KEYS{{
    {"Up", "↑"}, {"Down", "↓"}, {"Left", "←"}, {"Right", "→"}, {"Escape", "⎋"}, {"Delete", "⌫"},
}};

// An empty view means that the table has no such name.
std::string_view symbol(std::string_view part, const auto& table) {
    for (const auto& [name, sym] : table)
        if (part == name) return sym;
    return {};
}

std::string_view modifier_symbol(std::string_view part) {
    for (const auto& m : i18n::platform::MODIFIERS)
        if (part == m.stored) return m.mac_symbol;
    return {};
}

}  // namespace

std::string shortcut_text(std::string_view shortcut, bool mac) {
    std::string out;
    if (!mac) {
        // Each modifier by the key that plays its part here, once: Cmd and Ctrl are both Ctrl.
        std::string_view rest = shortcut;
        std::string_view previous;
        while (true) {
            const std::size_t plus = rest.find('+');
            const std::string_view part = rest.substr(0, plus);
            std::string_view shown = part;
            bool modifier = false;
            for (const auto& m : i18n::platform::MODIFIERS)
                if (part == m.stored) {
                    shown = m.key;
                    modifier = true;
                }
            if (!(modifier && shown == previous)) {
                if (!out.empty()) out += '+';
                out += shown;
            }
            // Only neighbouring modifiers are compared, so Cmd+Ctrl+S gives "Ctrl+S"; a plain key
            // in between resets the comparison.
            previous = modifier ? shown : std::string_view();
            // Leaving here, after the part was handled, includes the last part, which has no '+'
            // behind it.
            if (plus == std::string_view::npos) break;
            rest.remove_prefix(plus + 1);
        }
        return out;
    }
    // The key is held back until the modifiers are written, wherever it stood. Of several parts
    // without a modifier symbol, the last one is kept.
    std::string_view key;
    std::string_view rest = shortcut;
    while (true) {
        const std::size_t plus = rest.find('+');
        const std::string_view part = rest.substr(0, plus);
        if (const std::string_view sym = modifier_symbol(part); !sym.empty()) {
            out += sym;
        } else {
            key = part;
        }
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    const std::string_view sym = symbol(key, KEYS);
    // "Up" becomes "↑", while a key outside the table, such as "S", appears as stored.
    out += sym.empty() ? key : sym;
    return out;
}

}  // namespace zorva::ui::widgets
