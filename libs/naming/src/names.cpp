// Names made safe for any file system, and the checks of what the user types.

#include <optional>
#include <string>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/naming/tokens.h"

namespace zorva::naming {
namespace {

std::string_view trim_dots(std::string_view text) {
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return text;
}

// The character as a message quotes it: between single quotes, escaped when it is a control
// character or a quote or backslash.
std::string quoted_char(char32_t c) {
    std::string inner;
    switch (c) {
        case U'\n': inner = "\\n"; break;
        case U'\r': inner = "\\r"; break;
        case U'\t': inner = "\\t"; break;
        case U'\0': inner = "\\0"; break;
        case U'\\': inner = "\\\\"; break;
        case U'\'': inner = "\\'"; break;
        default:
            if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
                inner = fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
            else
                base::append_utf8(inner, c);
    }
    return "'" + inner + "'";
}

}  // namespace

bool is_reserved_name(std::string_view text) {
    // The whole text is kept when it has no dot, since substr accepts npos as a length. Spaces
    // before the dot don't hide a device name: "NUL  .x" is compared as "NUL".
    std::string_view base = text.substr(0, text.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string upper(base);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == name) return true;
    if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
    const std::string_view number = std::string_view(upper).substr(3);
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    // The superscript digits take two bytes in UTF-8, so they are compared as whole strings and
    // miss the one-byte test above.
    return number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
}

std::string sanitize(std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    // Cleaning comes before trimming, so a tab between spaces becomes '-' and stays: " \t " gives
    // "-".
    for (const char32_t c : base::code_points(text)) base::append_utf8(cleaned, clean_name_char(c));
    std::string out(base::trim_white(trim_dots(base::trim_white(cleaned))));
    // Tested after trimming, because " con " only turns into a device name then. The underscore
    // goes before the first dot, the part the check reads: "CON.txt" becomes "CON_.txt".
    if (!is_reserved_name(out)) return out;
    if (const auto dot = out.find('.'); dot != std::string::npos)
        out.insert(dot, "_");
    else
        out += '_';
    return out;
}

std::optional<std::string> file_name_error(std::string_view name) {
    if (base::trim_white(name).empty() || name == "." || name == "..") return "the name is empty";
    // A character is refused when cleaning would change it, so typed names and sanitised ones
    // share one list. Only the first such character is reported.
    for (const char32_t c : base::code_points(name))
        if (clean_name_char(c) != c) return fmt::format("names can't contain {}", quoted_char(c));
    // The first check has already returned for an empty name, so back() has a character to read.
    if (name.back() == '.' || name.back() == ' ') return "names can't end with a dot or a space";
    if (is_reserved_name(name)) return fmt::format("{} is a reserved device name on Windows", name);
    return std::nullopt;
}

}  // namespace zorva::naming
