#pragma once
// Synchronizing a library folder with the disk: the scan that finds photos added to or missing
// from the folder and XMP sidecars changed by other apps, shown by the synchronize dialog.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::state::dialogs {
struct SyncFolder;
}

namespace zorva::ui::sync {

// The background scan's task and activity label.
inline constexpr std::string_view SCAN_TASK = "Looking for changes";

// Starts the scan of `path` (`whole_disk`: a disk or a folder holding disks) on a task thread
// and opens the dialog labelled `label`, which shows the scan's numbers once they arrive (the
// scan is then the session's last one); the engine's refusal as text when it cannot start.
std::optional<std::string> open(ZorvaApp& app, std::string_view path, std::string_view label, bool whole_disk);

// The dialog's OK: synchronises the folder with the choices made; why it cannot (always,
// until synchronising is built).
std::expected<nlohmann::json, std::string> confirm(ZorvaApp& app, const state::dialogs::SyncFolder& dialog);

}  // namespace zorva::ui::sync
