#pragma once
// The handlers and enabled tests of the UI command rows, by family, and the small parameter
// readers they share.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"
#include "zorva/ui/docking/docking.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/right/tools_scope.h"
#include "zorva/ui/panels/settings/settings_scope.h"
#include "zorva/ui/tasks/task_scope.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/pick/pick.h"

namespace zorva::ui::menus {

// The command rows' handlers, named after their ids (see `commands::UiCommand`). Each answers
// none for what it leaves to the engine.
namespace arm {

using ViewArm = Outcome(const ViewScope& scope, std::string_view id, const nlohmann::json& params);
using TaskArm = Outcome(const TaskScope& scope, std::string_view id, const nlohmann::json& params);
using ToolsArm = Outcome(const panels::ToolsScope& scope, std::string_view id, const nlohmann::json& params);
using DialogArm = Outcome(const panels::dialogs::DialogScope& scope, std::string_view id, const nlohmann::json& params);
using DockArm = Outcome(const docking::DockScope& scope, std::string_view id, const nlohmann::json& params);
using LibraryArm = Outcome(const panels::settings::LibraryScope& scope, std::string_view id, const nlohmann::json& params);
using AppArm = Outcome(ZorvaApp& app, std::string_view id, const nlohmann::json& params);

// The dock layout, the language, the held photo action and its cancel (dispatch.cpp).
ViewArm language_switch;
TaskArm model_setup_cancel, denoise_download_cancel, denoise_toggle;
DockArm ui_dock, ui_dock_reset;
// A crop aspect toggled on an untouched crop leaves it free (run.cpp).
AppArm crop_aspect;
// The views, layouts, full screen, lights out, filters and panels of the "view." family, and
// the playing slideshow's steps (view.cpp).
ViewArm view_photo_grid, view_square_grid, view_grid_toggle, view_detail, view_people, view_person, view_reference,
    view_back, view_focus_search, view_slideshow_options, view_second_window, view_full_screen_preview, view_lights_out,
    view_filter_stars, view_filter_bar, view_filmstrip, view_left_panel, view_auto_advance, view_solo_sections,
    view_compare, compare_set, compare_swap, compare_make_select, view_survey;
TaskArm view_slideshow, slideshow_control;
AppArm view_enter_full_screen;
// Zoom, navigation and the grid's thumbnail size (view_zoom.cpp).
ViewArm view_zoom_fit, view_zoom100, view_zoom_in, view_zoom_out, view_zoom_toggle, view_click_zoom, view_navigate,
    view_zoom_to_focus, view_focus_point, view_thumb_size_up, view_thumb_size_down, view_navigator;
// Before/after modes, overlays and visualisations (view_overlays.cpp).
ViewArm view_before_after, view_before_after_split, view_before_after_top_bottom, view_before_after_split_top_bottom,
    view_show_original, view_clipping, view_visualize_hdr, view_histogram, view_mask_overlay, view_mask_overlay_all,
    view_mask_overlay_mode, view_mask_overlay_color, view_mask_pins, view_tool_overlay, view_visualize_spots,
    view_crop_overlay, view_crop_overlay_orientation, view_face_boxes, view_info_overlay, view_grid_info,
    view_photo_counts;
// Soft proofing and the layout image (view_proof.cpp).
ViewArm view_soft_proof, view_layout_image_opacity, view_layout_image_matte;
TaskArm view_choose_layout_image;
AppArm view_layout_image;
// The sidebar's sections, the appearance and the theme (view_sidebar.cpp).
ViewArm view_sidebar_section, view_sidebar_move_section, view_sidebar_reset, view_appearance, view_theme;
// The right-hand panels and the develop sections, whose family takes every "section." id
// (panels.cpp).
ViewArm panel_toggle, panel_profiles, panel_presets, panel_close, section_family;
// The on-canvas tools and the brush steps; the family takes the other "tool." ids (tools.cpp).
ViewArm tool_done, tool_keyword_painter, brush_larger, brush_smaller, brush_feather_more, brush_feather_less;
ToolsArm tool_family;
// The sidebar's Local places (local.cpp).
ViewArm local_add_root, local_hide, local_restore_hidden;
// The dialogs opened with their starting state (dialogs.cpp).
ViewArm dialog_new_album, dialog_new_folder, dialog_smart_album, dialog_new_smart_album, dialog_auto_stack,
    dialog_rename, dialog_label_names, dialog_capture_time, dialog_all_metadata, dialog_create_preset,
    dialog_copy_settings, dialog_sync_settings, dialog_paste_settings, dialog_export, dialog_print,
    dialog_contact_sheet, dialog_slideshow_export, dialog_cull, dialog_save_metadata_preset, dialog_delete_preset,
    dialog_delete_permanently, dialog_save_mask_effect;
TaskArm dialog_face_model;
DialogArm dialog_merge_hdr, dialog_merge_panorama, dialog_merge_hdr_panorama;
TaskArm dialog_manage_mask_effects;
// Printing and the contact sheet into a PDF, asking for its path (print.cpp).
TaskArm app_print, app_contact_sheet;
// System Info and What's New (system_info.cpp).
ViewArm app_whats_new;
AppArm app_system_info;
// Settings, libraries, quitting, About, shortcuts, revealing files, the help links and the
// Lightroom catalog import (app.cpp).
ViewArm app_settings, app_quit, app_about, app_shortcuts, app_reset_shortcuts, app_recent_libraries,
    app_clear_recent_libraries, app_set_shortcut, app_show_in_finder, app_open_log_folder, app_open_sam_model_folder,
    help_site;
TaskArm app_slideshow_export;
LibraryArm app_new_library, app_open_library;
AppArm lightroom_catalog, app_display_profile;
// Adding photos, a folder or a card, the Lightroom catalog, browsing a folder, backing up and
// restoring, and finding missing files (file.cpp).
ViewArm file_backup_library;
TaskArm file_add_from_device, file_restore_library, library_browse, file_add_photos, file_import_lightroom;
AppArm file_add_folder, file_find_missing;
// Relinking and the reference photo, geotagging from a track log, the merges repeated, and the
// selection narrowed to the active photo (photo.cpp).
ViewArm photo_set_reference, library_select_only_active;
TaskArm photo_locate, photo_tag_from_tracklog, merge_hdr_last, merge_panorama_last, merge_hdr_panorama_last,
    merge_hdr_batch;
// Exporting at once, with the given or the previous export's settings (export.cpp).
AppArm app_export, app_export_previous;
// Photos handed to another editor (editors.cpp).
ViewArm photo_edit_in_ostrel, photo_edit_in_external, photo_open_original_in_external;
// Presets, keyword lists, point curves and effect presets in and out of files (exchange.cpp).
TaskArm file_import_presets, file_export_presets, file_import_keywords, file_export_keywords, file_import_curve_presets,
    file_export_curve_presets, file_export_mask_effects;

}  // namespace arm

// The rows' enabled tests (enabled.cpp).
namespace when {

using ViewTest = engine::cmd::Enabled(const ViewScope& scope);
using TaskTest = engine::cmd::Enabled(const TaskScope& scope);
using AppTest = engine::cmd::Enabled(ZorvaApp& app);

// A photo is active.
ViewTest photo_active;
// A photo is active and the export task slot is empty.
TaskTest print_ready;
// The photo grid, the square grid or the people view.
ViewTest grid_view;
ViewTest no_slideshow_export;
ViewTest comparing;
// The catalog holds more than one photo.
ViewTest several_photos;
ViewTest slideshow_playing;
ViewTest photo_or_full_screen;
// The folder chooser is there and a library switch is allowed.
TaskTest library_switchable;
TaskTest folder_addable;
ViewTest active_file_revealable;
ViewTest log_folder_revealable;
ViewTest previous_export;
// A develop preset is not built in.
ViewTest user_presets;
ViewTest backup_service;
ViewTest restore_service;
// A photo is active and more than one is selected.
ViewTest syncable;
ViewTest pasteable;
ViewTest editor_available;
ViewTest original_openable;
ViewTest sam_folder_openable;
ViewTest tracklog_choosable;
ViewTest mask_selected;
ViewTest mask_effects_exist;
ViewTest curve_presets_exist;
ViewTest deleted_selected;
ViewTest recent_libraries;
// Two photos or more to merge and no batch merge running.
TaskTest mergeable;

}  // namespace when

// The command table's handlers are given the application: each arm and test is handed, built
// from it, the scope it takes.
template <auto arm>
auto from_app(ZorvaApp& app, std::string_view id, const nlohmann::json& params) -> decltype(arm(app, id, params)) {
    return arm(app, id, params);
}
template <auto test>
auto from_app(ZorvaApp& app) -> decltype(test(app)) {
    return test(app);
}

// `params[key]`, or null when `params` is not an object or lacks it.
const nlohmann::json& member(const nlohmann::json& params, std::string_view key);
// A JSON boolean counts; anything else toggles `current`.
bool flag_or_toggle(const nlohmann::json& value, bool current);
// The tools panel's body is on screen (always, while no workspace is stored).
bool tools_on_screen(const ViewScope& scope);
// A 32-bit float as its shortest text reads (0.048, not 0.04800000041723251).
nlohmann::json number(float value);
// `params[key]` when it is a text.
std::optional<std::string> text_param(const nlohmann::json& params, std::string_view key);
// `params[key]` when it is a whole number of at least 0.
std::optional<std::uint64_t> unsigned_param(const nlohmann::json& params, std::string_view key);
// The 36 photo extensions the pickers offer.
std::vector<std::string> photo_extensions();
// Asks for paths for the command `id`, the answer going under `key`: the paths when a chooser
// answered at once, else none (asked: the answer runs the command again; or nothing to ask).
std::optional<PathList> ask_paths(const TaskScope& scope, std::string_view id, const nlohmann::json& params,
                                  std::string_view key, PickRequest request, const pick::Fallback& fallback);
// What a command does when nothing could ask (no chooser, or the immediate one gave nothing).
enum class NoChooser : std::uint8_t { answer_null, refuse };
// The paths given under `key` (the texts of its list for the several-files kind, else its
// text), else those asked for for the command `id`: none while the question waits, or when
// nothing could ask and `no_chooser` answers null; "no file dialog on this platform" when it
// refuses. A one-path kind's answer is its first path.
using GivenOrAsked = std::expected<std::optional<PathList>, std::string>;
GivenOrAsked paths_or_ask(const TaskScope& scope, std::string_view id, const nlohmann::json& params,
                          std::string_view key, PickRequest request, const pick::Fallback& fallback,
                          NoChooser no_chooser = NoChooser::answer_null);
// The first of those paths; none for no path.
std::optional<std::string> path_or_ask(const TaskScope& scope, std::string_view id, const nlohmann::json& params,
                                       std::string_view key, PickRequest request, const pick::Fallback& fallback);
// Runs a command through the typed runner; its value or its error.
Outcome run_through(const ViewScope& scope, std::string_view id, nlohmann::json params);
// The handled outcome of a value or an error (plain text: the UI's own refusal).
Outcome answer(nlohmann::json value);
Outcome refuse(CommandError error);
// A confirmation's or a failure's toast, shown for the short time.
void toast(const ViewScope& scope, std::string text);

}  // namespace zorva::ui::menus
