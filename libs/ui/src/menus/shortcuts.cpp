/*
 * Turns shortcut text such as "Cmd+Shift+Delete" into a Chord and back, and compares two chords.
 * Parsing splits the text at plus signs, takes the modifier words itself and leaves other tokens
 * to a chain of key lookups that ends in the shell's own tables. Formatting writes modifiers in a
 * fixed order, so parsing "Shift+Cmd+Delete" and formatting the result gives "Cmd+Shift+Delete".
 * No state is kept between calls, and text or keys that cannot be handled come back as nullopt.
 */
#include "zorva/ui/menus/shortcuts.h"

#include <utility>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "zorva/ui/shell/shell.h"

namespace zorva::ui::shortcuts {

namespace {

// Names read besides the shell's own; never written. A one-character name is the key of
// that character (the shell's table).
constexpr std::pair<std::string_view, std::string_view> ALTERNATIVES[] = {
    {"Return", "Enter"},        {"NumpadEnter", "Enter"},  {"Help", "Insert"},        {"NumpadComma", "Comma"},
    {"NumpadDivide", "Slash"},  {"BracketLeft", "OpenBracket"}, {"BracketRight", "CloseBracket"},
    {"Backquote", "Backtick"},  {"Grave", "Backtick"},     {"NumpadSubtract", "Minus"}, {"\u2212", "Minus"},
    {"NumpadDecimal", "Period"}, {"NumpadAdd", "Plus"},    {"Equal", "Equals"},       {"NumpadEqual", "Equals"},
    {"\u23f7", "Down"},         {"\u23f4", "Left"},        {"\u23f5", "Right"},        {"\u23f6", "Up"},
    {"MetaLeft", "SuperLeft"},  {"OSLeft", "SuperLeft"},   {"MetaRight", "SuperRight"}, {"OSRight", "SuperRight"},
};

// Strips the prefix from names such as "Digit5", "Numpad7" and "KeyA", so the shell is asked for
// "5", "7" and "A".
std::optional<int> key_of(std::string_view token) {
    if (token.size() == 6 && token.starts_with("Digit")) return shell::key_named(token.substr(5));
    // The length test keeps longer names such as "NumpadEnter" out of this branch; they are left
    // for the alias table.
    if (token.size() == 7 && token.starts_with("Numpad") && token[6] >= '0' && token[6] <= '9')
        return shell::key_named(token.substr(6));
    if (token.size() == 4 && token.starts_with("Key") && token[3] >= 'A' && token[3] <= 'Z')
        return shell::key_named(token.substr(3));
    // Aliases are tried before the shell's own names, so an entry here wins if both know the
    // token.
    for (const auto& [alias, name] : ALTERNATIVES)
        if (alias == token) return shell::key_named(name);
    if (auto key = shell::key_named(token)) return key;
    return shell::key_of_character(token);
}

// Relies on GLFW numbering the left and right shift, control, alt and super keys without gaps.
bool is_modifier_key(int key) { return key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER; }

}  // namespace

// Modifiers may come in any order, and names are matched with their exact case. At least one key
// that is not a modifier is required: "Cmd+Shift" gives nullopt.
std::optional<Chord> parse(std::string_view text) {
    Chord chord;
    bool keyed = false;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        const std::string_view token =
            text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        // Tested before key_of, so this word means the backspace key whatever the shell's table
        // says of it.
        if (token == "Delete") {
            chord.key = GLFW_KEY_BACKSPACE;
            keyed = true;
        } else if (token == "Cmd") {
            chord.command = true;
        } else if (token == "Ctrl") {
            chord.ctrl = true;
        } else if (token == "Alt") {
            chord.alt = true;
        } else if (token == "Shift") {
            chord.shift = true;
        } else {
            auto key = key_of(token);
            // Catches modifier keys reached by key name, such as the aliases for the left and
            // right super keys; one of them can't serve as the chord's main key.
            if (!key || is_modifier_key(*key)) return std::nullopt;
            chord.key = *key;
            keyed = true;
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (!keyed) return std::nullopt;
    return chord;
}

std::optional<std::string> format(const Chord& chord) {
    if (is_modifier_key(chord.key)) return std::nullopt;
    // Written as their characters.
    static constexpr std::pair<int, std::string_view> SHOWN[] = {
        {GLFW_KEY_BACKSPACE, "Delete"},   {GLFW_KEY_DELETE, "Delete"},       {GLFW_KEY_COMMA, ","},
        {GLFW_KEY_BACKSLASH, "\\"},       {GLFW_KEY_SLASH, "/"},             {GLFW_KEY_LEFT_BRACKET, "["},
        {GLFW_KEY_RIGHT_BRACKET, "]"},    {GLFW_KEY_GRAVE_ACCENT, "`"},      {GLFW_KEY_MINUS, "-"},
        {GLFW_KEY_EQUAL, "="},            {GLFW_KEY_APOSTROPHE, "'"},
    };
    std::optional<std::string_view> name;
    for (const auto& [key, shown] : SHOWN)
        if (key == chord.key) name = shown;
    if (!name) name = shell::name_of_key(chord.key);
    if (!name) return std::nullopt;
    std::string out;
    if (chord.command || chord.mac_command) out += "Cmd+";
    // With command and ctrl both set, Ctrl+ is written only if mac_command is set too: "Cmd+Ctrl+"
    // with it, "Cmd+" without it.
    if (chord.ctrl && !(chord.command && !chord.mac_command)) out += "Ctrl+";
    if (chord.alt) out += "Alt+";
    if (chord.shift) out += "Shift+";
    out += *name;
    return out;
}

// With fold_ctrl, command, mac_command and ctrl count as one modifier, so Cmd+K matches Ctrl+K;
// alt, shift and the key must still agree.
bool same_chord(const Chord& a, const Chord& b, bool fold_ctrl) {
    if (!fold_ctrl) return a == b;
    return a.alt == b.alt && a.shift == b.shift && a.key == b.key &&
           (a.command || a.mac_command || a.ctrl) == (b.command || b.mac_command || b.ctrl);
}

}  // namespace zorva::ui::shortcuts
