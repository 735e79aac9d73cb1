#pragma once
// Opening and settling the modal dialogs of the UI state: the one-field prompt, the yes/no
// confirmation, and what the dialog host does with the two slots at the end of a frame.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/json/boxed.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::kit {
class Ui;
}
namespace zorva::ui::theme {
struct Tokens;
}
namespace zorva::ui::state::dialogs {
struct Export;
}

namespace zorva::ui::panels::dialogs {

// Draws the open dialog over the dimmed window, runs what its buttons, Escape and Return
// ask, and settles the two slots at the end of the frame.
void show(ZorvaApp& app);

// Opens a Prompt (the dialog open before is dropped).
void prompt(state::UiState& ui, std::string title, std::string label, std::string text, std::string command,
            zorva::json::Boxed params, std::string param);

// A Confirm without follow-up: opened when no dialog is open, else queued (replacing one queued
// before). Title, detail and button text are translated here.
void confirm(state::UiState& ui, std::string_view title, std::string message, std::string_view detail,
             std::string_view button, std::string command, zorva::json::Boxed params);

// Performs what confirming `dialog` does (most kinds run one command with the form's values)
// and gives its result or error text; the action may open another dialog.
std::expected<nlohmann::json, std::string> confirm_dialog(ZorvaApp& app, const state::Dialog& dialog);

// Confirms the open dialog: its action runs, a failed one leaving the forms the user can mend
// open; then a closing Confirm's follow-up opens, unless the action opened a dialog.
std::expected<nlohmann::json, std::string> confirm_open(ZorvaApp& app);
// Cancels the open dialog: nothing runs, a Confirm's follow-up opens in its place.
void cancel_open(state::UiState& ui);

// The follow-up of a closing Confirm, if it carries one.
std::optional<state::Dialog> dialog_after(const state::Dialog& closing);

// The end of a host frame: `working` is the copy the body edited, `snapshot` the open dialog
// as the frame began. A queued dialog becomes the open one, a queued Confirm taking the
// working copy as its follow-up unless the dialog closed. Otherwise an open dialog that
// something else changed or replaced during the frame stays; else the slot takes the working
// copy, or on `close` what follows it (`dialog_after`).
void commit(state::UiState& ui, state::Dialog working, const state::Dialog& snapshot, bool close);
// The same outside a frame: the open dialog is its own working copy.
void settle(state::UiState& ui, bool closed);

// The body of the open kind inside the host's window, editing `working`; true when it asks
// for the dialog to be confirmed (Return in its field).
bool body(ZorvaApp& app, kit::Ui& ui, const theme::Tokens& tokens, state::Dialog& working);

// The one-line field of name dialogs, as wide as the region, registered as `id`, holding the
// keyboard focus; true in the frame Return submitted it.
bool dialog_field(kit::Ui& ui, std::string_view id, std::string& text, std::string_view hint);

// A time gap: "59 s", "1 min 30 s", "1 h 30 min", or the translated "1 day" from a day on.
std::string fmt_gap(double seconds);

// "album.createSmart" with `params`; on success the new album's id is remembered as the
// album just created (none when the answer has none). The error's text on failure.
std::expected<nlohmann::json, std::string> created_in(const ViewScope& scope, nlohmann::json params);
// The export parameters of the Export dialog's options, size rule and file-size limit.
nlohmann::json export_dialog_params(const state::dialogs::Export& dialog);
// The same remembering of an album-creating command's answer.
void remember_created(const ViewScope& scope, const nlohmann::json& answer);

// Opens the segmentation model's folder in the file manager: {"path"} or why not.
std::expected<nlohmann::json, std::string> show_model_folder(const ViewScope& scope);

}  // namespace zorva::ui::panels::dialogs
