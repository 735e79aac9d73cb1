// Listing the automatic import's folder.

#include "zorva/engine/library/auto_import.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "zorva/base/unicode.h"

namespace zorva::engine::library {

namespace fs = std::filesystem;

std::expected<std::vector<std::pair<std::string, std::uint64_t>>, std::string> list_auto_import_folder(
    const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", base::to_valid_utf8(folder.native()), ec.message()));
    std::vector<std::pair<std::string, std::uint64_t>> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec)) continue;
        const auto size = it->file_size(entry_ec);
        if (entry_ec) continue;  // gone or unreadable since it was listed
        out.emplace_back(base::to_valid_utf8(it->path().native()), size);
    }
    // A failed step ends the walk as if the folder ended there.
    if (ec) return std::unexpected(fmt::format("{}: {}", base::to_valid_utf8(folder.native()), ec.message()));
    std::ranges::sort(out);
    return out;
}

}  // namespace zorva::engine::library
