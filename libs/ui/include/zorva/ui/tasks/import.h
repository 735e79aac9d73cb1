#pragma once
// Importing from the UI.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"

#include "zorva/json/boxed.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::import {

// The import dialog's state while it is open.
struct ImportDialog {
    friend bool operator==(const ImportDialog&, const ImportDialog&) = default;
};

// A running import of some paths with its options (the JSON object "library.autoImportScan"
// and the import dialog hand over). Nothing runs it yet: it is held in the application's slot.
struct ImportTask {
    std::vector<std::string> paths;
    zorva::json::Boxed options;
    bool interactive = true;  // false: the automatic import, which asks nothing
    friend bool operator==(const ImportTask&, const ImportTask&) = default;
};

// The scan of import sources in progress: what it scans, the album the import that follows
// goes into, and whether the sources lie on a camera or card. Nothing scans yet: the record
// only holds the slot, so a second scan is refused.
struct ScanTask {
    std::vector<std::string> paths;
    std::optional<std::uint64_t> album;
    bool from_card = false;
    // {"done", "total"}: the files probed of those found, none yet.
    nlohmann::json status() const;
    friend bool operator==(const ScanTask&, const ScanTask&) = default;
};

// Why nothing is imported yet.
inline constexpr std::string_view NOT_AVAILABLE = "Importing photos isn't available yet";

// Starts a scan of the paths into the application's scan slot; "a scan is already running".
// Until importing is built it never starts: it shows `NOT_AVAILABLE` as the error toast and
// answers it (unsupported), and leaves the slot empty.
std::expected<nlohmann::json, base::ErrorCause> scan(ZorvaApp& app, std::vector<std::string> paths);

// Lists a folder for the Local places without importing it; why it cannot (unsupported until
// reading folders is built).
std::expected<nlohmann::json, base::ErrorCause> browse(ZorvaApp& app, const std::string& path,
                                                       std::optional<bool> subfolders);

// Starts an import scan of the paths; nothing, or why it cannot start ("{file name or
// N files} not imported: {reason}"), for the caller to show.
std::expected<void, std::string> start_paths(ZorvaApp& app, const std::vector<std::string>& paths);

}  // namespace zorva::ui::import
