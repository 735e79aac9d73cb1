// Template names and the file stems made from them.

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/slideshow/template.h"
#include "../refuse.h"

namespace zorva::slideshow::templates {

namespace {

// Matches 0x00 to 0x1F, DEL at 0x7F and 0x80 to 0x9F; the no-break space at 0xA0 is the first code
// point above the range and passes.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string utf8_of(std::u32string_view chars) {
    std::string out;
    for (const char32_t c : chars) base::append_utf8(out, c);
    return out;
}

// Device names some systems reserve; a stem that is one gets "_" appended.
bool reserved_stem(std::string_view stem) {
    std::string upper(stem);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    // Exactly four characters, so "COM1" and "lpt9" match and "COM10" doesn't. No extension needs
    // stripping, because file_stem has already turned a dot into "_".
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
           upper[3] <= '9';
}

}  // namespace

// Repairs where valid_name refuses. `max` counts the code points kept, so dropped control
// characters don't use it up; trimming comes last and can shorten the result further: "a bc" with
// a max of 2 is cut to "a " and returned as "a".
std::string clean_text(std::string_view text, std::size_t max) {
    std::u32string kept;
    for (const char32_t c : base::code_points(text)) {
        if (kept.size() == max) break;
        if (!is_control(c)) kept.push_back(c);
    }
    return std::string(base::trim_white(utf8_of(kept)));
}

std::expected<std::string, base::ErrorCause> valid_name(std::string_view text) {
    const std::string name(base::trim_white(base::to_valid_utf8(text)));
    if (name.empty()) return failure(base::ErrorKind::Invalid, "a template needs a name");
    const auto chars = base::code_points(name);
    if (std::ranges::any_of(chars, is_control))
        return failure(base::ErrorKind::Invalid, "a template name can't contain control characters (line breaks, tabs\u2026)");
    if (chars.size() > MAX_NAME) return failure(base::ErrorKind::Invalid, fmt::format("a template name has at most {} characters", MAX_NAME));
    return name;
}

std::optional<std::string> file_stem(std::string_view name) {
    auto chars = base::code_points(base::trim_white(base::to_valid_utf8(name)));
    // Cut by code points, so no UTF-8 sequence is split; the cut can end on a space, hence the
    // second trim below.
    if (chars.size() > STEM_SOURCE) chars.resize(STEM_SOURCE);
    for (char32_t& c : chars) {
        const bool kept = base::is_alphanumeric(c) || c == U' ' || c == U'-' || c == U'_' || c == U'(' || c == U')';
        if (!kept) c = U'_';
    }
    std::string stem(base::trim_white(utf8_of(chars)));
    if (stem.empty() || std::ranges::all_of(stem, [](char c) { return c == '_'; })) return std::nullopt;
    if (reserved_stem(stem)) stem += '_';
    return stem;
}

}  // namespace zorva::slideshow::templates
