/*
 * Finds a group name for presets in the folder path they came from. The path is split at both
 * kinds of slash and searched from the deepest folder upwards for the first component that says
 * more than numbers and generic words. "Presets/Moody Film/Lightroom/2024" gives "Moody Film",
 * since "2024" and "Lightroom" are passed over. When nothing is left, the caller has to choose a
 * group itself.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/presets/import.h"

namespace zorva::engine::preset_import {
namespace {

// Words that name where presets are kept, not what they are.
constexpr std::array<std::string_view, 41> GENERIC_FOLDER_WORDS = {
    "lightroom", "lr",       "lrc",     "classic",  "cc",      "camera",     "raw",         "acr",
    "photoshop", "desktop",  "mobile",  "xmp",      "lrtemplate", "lrtemplates", "dng",     "dngs",
    "preset",    "presets",  "settings", "bnpreset", "zorva",   "brennil",    "user",        "develop",
    "files",     "for",      "and",     "version",  "versions", "format",     "formats",     "new",
    "old",       "adobe",    "luminar", "skylum",   "looks",   "lmp",        "mplumpack",   "contents",
    "resources",
};

// Made only of numbers and generic words, or of no word at all.
bool generic_component(std::string_view component) {
    // Lowercased first, because the word list is in lower case and compared exactly.
    const auto points = base::code_points(base::ascii_lower(component));
    std::size_t i = 0;
    while (i < points.size()) {
        if (!base::is_alphanumeric(points[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        bool digits = true;
        std::string word;
        for (; j < points.size() && base::is_alphanumeric(points[j]); ++j) {
            digits = digits && points[j] >= '0' && points[j] <= '9';
            base::append_utf8(word, points[j]);
        }
        const bool known = std::find(GENERIC_FOLDER_WORDS.begin(), GENERIC_FOLDER_WORDS.end(), word) !=
                           GENERIC_FOLDER_WORDS.end();
        // One telling word is enough. "Presets 2" is generic, but "Presets v2" is not: "v2" is
        // neither all digits nor in the list.
        if (!digits && !known) return false;
        i = j;
    }
    return true;
}

}  // namespace

std::optional<std::string> group_from_dir(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t begin = 0;
    // `i` runs one past the last character so that the end closes the final component. Doubled or
    // trailing slashes give empty components, which the search skips.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            components.push_back(path.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        if (it->empty() || generic_component(*it)) continue;
        // "Film/Warm.LMP" gives "Film": the component with this ending is passed over in favour of
        // its parent.
        if (base::ascii_lower(*it).ends_with(".lmp")) continue;
        return std::string(*it);
    }
    return std::nullopt;
}

}  // namespace zorva::engine::preset_import
