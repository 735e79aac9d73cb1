#pragma once
// The bodies of the photo dialogs (Rename Photos, Edit Capture Time, Edit Color Label Names,
// Auto-Stack, Assisted Culling and the four settings-group checklists), and what they
// compute for their lines.

#include "zorva/ui/panels/dialogs/dialog_scope.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui::kit {
class Ui;
}
namespace zorva::ui::state::dialogs {
struct RenamePhotos;
struct CaptureTime;
struct LabelNames;
struct AutoStack;
struct Culling;
struct CreatePreset;
struct CopySettings;
struct PasteSettings;
struct SyncSettings;
}  // namespace zorva::ui::state::dialogs

namespace zorva::ui::panels::dialogs {

bool rename_photos_body(const DialogScope& scope, kit::Ui& ui, state::dialogs::RenamePhotos& d);

// The seconds a capture-time change moves `current` by; none when it cannot be computed.
std::optional<std::int64_t> capture_offset(const state::dialogs::CaptureTime& d, std::string_view current);
// "name: old → new" for the photo, dates shown with a space for the T; the error line when
// the change cannot be computed.
std::string capture_preview_line(const state::dialogs::CaptureTime& d, std::string_view name, std::string_view current);
bool capture_time_body(const ViewScope& scope, kit::Ui& ui, state::dialogs::CaptureTime& d);

// The names of a saved label set as the engine lists it ({"name", "names"}), in label order.
std::vector<std::string> label_set_names_of(const nlohmann::json& set);
bool label_names_body(const ViewScope& scope, kit::Ui& ui, state::dialogs::LabelNames& d);

bool auto_stack_body(const ViewScope& scope, kit::Ui& ui, state::dialogs::AutoStack& d);
bool culling_body(const ViewScope& scope, kit::Ui& ui, state::dialogs::Culling& d);

bool create_preset_body(kit::Ui& ui, state::dialogs::CreatePreset& d);
bool copy_settings_body(kit::Ui& ui, state::dialogs::CopySettings& d);
bool paste_settings_body(const ViewScope& scope, kit::Ui& ui, state::dialogs::PasteSettings& d);
bool sync_settings_body(const ViewScope& scope, kit::Ui& ui, state::dialogs::SyncSettings& d);

}  // namespace zorva::ui::panels::dialogs
