#pragma once
// Importing from the UI.

#include <cstdint>
#include <expected>
#include <memory>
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

// One file the import dialog lists, ticked when it is to be imported.
struct Candidate {
    std::string path;
    bool ticked = true;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

// The import dialog's state while it is open. The dialog host copies it twice a frame, so
// the candidate list is shared between copies until one of them changes it.
struct ImportDialog {
    enum class Handling : std::uint8_t { Add, Copy, Move };
    Handling handling = Handling::Add;

    const std::vector<Candidate>& candidates() const;
    // The list of this copy alone, copied first when another copy shares it.
    std::vector<Candidate>& edit_candidates();
    void set_candidates(std::vector<Candidate> list);
    // The paths of the candidates ticked for import, in list order.
    std::vector<std::string> selected_paths() const;
    std::size_t selected_count() const;

    friend bool operator==(const ImportDialog& a, const ImportDialog& b);

private:
    std::shared_ptr<std::vector<Candidate>> candidates_;
    // The ticked count of the list as it stands; none once an edit may have changed it.
    mutable std::optional<std::size_t> ticked_;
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

// The import dialog's OK: starts importing its ticked candidates; why it cannot (always, until
// importing is built: `NOT_AVAILABLE`).
std::expected<nlohmann::json, std::string> start(ZorvaApp& app, const ImportDialog& dialog);

// Starts an import scan of the paths; nothing, or why it cannot start ("{file name or
// N files} not imported: {reason}"), for the caller to show.
std::expected<void, std::string> start_paths(ZorvaApp& app, const std::vector<std::string>& paths);

}  // namespace zorva::ui::import
