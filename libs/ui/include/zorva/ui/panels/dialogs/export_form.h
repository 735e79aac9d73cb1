#pragma once
// The Export dialog's form: the photo count, the format and the options that depend on it,
// the size block, the watermark rows, naming, destination and saving a preset.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"

namespace zorva::engine::export_ {
struct Resize;
}
namespace zorva::ui::state::dialogs {
struct Export;
}

namespace zorva::ui::panels::dialogs {

// One frame of the form; every edit goes straight into `d`.
void export_body(const DialogScope& scope, kit::Ui& ui, state::dialogs::Export& d);

// "Full size", the resize mode and value, "Don't enlarge" and the resolution.
void export_size(kit::Ui& ui, bool& full_size, engine::export_::Resize& size, std::uint16_t& ppi);

// The header line: "1 photo", "5 photos" (0 reads as 1) in the UI language.
std::string photo_count_text(std::size_t selected);

// The resize value after the mode changed from `from` to `to` (its height may follow).
void change_resize_mode(engine::export_::Resize& size, std::uint8_t from, std::uint8_t to);

// Applies the preset `name` to the form (the folder and preset-name texts stay); false
// when it cannot be resolved, leaving the form as it was.
bool apply_export_preset(const ViewScope& scope, state::dialogs::Export& d, const std::string& name);

// The rows after the compression rows: naming, destination, conflicts, Photos, Save preset.
void export_destination_rows(const DialogScope& scope, kit::Ui& ui, state::dialogs::Export& d);
// The Preset row at the top.
void export_preset_row(const ViewScope& scope, kit::Ui& ui, state::dialogs::Export& d);
// The "Choose…" button `key` of a row, which asks the platform's picker of `kind` and gives
// the first path to `apply` while the Export dialog is still open; none without a picker.
using ExportPick = void (*)(state::dialogs::Export& open, const std::string& path);
std::function<void(kit::Ui&)> export_chooser(const DialogScope& scope, std::string_view key, bool folder, ExportPick apply);
// "Saved export preset “{name}”" in the UI language.
std::string saved_preset_toast(std::string_view name);
// "Save" of the Save preset row.
void save_export_preset(const ViewScope& scope, state::dialogs::Export& d);

}  // namespace zorva::ui::panels::dialogs
