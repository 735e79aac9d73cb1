#include "zorva/engine/import/import.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "zorva/base/unicode.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/engine/import/devices.h"

namespace zorva::engine::import {

namespace {

constexpr std::size_t LONGEST_EXTENSION = std::ranges::max(PHOTO_EXTENSIONS, {}, &std::string_view::size).size();

}  // namespace

bool is_supported(const std::filesystem::path& path) { return is_supported_path(path.native()); }

bool is_supported_path(std::string_view path) {
    // The extension as the path's own: of the last component, none for "." and ".." or a
    // name whose only dot leads it.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    if (name.size() <= 2 && !name.empty() && name.front() == '.') return false;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    // Every photo extension is short ASCII, so a longer one or one with any other byte is
    // none of them; the rest is lower-cased in place. A walk asks this of every file.
    if (extension.empty() || extension.size() > LONGEST_EXTENSION) return false;
    std::array<char, LONGEST_EXTENSION> lower{};
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const auto c = static_cast<unsigned char>(extension[i]);
        if (c >= 0x80) return false;
        lower[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    }
    const std::string_view text(lower.data(), extension.size());
    return std::find(PHOTO_EXTENSIONS.begin(), PHOTO_EXTENSIONS.end(), text) != PHOTO_EXTENSIONS.end();
}

std::string system_clock() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return catalog::dates::civil(seconds < 0 ? 0 : seconds);
}

LaunchPath launch_path(std::string_view text, const std::optional<std::filesystem::path>& working,
                       const std::optional<std::filesystem::path>& home) {
    return launch_path(text, working, home, devices::is_whole_drive);
}

LaunchPath launch_path(std::string_view text, const std::optional<std::filesystem::path>& working,
                       const std::optional<std::filesystem::path>& home,
                       bool (*is_whole_drive)(const std::filesystem::path&)) {
    namespace fs = std::filesystem;
    if (text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos) return std::monostate{};
    fs::path path{std::string(text)};
    if (path.is_relative()) {
        if (!working) return LaunchRefusal{std::string(text), "a relative path, and the working folder is unknown"};
        path = *working / path;
    }
    // "." goes, ".." takes the part before it, and no separator is left at the end.
    path = path.lexically_normal();
    if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    const auto shown = base::to_valid_utf8(path.native());
    if (home && !home->empty() &&
        catalog::query::folder_key(shown) == catalog::query::folder_key(base::to_valid_utf8(home->native())))
        return LaunchRefusal{shown, "the whole home folder"};
    if (is_whole_drive(path)) {
        if (auto dcim = devices::dcim_in(path)) return dcim->native();
        return LaunchRefusal{shown, "a whole drive"};
    }
    return path.native();  // the system's own bytes, for opening
}

}  // namespace zorva::engine::import
