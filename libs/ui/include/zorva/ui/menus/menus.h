#pragma once
// The UI command dispatcher: the UI-level commands by id (the rest goes to the engine), their
// enabled test, the menu entries, and the parameter helpers the command arms share.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/app/command_error.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/left/sidebar.h"
#include "zorva/ui/state/enums.h"
#include "zorva/ui/state/settings.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::ui {
struct FramePerf;
struct TaskScope;
struct ViewScope;
class ZorvaApp;
}

namespace zorva::ui::menus {

// Its id, label and menu place view the command tables, which outlive every entry and every
// menu tree built from one: the menus are built every frame.
struct MenuEntry {
    std::string_view id;
    std::string_view label;                  // English
    std::span<const std::string_view> menu;  // the top-level title first, then a submenu's
    std::optional<std::string> shortcut;
    bool enabled = false;

    // {"id", "label", "menu", "shortcut" (null when none), "enabled"}.
    nlohmann::json to_json() const;
};

// What the dispatcher made of a command: none when it is not a UI command (the engine runs
// it), else its value or its error (plain text is an invalid request of the UI's own).
using Outcome = std::optional<std::expected<nlohmann::json, CommandError>>;

Outcome run_ui_command(ZorvaApp& app, std::string_view id, const nlohmann::json& params);

// Whether the UI command `id` can run now; ids it does not restrict are enabled.
bool ui_enabled(ZorvaApp& app, std::string_view id);

// The language commands and the UI commands with a menu place, then the engine's.
std::vector<MenuEntry> menu_entries(ZorvaApp& app);

// The language an "app.language.…" command names, compared exactly.
std::optional<i18n::Locale> language_from_command(std::string_view id);

// Shows the active photo's file in the file manager: {"path"} or why not.
std::expected<nlohmann::json, std::string> show_in_finder(const ViewScope& scope);
// Shows this run's log folder in the file manager: {"path"} or why not.
std::expected<nlohmann::json, std::string> open_log_folder(const ViewScope& scope);

// The answer of an import scan, unchanged; a scan it started imports into "album" when that
// is a whole number, else into no album.
std::expected<nlohmann::json, base::ErrorCause> import_into_album(
    const TaskScope& scope, const nlohmann::json& params, std::expected<nlohmann::json, base::ErrorCause> scanned);

// "Tagged {} photo{} from the tracklog" with the skipped counts that are not 0, in `language`.
std::string tracklog_text(i18n::Locale language, std::uint64_t tagged, std::uint64_t outside, std::uint64_t has_gps);
// Rendered copies of the photos ("photo.editExternal") opened in Ostrel or the other editor
// ("app" overrides it; the other parameters override the settings' file options): the
// engine's answer, whatever failed to open.
std::expected<nlohmann::json, std::string> edit_in(const ViewScope& scope, const nlohmann::json& params, bool ostrel);
// The photos' original files, at most 50, in the other editor:
// {"app", "failed", "opened": [{"id", "path"}], "skipped": [{"id", "reason"}]}.
std::expected<nlohmann::json, std::string> open_original_in(const ViewScope& scope, const nlohmann::json& params);

// System Info's rows (label, value), the frame figures from `perf`, "library.info" asked on the way.
std::vector<std::pair<std::string, std::string>> system_info_rows(const ViewScope& scope, const FramePerf& perf);
// Its "GPU" row: the adapter in use, else why there is none in `language`'s words.
std::string gpu_row(i18n::Locale language, const std::optional<std::string>& adapter,
                    const std::optional<std::string>& reason);
// Its "GPU rendering" row: the setting, and when it is on but the CPU renders, why (`reason`,
// the GPU row's).
std::string gpu_rendering_row(bool setting, bool ready, bool usable, const std::optional<std::string>& reason);

// "on": none when missing or null, else a boolean or the refusal naming its JSON text.
std::expected<std::optional<bool>, std::string> bool_param(std::string_view id, const nlohmann::json& params);
// "parent" when a whole number of at least 0.
std::optional<std::uint64_t> parent_param(const nlohmann::json& params);
// "section" as a sidebar section.
std::expected<sidebar::SidebarSection, std::string> sidebar_section_param(std::string_view id,
                                                                           const nlohmann::json& params);
// [r, g, b, ...] clamped and rounded, or "#rrggbb" / "rrggbb".
std::optional<std::array<std::uint8_t, 3>> parse_rgb(const nlohmann::json& value);

// The Delete key in an album view: a smart album only says how to delete; a plain one loses
// the selected photos ("album.removePhotos") with a toast saying how many. False outside an
// album, where the key deletes.
bool delete_in_album(const ViewScope& scope);
// "Removed 3 photos from Trip" in `language`'s words.
std::string removed_from_album_text(i18n::Locale language, std::uint64_t count, std::string_view album);
// With "askBeforeDelete" on, opens the delete-photos question for the selected photos (the
// active one when none is selected); false when nothing was asked.
bool confirm_delete(const ViewScope& scope);

// The selected photos (in selection order; the active photo alone does not count) that exist
// and are in Recently Deleted.
std::vector<catalog::model::PhotoId> deleted_selection(std::span<const catalog::model::PhotoId> selection,
                                                       const catalog::Catalog& catalog);
// Asks before removing the selected deleted photos for good ("photo.deletePermanently" on
// confirming); nothing when none of the selected photos is deleted.
void confirm_delete_permanently(const ViewScope& scope);
// "dialog.deletePreset": asks before deleting the named export or metadata preset or
// colour-label set (names match in any ASCII case) or the imported profile of that id;
// {"name": the stored name}, or why not.
std::expected<nlohmann::json, std::string> confirm_delete_preset(const ViewScope& scope, const nlohmann::json& params);

// The brush the commands step: the retouch brush on the Remove tab (with the selected spot
// following), else the mask brush. {"size", "feather"} afterwards.
nlohmann::json adjust_brush(const ViewScope& scope, float size_factor, float feather_step);

// {"mode", "darkTheme", "lightTheme"} of the settings.
nlohmann::json appearance_json(const state::AppSettings& settings);
// "view.appearance" and "view.theme": the appearance object, or the refusal.
std::expected<nlohmann::json, std::string> appearance_command(const ViewScope& scope, const nlohmann::json& params);
std::expected<nlohmann::json, std::string> theme_command(const ViewScope& scope, const nlohmann::json& params);

// "Tool Overlay: Auto" and the others, translated.
std::string tool_overlay_toast(state::ToolOverlay mode);

// Opens the right-hand panel, or closes it when it is the open one; "{label} On"/"Off".
void panel(const ViewScope& scope, state::RightPanel which, std::string_view label);
// The On and Off toast texts of a panel in the current language.
std::string panel_toggled_text(i18n::Locale language, std::string_view label, bool on);

}  // namespace zorva::ui::menus
