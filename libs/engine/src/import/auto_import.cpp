// Listing the automatic import's folder, and the failures an import reports back to its scan.

#include "zorva/engine/import/auto_import.h"

#include <chrono>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/library/state.h"

namespace zorva::engine::library {

namespace fs = std::filesystem;

// Lists the folder's own regular files, not those of subfolders, and leaves out names that start
// with a dot.
std::expected<std::vector<WatchedFile>, base::ErrorCause> list_auto_import_folder(const fs::path& folder) {
    const auto refused = [&](const std::error_code& ec) {
        const std::string shown = base::to_valid_utf8(folder.native());
        return std::unexpected(base::ErrorCause::of_errno(ec.value(), fmt::format("{}: {}", shown, ec.message())));
    };
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return refused(ec);
    std::vector<WatchedFile> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (name.empty() || name.front() == '.') continue;
        // Kept apart from the walk's `ec`, so that one file vanishing during the listing skips
        // that file and does not fail the folder.
        std::error_code entry_ec;
        // The entry itself, never what a link points at.
        if (!fs::is_regular_file(it->symlink_status(entry_ec)) || entry_ec) continue;
        const auto size = it->file_size(entry_ec);
        if (entry_ec) continue;  // gone or unreadable since it was listed
        const auto modified = it->last_write_time(entry_ec);
        if (entry_ec) continue;
        // The file clock's epoch need not be 1970, so the time is converted before it is counted
        // in nanoseconds.
        const auto since_1970 = std::chrono::file_clock::to_sys(modified).time_since_epoch();
        out.push_back({base::to_valid_utf8(it->path().native()), size,
                       std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count()});
    }
    // A failed step ends the walk as if the folder ended there.
    if (ec) return refused(ec);
    return out;
}

std::optional<fs::path> watched_folder(const import::ImportDefaults& defaults) {
    // Trimming serves this test only: a blank setting counts as none, while another is used
    // exactly as written.
    if (!defaults.auto_folder || base::trim_white(*defaults.auto_folder).empty()) return std::nullopt;
    return fs::path(*defaults.auto_folder);
}

void auto_import_failed(AutoImportScan& scan, const nlohmann::json& failed) {
    if (!failed.is_array() || scan.files.empty()) return;
    for (const auto& entry : failed) {
        // Each entry is an array that starts with the path; one of another shape is passed over.
        if (!entry.is_array() || entry.empty() || !entry[0].is_string()) continue;
        const auto found = scan.files.find(entry[0].get_ref<const std::string&>());
        if (found == scan.files.end() || !found->second.handed) continue;
        AutoImportFile& file = found->second;
        if (file.failures < AUTO_IMPORT_TRIES) ++file.failures;
        // Below the limit the file stops counting as handed. The failure that reaches
        // AUTO_IMPORT_TRIES leaves `handed` set, and as the count stops there, it stays so here.
        file.handed = file.failures >= AUTO_IMPORT_TRIES;
    }
}

}  // namespace zorva::engine::library
