#pragma once
// Opening and settling the modal dialogs of the UI state: the one-field prompt, the yes/no
// confirmation, and what the dialog host does with the two slots at the end of a frame.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/json/boxed.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::dialogs {

// Draws the open dialog over the UI, runs what its buttons ask, and settles the two slots.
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

// The end of a frame: `closed` tells whether the open dialog closed in it. A queued dialog
// becomes the open one; a queued Confirm takes the dialog it interrupted (when that did not
// close) as its follow-up, so that it opens again with its form state. Otherwise a closing
// Confirm hands over its follow-up.
void settle(state::UiState& ui, bool closed);

// Inside the dialog host's window, above its Close button: what a dialog without buttons of
// its own shows (System Info's rows; the other kinds their title alone so far).
void body(const state::Dialog& dialog);

// Opens the segmentation model's folder in the file manager: {"path"} or why not.
std::expected<nlohmann::json, std::string> show_model_folder(ZorvaApp& app);

}  // namespace zorva::ui::panels::dialogs
