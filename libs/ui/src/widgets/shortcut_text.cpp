#include <array>
#include <utility>

#include "zorva/ui/widgets/shortcut_text.h"

namespace zorva::ui::widgets {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> MODIFIERS{{
    {"Cmd", "⌘"}, {"Shift", "⇧"}, {"Alt", "⌥"}, {"Ctrl", "⌃"},
}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> KEYS{{
    {"Up", "↑"}, {"Down", "↓"}, {"Left", "←"}, {"Right", "→"}, {"Escape", "⎋"}, {"Delete", "⌫"},
}};

std::string_view symbol(std::string_view part, const auto& table) {
    for (const auto& [name, sym] : table)
        if (part == name) return sym;
    return {};
}

}  // namespace

std::string shortcut_text(std::string_view shortcut, bool mac) {
    std::string out;
    if (!mac) {
        for (std::size_t i = 0; i < shortcut.size();) {
            if (shortcut.substr(i).starts_with("Cmd")) {
                out += "Ctrl";
                i += 3;
            } else {
                out += shortcut[i++];
            }
        }
        return out;
    }
    std::string_view key;
    std::string_view rest = shortcut;
    while (true) {
        const std::size_t plus = rest.find('+');
        const std::string_view part = rest.substr(0, plus);
        if (const std::string_view sym = symbol(part, MODIFIERS); !sym.empty()) {
            out += sym;
        } else {
            key = part;
        }
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    const std::string_view sym = symbol(key, KEYS);
    out += sym.empty() ? key : sym;
    return out;
}

}  // namespace zorva::ui::widgets
