// Key names as clients write them, for the shell's key codes.

#include <utility>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "zorva/ui/shell/shell.h"

namespace zorva::ui::shell {

namespace {

// Both lookups scan this table from the top and stop at the first match, so row order matters when
// a code appears twice: GLFW_KEY_DOWN reads back as "Down", while "ArrowDown" is only accepted as
// input. Matching is exact and case-sensitive. Letters, digits and function keys are left out
// because key_named computes them.
constexpr std::pair<std::string_view, int> NAMED[] = {
    {"Down", GLFW_KEY_DOWN},
    {"Left", GLFW_KEY_LEFT},
    {"Right", GLFW_KEY_RIGHT},
    {"Up", GLFW_KEY_UP},
    {"ArrowDown", GLFW_KEY_DOWN},
    {"ArrowLeft", GLFW_KEY_LEFT},
    {"ArrowRight", GLFW_KEY_RIGHT},
    {"ArrowUp", GLFW_KEY_UP},
    {"Escape", GLFW_KEY_ESCAPE},
    {"Esc", GLFW_KEY_ESCAPE},
    {"Tab", GLFW_KEY_TAB},
    {"Backspace", GLFW_KEY_BACKSPACE},
    {"Enter", GLFW_KEY_ENTER},
    {"Space", GLFW_KEY_SPACE},
    {"Insert", GLFW_KEY_INSERT},
    {"Delete", GLFW_KEY_DELETE},
    {"Home", GLFW_KEY_HOME},
    {"End", GLFW_KEY_END},
    {"PageUp", GLFW_KEY_PAGE_UP},
    {"PageDown", GLFW_KEY_PAGE_DOWN},
    {"Copy", keys::COPY},
    {"Cut", keys::CUT},
    {"Paste", keys::PASTE},
    {"Colon", keys::COLON},
    {"Comma", GLFW_KEY_COMMA},
    {"Backslash", GLFW_KEY_BACKSLASH},
    {"Slash", GLFW_KEY_SLASH},
    {"Pipe", keys::PIPE},
    {"Questionmark", keys::QUESTIONMARK},
    {"Exclamationmark", keys::EXCLAMATIONMARK},
    {"OpenBracket", GLFW_KEY_LEFT_BRACKET},
    {"CloseBracket", GLFW_KEY_RIGHT_BRACKET},
    {"OpenCurlyBracket", keys::OPEN_CURLY_BRACKET},
    {"CloseCurlyBracket", keys::CLOSE_CURLY_BRACKET},
    {"Backtick", GLFW_KEY_GRAVE_ACCENT},
    {"Minus", GLFW_KEY_MINUS},
    {"Period", GLFW_KEY_PERIOD},
    {"Plus", keys::PLUS},
    {"Equals", GLFW_KEY_EQUAL},
    {"Semicolon", GLFW_KEY_SEMICOLON},
    {"Quote", GLFW_KEY_APOSTROPHE},
    {"BrowserBack", keys::BROWSER_BACK},
    {"ShiftLeft", GLFW_KEY_LEFT_SHIFT},
    {"ShiftRight", GLFW_KEY_RIGHT_SHIFT},
    {"ControlLeft", GLFW_KEY_LEFT_CONTROL},
    {"ControlRight", GLFW_KEY_RIGHT_CONTROL},
    {"AltLeft", GLFW_KEY_LEFT_ALT},
    {"AltRight", GLFW_KEY_RIGHT_ALT},
    {"SuperLeft", GLFW_KEY_LEFT_SUPER},
    {"SuperRight", GLFW_KEY_RIGHT_SUPER},
    {"IntlBackslash", GLFW_KEY_WORLD_1},
};

// Symbols whose code is in keys:: stay apart from the key that shares their keycap: '+' gives
// keys::PLUS, not GLFW_KEY_EQUAL.
constexpr std::pair<char, int> CHARACTERS[] = {
    {'!', keys::EXCLAMATIONMARK},     {':', keys::COLON},        {';', GLFW_KEY_SEMICOLON},
    {'?', keys::QUESTIONMARK},        {'`', GLFW_KEY_GRAVE_ACCENT}, {'{', keys::OPEN_CURLY_BRACKET},
    {'|', keys::PIPE},                {'}', keys::CLOSE_CURLY_BRACKET}, {'+', keys::PLUS},
    {'.', GLFW_KEY_PERIOD},           {'\'', GLFW_KEY_APOSTROPHE}, {',', GLFW_KEY_COMMA},
    {'-', GLFW_KEY_MINUS},            {'/', GLFW_KEY_SLASH},     {'=', GLFW_KEY_EQUAL},
    {'[', GLFW_KEY_LEFT_BRACKET},     {']', GLFW_KEY_RIGHT_BRACKET}, {'\\', GLFW_KEY_BACKSLASH},
};

}  // namespace

// Takes exactly one byte, so empty text and any character that UTF-8 encodes in several bytes give
// no key.
std::optional<int> key_of_character(std::string_view text) {
    if (text.size() != 1) return std::nullopt;
    const char c = text[0];
    // No table name is a single character, so key_named settles these by range, and 'a' and 'A'
    // give the same code.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return key_named(text);
    for (const auto& [character, code] : CHARACTERS)
        if (character == c) return code;
    return std::nullopt;
}

// Gives the code that the key's layout name stands for, or nothing when there is no reason to
// replace `key`. With GLFW_KEY_Q and the name "a", the result is GLFW_KEY_A.
std::optional<int> layout_key(int key, const char* name) {
    // Tested before the name, since GLFW has no printable name for this key and the null check
    // would return first.
    if (key == GLFW_KEY_KP_ENTER) return GLFW_KEY_ENTER;
    if (!name) return std::nullopt;
    const auto found = key_of_character(name);
    // An empty `found` never equals `key`, so unrecognised names go on to the cases below.
    if (found == key) return std::nullopt;
    if (found) return found;
    // On a Cyrillic layout a letter key's name is not recognised, and the key keeps its position's
    // code. Elsewhere, as with "ö" on GLFW_KEY_SEMICOLON, the result is GLFW_KEY_UNKNOWN, so the
    // key does not pass for a semicolon.
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return std::nullopt;
    return GLFW_KEY_UNKNOWN;
}

std::optional<int> key_named(std::string_view name) {
    for (const auto& [text, code] : NAMED)
        if (text == name) return code;
    // GLFW numbers digits and letters consecutively in ASCII order, so "7" is GLFW_KEY_0 + 7.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return GLFW_KEY_0 + (name[0] - '0');
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return GLFW_KEY_A + (name[0] - 'A');
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return GLFW_KEY_A + (name[0] - 'a');
    // The first digit cannot be zero, which rejects "F0" and "F01"; a lone "F" was already
    // returned as the letter.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
        int n = name[1] - '0';
        if (name.size() == 3) {
            if (name[2] < '0' || name[2] > '9') return std::nullopt;
            n = n * 10 + (name[2] - '0');
        }
        // GLFW's own codes end at F25 and the rest continue from keys::F26: "F12" is GLFW_KEY_F1 +
        // 11, "F30" is keys::F26 + 4. "F36" and above fall through to no key.
        if (n <= 25) return GLFW_KEY_F1 + (n - 1);
        if (n <= 35) return keys::F26 + (n - 26);
    }
    return std::nullopt;
}

// The inverse of key_named, giving one name per key. The views point at string literals, so they
// stay valid after the call.
std::optional<std::string_view> name_of_key(int key) {
    // The table lists each key's own name before its alternatives.
    for (const auto& [text, code] : NAMED)
        if (code == key) return text;
    static constexpr std::string_view LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", DIGITS = "0123456789";
    static constexpr std::string_view F_KEYS[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",
                                                  "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17", "F18",
                                                  "F19", "F20", "F21", "F22", "F23", "F24", "F25", "F26", "F27",
                                                  "F28", "F29", "F30", "F31", "F32", "F33", "F34", "F35"};
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return LETTERS.substr(static_cast<std::size_t>(key - GLFW_KEY_A), 1);
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return DIGITS.substr(static_cast<std::size_t>(key - GLFW_KEY_0), 1);
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25) return F_KEYS[key - GLFW_KEY_F1];
    // F_KEYS is indexed from zero, so F26 sits at 25: keys::F26 + 4 reads entry 29, "F30". The
    // bound of ten codes matches the last ten entries.
    if (key >= keys::F26 && key < keys::F26 + 10) return F_KEYS[25 + key - keys::F26];
    return std::nullopt;
}

}  // namespace zorva::ui::shell
