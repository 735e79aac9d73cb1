/*
 * Derives a preset group's name from a folder path. group_from_dir() splits the path into
 * components and walks them from the innermost outwards, returning the first one that says
 * something specific. generic() and lmp_bundle() rule out the others, and a path with nothing
 * specific in it gives no group.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "zorva/base/unicode.h"
#include "zorva/engine/preset_import.h"

namespace zorva::engine::preset_import {
namespace {

// Entries must be lower case, because words are lower-cased before they are compared with this
// list.
constexpr std::array<std::string_view, 11> GENERIC = {"preset", "presets", "settings", "develop", "looks", "user",
                                                      "files",  "version", "format",   "new",     "old"};

// Letters and digits: ASCII ones, and every character beyond ASCII but the Latin-1
// symbols, general punctuation and CJK punctuation.
bool word_char(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c >= 0xa0 && c <= 0xbf) return false;
    if (c == 0xd7 || c == 0xf7) return false;
    // The en dash lies in this range, so "Old–New" splits into two words, both generic.
    if (c >= 0x2000 && c <= 0x206f) return false;
    if (c >= 0x3000 && c <= 0x303f) return false;
    return true;
}

bool all_digits(std::u32string_view run) {
    return std::all_of(run.begin(), run.end(), [](char32_t c) { return c >= '0' && c <= '9'; });
}

// Made only of numbers and generic words (or of no word at all).
bool generic(std::string_view component) {
    const auto points = base::code_points(component);
    std::size_t i = 0;
    while (i < points.size()) {
        if (!word_char(points[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < points.size() && word_char(points[j])) ++j;
        const std::u32string_view run(points.data() + i, j - i);
        std::string text;
        for (const char32_t c : run) base::append_utf8(text, c);
        const auto lower = base::to_lower(text);
        // Whole runs are compared: "New 2" is generic, but "Newer" is not in the list and makes
        // its component specific.
        if (!all_digits(run) && std::find(GENERIC.begin(), GENERIC.end(), lower) == GENERIC.end()) return false;
        i = j;
    }
    return true;
}

bool lmp_bundle(std::string_view component) {
    if (component.size() < 4) return false;
    const auto tail = base::to_lower(component.substr(component.size() - 4));
    return tail == ".lmp";
}

}  // namespace

std::optional<std::string> group_from_dir(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t begin = 0;
    // Going one step past the last character closes the final component. "a/b/" gives a, b and an
    // empty component, which is skipped below.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            components.push_back(path.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    // For "Velvet Film/New Presets/2", both 2 and New Presets are passed over and "Velvet Film" is
    // returned, with its spelling and case unchanged.
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        if (!it->empty() && !lmp_bundle(*it) && !generic(*it)) return std::string(*it);
    }
    return std::nullopt;
}

}  // namespace zorva::engine::preset_import
