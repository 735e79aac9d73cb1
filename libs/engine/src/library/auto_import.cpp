// Listing the automatic import's folder.

#include "zorva/engine/library/auto_import.h"

#include <system_error>

#include <fmt/format.h>

#include "zorva/base/unicode.h"

namespace zorva::engine::library {

namespace fs = std::filesystem;

std::expected<std::vector<std::pair<std::string, std::uint64_t>>, std::string> list_auto_import_folder(
    const fs::path& folder) {
    const auto refused = [&](const std::error_code& ec) {
        return std::unexpected(fmt::format("{}: {}", base::to_valid_utf8(folder.native()), ec.message()));
    };
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return refused(ec);
    std::vector<std::pair<std::string, std::uint64_t>> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (name.empty() || name.front() == '.') continue;
        std::error_code entry_ec;
        // The entry itself, never what a link points at.
        if (!fs::is_regular_file(it->symlink_status(entry_ec)) || entry_ec) continue;
        const auto size = it->file_size(entry_ec);
        if (entry_ec) continue;  // gone or unreadable since it was listed
        out.emplace_back(base::to_valid_utf8(it->path().native()), size);
    }
    // A failed step ends the walk as if the folder ended there.
    if (ec) return refused(ec);
    return out;
}

std::optional<fs::path> watched_folder(const import::ImportDefaults& defaults) {
    if (!defaults.auto_folder || base::trim_white(*defaults.auto_folder).empty()) return std::nullopt;
    return fs::path(*defaults.auto_folder);
}

}  // namespace zorva::engine::library
