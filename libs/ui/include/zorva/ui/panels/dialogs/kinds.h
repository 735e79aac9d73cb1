#pragma once
// What the dialog host knows of each of the 47 dialog kinds: title, window id, default
// width, buttons (labels, OK style and enabling) and what a failed confirmation does.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"

namespace zorva::engine {
class Session;
}
namespace zorva::ui::state {
struct Dialog;
}

namespace zorva::ui::panels::dialogs {

// The buttons under a body. Labels are English (the Import label is already in the UI
// language); the host translates them as it draws.
struct ButtonRow {
    bool action = true;           // false: one "Close" and no confirm action
    std::string cancel = "Cancel";
    std::string ok = "OK";        // empty: no OK button
    bool primary = true;          // the OK's look: accent, else plain
    bool enabled = true;
    std::string why_disabled;     // the disabled OK's hover text, already in the UI language
    friend bool operator==(const ButtonRow&, const ButtonRow&) = default;
};

ButtonRow button_row(const DialogScope& scope, const state::Dialog& dialog);

// The title in English; the SAM 3 model's follows the model's state.
std::string shown_title(const ViewScope& scope, const state::Dialog& dialog);
// "zorva-print-dialog", "zorva-import-dialog", "zorva-settings-dialog" or "zorva-dialog".
std::string_view window_id(const state::Dialog& dialog);
// Points; 380 for most kinds.
float default_width(const state::Dialog& dialog);

// What the host does with a confirmation's error.
enum class OnError : std::uint8_t {
    Toast,  // shown as the error toast; the dialog stays open with its input
    Store,  // kept in the dialog, which shows it
    Close,  // shown as the error toast, and the dialog closes
};
OnError on_error(const state::Dialog& dialog);

// "{verb} {n} Photo{s}" in `language`: the Import dialog's OK.
std::string import_label(i18n::Locale language, bool move, std::size_t n);

// The SAM 3 model as the dialog sees it in this frame.
struct SamState {
    bool installed = false;
    bool downloading = false;
    bool by_hand = false;  // not installed, no download, and nowhere to download from
    std::optional<std::string> download_error;
    std::uint64_t done = 0, total = 0;  // bytes; the total is 0 until the download knows it
    std::string status;                 // what the running download is fetching
    std::optional<std::filesystem::path> folder;
};
SamState sam_state(const engine::Session& session);

}  // namespace zorva::ui::panels::dialogs
