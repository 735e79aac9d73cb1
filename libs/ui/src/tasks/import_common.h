#pragma once
// What the import's sources share: the slots' tests of what runs, the open import dialog,
// the result toasts and the start of a detached worker thread.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::import {

struct ImportDialog;

// Result toasts of importing.
inline constexpr double RESULT_SECONDS = 1.4;
inline constexpr double WARNING_SECONDS = 8.0;
inline constexpr double DUPLICATES_SECONDS = 6.0;
// How soon a frame follows while a scan or an import runs.
inline constexpr double POLL_SECONDS = 0.1;

// A folder synchronisation of the Synchronize Folder dialog runs.
bool sync_running(const ZorvaApp& app);
// A Lightroom catalog import is unfinished.
bool lightroom_running(const ZorvaApp& app);

// The open dialog's import record, when the import dialog is open.
ImportDialog* open_import_dialog(ZorvaApp& app);

// The text in the UI's language shown for `seconds`.
void toast_translated(ZorvaApp& app, std::string_view english, double seconds);

// Starts a detached thread (named when a name is given) that quitting waits for; the
// system's reason when it cannot.
std::expected<void, std::string> start_detached(ZorvaApp& app, std::optional<std::string> name,
                                                std::move_only_function<void()> body);

}  // namespace zorva::ui::import
