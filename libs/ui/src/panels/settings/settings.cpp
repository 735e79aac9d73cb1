// A library's display name, the recent list and a free folder name for a new library.

#include "zorva/ui/panels/settings/settings.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "zorva/base/unicode.h"

namespace zorva::ui::panels::settings {

// Strips endings until none is left, so "/photos/Lib/./" goes through "/photos/Lib/." to
// "/photos/Lib" and gives "Lib".
std::string library_name(std::string_view folder) {
    std::string_view rest = folder;
    // "/photos/Lib/" and "/photos/Lib/." name Lib too.
    for (;;) {
        if (rest.size() > 1 && rest.back() == '/') {
            rest.remove_suffix(1);
        } else if (rest.size() > 2 && rest.ends_with("/.")) {
            rest.remove_suffix(2);
        } else {
            break;
        }
    }
    const auto slash = rest.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    // A path such as "/" or ".." has no usable last part, so the whole folder is shown instead.
    if (last.empty() || last == "." || last == "..") return base::to_valid_utf8(folder);
    return base::to_valid_utf8(last);
}

// Erasing first moves a known folder to the front without a duplicate. The folder must not view a
// string inside recent, which the erase could overwrite.
void remember_library(std::vector<std::string>& recent, std::string_view folder) {
    std::erase(recent, folder);
    recent.insert(recent.begin(), std::string(folder));
    if (recent.size() > RECENT_LIBRARIES) recent.resize(RECENT_LIBRARIES);
}

std::filesystem::path free_name(const std::filesystem::path& parent) {
    for (int n = 1; n <= 999; ++n) {
        auto candidate = parent / (n == 1 ? std::string(DEFAULT_LIBRARY_NAME) : fmt::format("{} {}", DEFAULT_LIBRARY_NAME, n));
        std::error_code ec;
        // Links are not followed, so a dangling link still counts as a taken name.
        const auto status = std::filesystem::symlink_status(candidate, ec);
        if (ec || status.type() == std::filesystem::file_type::not_found) return candidate;
    }
    // With all 999 names taken, the plain name is returned although it exists.
    return parent / DEFAULT_LIBRARY_NAME;
}

}  // namespace zorva::ui::panels::settings
