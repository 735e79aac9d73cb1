/*
 * Turns the console's control numbers into the names shown to the user, and binding names into
 * readable labels. knob_name and button_name each return nothing for a number they don't know,
 * which leaves the fallback text to the caller. button_name falls back on knob_name, so pressing a
 * knob is named after turning it. readable works on text alone and shares nothing with the number
 * lookups.
 */
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include "loupedeck_zorva/actions.h"

namespace loupedeck_zorva::actions {

namespace {

std::optional<std::string_view> fixed_press_name(std::uint8_t n) {
    switch (n) {
    case 65: return "Col (sao ↔ nhãn màu)";
    case 76: return "↑";
    case 77: return "↓";
    case 78: return "←";
    case 79: return "→";
    case 88: return "Export";
    case 92: return "Copy";
    case 93: return "Paste";
    case 95: return "Undo";
    case 96: return "Redo";
    case 97: return "Screen Mode";
    case 98: return "Hue";
    case 99: return "Sat";
    case 100: return "Lum";
    case 101: return "B&W";
    case 102: return "Before/After";
    case 110: return "Fn";
    case 114: return "L1";
    case 115: return "L2";
    case 116: return "L3";
    case 117: return "Custom Mode";
    default: return std::nullopt;
    }
}

// ICU is asked only from 192 up, and ASCII is settled by the plain range test before it.
bool upper_case(UChar32 c) { return (c >= 'A' && c <= 'Z') || (c >= 192 && u_isUUppercase(c)); }
bool lower_case(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 170 && u_isULowercase(c)); }

}  // namespace

std::optional<std::string> knob_name(std::uint8_t n) {
    static constexpr std::string_view DIALS[] = {"Exposure", "Blacks", "Whites",  "Saturation", "Vibrance", "Temperature",
                                                 "Tint",     "Highlights", "D1", "D2"};
    static constexpr std::string_view GROUPS[] = {"Hue", "Sat", "Lum", "B&W"};
    // Four groups of eight: n = 10 gives (10 - 1) % 8 + 1 = 2 and group (10 - 1) / 8 = 1, so "P2
    // (Sat)".
    if (n >= 1 && n <= 32) return fmt::format("P{} ({})", (n - 1) % 8 + 1, GROUPS[(n - 1) / 8]);
    // DIALS must keep exactly ten entries in control order: 33 is "Exposure" and 42 is "D2".
    // Number 43 has no name.
    if (n >= 33 && n <= 42) return std::string(DIALS[n - 33]);
    switch (n) {
    case 44: return "Shadows";
    case 45: return "Clarity";
    case 46: return "Contrast";
    case 48: return "Núm Crop (to)";
    default: return std::nullopt;
    }
}

std::optional<std::string> button_name(std::uint8_t n) {
    static constexpr std::string_view COLOURS[] = {"đỏ", "vàng", "lục", "lam", "tím"};
    if (auto fixed = fixed_press_name(n)) return std::string(*fixed);
    if (n >= 49 && n <= 54) return fmt::format("C{}", n - 48);
    if (n >= 66 && n <= 70) return fmt::format("{} sao", n - 65);
    if (n >= 71 && n <= 75) return fmt::format("nhãn {}", COLOURS[n - 71]);
    if (n >= 80 && n <= 87) return fmt::format("Preset P{}", n - 79);
    // Reached only by numbers with no press name of their own, so 44 becomes "Nhấn Shadows".
    if (auto turn = knob_name(n)) return "Nhấn " + *turn;
    return std::nullopt;
}

std::string readable(std::string_view name) {
    // Without "___" find returns npos, and substr then keeps the whole name.
    name = name.substr(0, name.find("___"));
    std::string out;
    bool after_lower = false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        // Moves `at` past one whole UTF-8 sequence, so a letter of several bytes is never split; c
        // is negative for malformed bytes.
        U8_NEXT(bytes, at, length, c);
        // Only a capital straight after a small letter gets a space: "ToneCurve___2" becomes "Tone
        // Curve", while "HDRMode" stays as it is.
        if (c >= 0 && upper_case(c) && after_lower) out += ' ';
        out.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
        // A byte that is no character is copied as it is and counts as neither case.
        after_lower = c >= 0 && lower_case(c);
    }
    return out;
}

}  // namespace loupedeck_zorva::actions
