#include "zorva/ui/app/ui_commands.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/follow_ups.h"
#include "menus/arms.h"

namespace zorva::ui::commands {

namespace arm = menus::arm;
namespace when = menus::when;

constexpr std::string_view EDIT[] = {"Edit"};
constexpr std::string_view EDIT_LANGUAGE[] = {"Edit", "Language"};
constexpr std::string_view FILE_MENU[] = {"File"};
constexpr std::string_view HELP[] = {"Help"};
constexpr std::string_view PHOTO[] = {"Photo"};
constexpr std::string_view PHOTO_EDIT_IN[] = {"Photo", "Edit In"};
constexpr std::string_view PHOTO_MERGE[] = {"Photo", "Photo Merge"};
constexpr std::string_view PHOTO_STACK[] = {"Photo", "Stack"};
constexpr std::string_view VIEW[] = {"View"};
constexpr std::string_view WINDOW[] = {"Window"};
constexpr std::string_view WINDOW_EDIT_SECTIONS[] = {"Window", "Edit Sections"};
constexpr std::string_view WINDOW_TOOLS[] = {"Window", "Tools"};

const std::array<UiCommand, 14> LANGUAGE_COMMANDS = {{
    {std::nullopt, "app.language.english", "English", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.simplifiedChinese", "简体中文", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.traditionalChinese", "繁體中文（台灣）", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.japanese", "日本語", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.portuguese", "Português (Brasil)", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.french", "Français", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.spanish", "Español", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.german", "Deutsch", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.russian", "Русский", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.ukrainian", "Українська", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.polish", "Polski", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.czech", "Čeština", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.italian", "Italiano", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
    {std::nullopt, "app.language.georgian", "ქართული", EDIT_LANGUAGE, "", nullptr, arm::language_switch},
}};

const std::array<UiCommand, 188> UI_COMMANDS = {{
    {std::nullopt, "ui.dock", "Arrange Panel", {}, "", nullptr, arm::ui_dock},
    {std::nullopt, "ui.dock.reset", "Reset Panel Layout", WINDOW, "", nullptr, arm::ui_dock_reset},
    {std::nullopt, "modelSetup.cancel", "Cancel Pending Photo Action", {}, "", nullptr, arm::model_setup_cancel},
    {std::nullopt, "view.photoGrid", "Photo Grid", VIEW, "", nullptr, arm::view_photo_grid},
    {std::nullopt, "view.squareGrid", "Square Grid", VIEW, "", nullptr, arm::view_square_grid},
    {"G", "view.gridToggle", "Grid", {}, "", nullptr, arm::view_grid_toggle},
    {"Cmd+Shift+D", "library.selectOnlyActive", "Select Only Active Photo", EDIT, "", when::photo_active, arm::library_select_only_active},
    {"Shift+G", "tool.guidedUpright", "Guided Upright", WINDOW_TOOLS, "", when::photo_active, arm::tool_family},
    {"D", "view.detail", "Detail", VIEW, "", nullptr, arm::view_detail},
    {"Shift+C", "view.compare", "Compare", VIEW, "", when::several_photos, arm::view_compare},
    {"N", "view.survey", "Survey", VIEW, "", nullptr, arm::view_survey},
    {std::nullopt, "view.people", "People", VIEW, "", nullptr, arm::view_people},
    {std::nullopt, "view.person", "Show Person", {}, "", nullptr, arm::view_person},
    {std::nullopt, "view.faceBoxes", "Face Boxes", VIEW, "", nullptr, arm::view_face_boxes},
    {"Alt+F", "view.focusPoint", "Show Focus Point", VIEW, "", nullptr, arm::view_focus_point},
    {std::nullopt, "view.zoomToFocus", "Zoom to Focus Point", VIEW, "", nullptr, arm::view_zoom_to_focus},
    {"Shift+R", "view.reference", "Reference View", VIEW, "", nullptr, arm::view_reference},
    {std::nullopt, "photo.setReference", "Set as Reference Photo", {}, "", nullptr, arm::photo_set_reference},
    {std::nullopt, "compare.swap", "Swap Compare Photos", VIEW, "", when::comparing, arm::compare_swap},
    {std::nullopt, "compare.set", "Show in Compare", {}, "", when::comparing, arm::compare_set},
    {std::nullopt, "compare.makeSelect", "Make Candidate the Select", VIEW, "", when::comparing, arm::compare_make_select},
    {std::nullopt, "view.autoAdvance", "Auto Advance", PHOTO, "", nullptr, arm::view_auto_advance},
    {"/", "view.filmstrip", "Filmstrip", VIEW, "", nullptr, arm::view_filmstrip},
    {"Cmd+Shift+L", "view.leftPanel", "My Photos Panel", VIEW, "", nullptr, arm::view_left_panel},
    {"Y", "view.beforeAfter", "Compare Before and After", VIEW, "", nullptr, arm::view_before_after},
    {"Shift+Y", "view.beforeAfterSplit", "Before/After Split", VIEW, "", nullptr, arm::view_before_after_split},
    {"Alt+Y", "view.beforeAfterTopBottom", "Before/After Top/Bottom", VIEW, "", nullptr, arm::view_before_after_top_bottom},
    {"Alt+Shift+Y", "view.beforeAfterSplitTopBottom", "Before/After Split Top/Bottom", VIEW, "", nullptr, arm::view_before_after_split_top_bottom},
    {"\\", "view.showOriginal", "Show Original", VIEW, "", nullptr, arm::view_show_original},
    {"Cmd+0", "view.zoomFit", "Zoom to Fit", VIEW, "", nullptr, arm::view_zoom_fit},
    {"Cmd+Alt+0", "view.zoom100", "Zoom 100%", VIEW, "", nullptr, arm::view_zoom100},
    {"Z", "view.zoomToggle", "Toggle Zoom", VIEW, "", nullptr, arm::view_zoom_toggle},
    {std::nullopt, "view.clickZoom", "Click Zoom Ratio", {}, "", nullptr, arm::view_click_zoom},
    {std::nullopt, "view.navigate", "Set Image Zoom and Pan", {}, "", nullptr, arm::view_navigate},
    {"Cmd+=", "view.zoomIn", "Zoom In", VIEW, "", nullptr, arm::view_zoom_in},
    {"Cmd+-", "view.zoomOut", "Zoom Out", VIEW, "", nullptr, arm::view_zoom_out},
    {"=", "view.thumbSizeUp", "Increase Grid Thumbnail Size", VIEW, "", when::grid_view, arm::view_thumb_size_up},
    {"-", "view.thumbSizeDown", "Decrease Grid Thumbnail Size", VIEW, "", when::grid_view, arm::view_thumb_size_down},
    {"J", "view.clipping", "Show Clipping", VIEW, "", nullptr, arm::view_clipping},
    {std::nullopt, "view.visualizeHdr", "Visualize HDR", VIEW, "", nullptr, arm::view_visualize_hdr},
    {"S", "view.softProof", "Soft Proofing", VIEW, "", nullptr, arm::view_soft_proof},
    {"Cmd+Shift+H", "view.histogram", "Histogram", VIEW, "", nullptr, arm::view_histogram},
    {"O", "view.maskOverlay", "Show Mask Overlay", VIEW, "", nullptr, arm::view_mask_overlay},
    {"Cmd+Shift+O", "view.maskOverlayAll", "Show All Mask Overlays", VIEW, "", nullptr, arm::view_mask_overlay_all},
    {std::nullopt, "view.maskOverlayMode", "Cycle Mask Overlay Mode", VIEW, "", nullptr, arm::view_mask_overlay_mode},
    {std::nullopt, "view.maskOverlayColor", "Cycle Mask Overlay Color", VIEW, "", nullptr, arm::view_mask_overlay_color},
    {std::nullopt, "view.maskPins", "Show Mask Pins", VIEW, "", nullptr, arm::view_mask_pins},
    {"Shift+H", "view.toolOverlay", "Cycle Tool Overlay", {}, "", nullptr, arm::view_tool_overlay},
    {"A", "view.visualizeSpots", "Visualize Spots", VIEW, "", nullptr, arm::view_visualize_spots},
    {"Shift+O", "view.cropOverlay", "Cycle Crop Overlay", VIEW, "", nullptr, arm::view_crop_overlay},
    {std::nullopt, "view.cropOverlayOrientation", "Cycle Crop Overlay Orientation", VIEW, "", nullptr, arm::view_crop_overlay_orientation},
    {"Escape", "view.back", "Back to Grid", {}, "", nullptr, arm::view_back},
    {"Enter", "tool.done", "Done", {}, "", when::photo_active, arm::tool_done},
    {"Shift+F", "view.filterBar", "Filter Bar", VIEW, "", nullptr, arm::view_filter_bar},
    {"Cmd+Alt+1", "view.filterStars1", "Show Rated 1 Star and Up", VIEW, "", nullptr, arm::view_filter_stars},
    {"Cmd+Alt+2", "view.filterStars2", "Show Rated 2 Stars and Up", VIEW, "", nullptr, arm::view_filter_stars},
    {"Cmd+Alt+3", "view.filterStars3", "Show Rated 3 Stars and Up", VIEW, "", nullptr, arm::view_filter_stars},
    {"Cmd+Alt+4", "view.filterStars4", "Show Rated 4 Stars and Up", VIEW, "", nullptr, arm::view_filter_stars},
    {"Cmd+Alt+5", "view.filterStars5", "Show Rated 5 Stars", VIEW, "", nullptr, arm::view_filter_stars},
    {std::nullopt, "local.addRoot", "Add Folder to Local", {}, "", nullptr, arm::local_add_root},
    {std::nullopt, "local.hide", "Remove from Local", {}, "", nullptr, arm::local_hide},
    {std::nullopt, "local.restoreHidden", "Show Hidden Local Locations", {}, "", nullptr, arm::local_restore_hidden},
    {"F", "view.fullScreenPreview", "Full Screen Preview", VIEW, "", when::photo_or_full_screen, arm::view_full_screen_preview},
    {"Shift+L", "view.lightsOut", "Lights Out", VIEW, "", nullptr, arm::view_lights_out},
    {"Cmd+Shift+F", "view.enterFullScreen", "Enter Full Screen", VIEW, "", nullptr, arm::view_enter_full_screen},
    {"Cmd+I", "view.infoOverlay", "Cycle Info Overlay", VIEW, "", when::photo_or_full_screen, arm::view_info_overlay},
    {std::nullopt, "view.chooseLayoutImage", "Choose Layout Image…", VIEW, "", nullptr, arm::view_choose_layout_image},
    {"Cmd+Alt+O", "view.layoutImage", "Show Layout Image", VIEW, "", nullptr, arm::view_layout_image},
    {std::nullopt, "view.layoutImageOpacity", "Layout Image Opacity", {}, "", nullptr, arm::view_layout_image_opacity},
    {std::nullopt, "view.layoutImageMatte", "Layout Image Matte", {}, "", nullptr, arm::view_layout_image_matte},
    {std::nullopt, "view.navigator", "Navigator", VIEW, "", when::photo_or_full_screen, arm::view_navigator},
    {"E", "panel.edit", "Edit", WINDOW, "", when::photo_active, arm::panel_toggle},
    {std::nullopt, "panel.profiles", "Profile Browser", WINDOW, "", when::photo_active, arm::panel_profiles},
    {"C", "panel.crop", "Crop & Rotate", WINDOW, "", when::photo_active, arm::panel_toggle},
    {"H", "panel.remove", "Remove", WINDOW, "", when::photo_active, arm::panel_toggle},
    {"M", "panel.masking", "Masking", WINDOW, "", when::photo_active, arm::panel_toggle},
    {std::nullopt, "panel.redeye", "Red Eye", WINDOW, "", when::photo_active, arm::panel_toggle},
    {"Shift+P", "panel.presets", "Presets", WINDOW, "", when::photo_active, arm::panel_presets},
    {"I", "panel.info", "Info", WINDOW, "", when::photo_active, arm::panel_toggle},
    {"K", "panel.keywords", "Keywords", WINDOW, "", when::photo_active, arm::panel_toggle},
    {"Shift+V", "panel.versions", "Versions", WINDOW, "", when::photo_active, arm::panel_toggle},
    {std::nullopt, "panel.activity", "History", WINDOW, "", when::photo_active, arm::panel_toggle},
    {std::nullopt, "panel.close", "Close Panel", {}, "", nullptr, arm::panel_close},
    {"Cmd+1", "section.light", "Light", WINDOW_EDIT_SECTIONS, "", when::photo_active, arm::section_family},
    {"Cmd+2", "section.color", "Color", WINDOW_EDIT_SECTIONS, "", when::photo_active, arm::section_family},
    {"Cmd+3", "section.effects", "Effects", WINDOW_EDIT_SECTIONS, "", when::photo_active, arm::section_family},
    {"Cmd+4", "section.detail", "Detail", WINDOW_EDIT_SECTIONS, "", when::photo_active, arm::section_family},
    {"Cmd+5", "section.optics", "Optics", WINDOW_EDIT_SECTIONS, "", when::photo_active, arm::section_family},
    {std::nullopt, "section.calibration", "Calibration", {}, "", when::photo_active, arm::section_family},
    {std::nullopt, "view.soloSections", "Solo Mode", WINDOW_EDIT_SECTIONS, "", nullptr, arm::view_solo_sections},
    {"B", "tool.brush", "Brush", WINDOW_TOOLS, "", when::photo_active, arm::tool_family},
    {"L", "tool.linear", "Linear Gradient", WINDOW_TOOLS, "", when::photo_active, arm::tool_family},
    {"R", "tool.radial", "Radial Gradient", WINDOW_TOOLS, "", when::photo_active, arm::tool_family},
    {"W", "tool.wbPicker", "White Balance Selector", WINDOW_TOOLS, "", when::photo_active, arm::tool_family},
    {std::nullopt, "tool.none", "No Tool", {}, "", when::photo_active, arm::tool_family},
    {"[", "brush.smaller", "Decrease Brush Size", WINDOW_TOOLS, "", nullptr, arm::brush_smaller},
    {"]", "brush.larger", "Increase Brush Size", WINDOW_TOOLS, "", nullptr, arm::brush_larger},
    {"Shift+[", "brush.featherLess", "Decrease Brush Feather", WINDOW_TOOLS, "", nullptr, arm::brush_feather_less},
    {"Shift+]", "brush.featherMore", "Increase Brush Feather", WINDOW_TOOLS, "", nullptr, arm::brush_feather_more},
    {"Cmd+N", "dialog.newAlbum", "New Album…", FILE_MENU, "", nullptr, arm::dialog_new_album},
    {"Cmd+Shift+N", "dialog.newFolder", "New Folder…", FILE_MENU, "", nullptr, arm::dialog_new_folder},
    {std::nullopt, "dialog.smartAlbum", "New Smart Album…", FILE_MENU, "", nullptr, arm::dialog_smart_album},
    {std::nullopt, "view.photoCounts", "Show Photo Counts", VIEW, "", nullptr, arm::view_photo_counts},
    {std::nullopt, "view.sidebarSection", "Show Sidebar Section", {}, "", nullptr, arm::view_sidebar_section},
    {std::nullopt, "view.sidebarMoveSection", "Move Sidebar Section", {}, "", nullptr, arm::view_sidebar_move_section},
    {std::nullopt, "view.sidebarReset", "Reset Sidebar Sections", {}, "", nullptr, arm::view_sidebar_reset},
    {"Cmd+Alt+Enter", "view.slideshow", "Slideshow", VIEW, "", nullptr, arm::view_slideshow},
    {std::nullopt, "view.slideshowOptions", "Slideshow Options…", VIEW, "", nullptr, arm::view_slideshow_options},
    {std::nullopt, "dialog.slideshowExport", "Export Slideshow…", VIEW, "", when::no_slideshow_export, arm::dialog_slideshow_export},
    {std::nullopt, "app.slideshowExport", "Export Slideshow", {}, "", when::no_slideshow_export, arm::app_slideshow_export},
    {std::nullopt, "slideshow.togglePause", "Pause / Resume Slideshow", {}, "", when::slideshow_playing, arm::slideshow_control},
    {std::nullopt, "slideshow.next", "Next Slide", {}, "", when::slideshow_playing, arm::slideshow_control},
    {std::nullopt, "slideshow.previous", "Previous Slide", {}, "", when::slideshow_playing, arm::slideshow_control},
    {std::nullopt, "slideshow.end", "End Slideshow", {}, "", when::slideshow_playing, arm::slideshow_control},
    {"Cmd+F11", "view.secondWindow", "Second Window", WINDOW, "", nullptr, arm::view_second_window},
    {std::nullopt, "tool.keywordPainter", "Keyword Painter", {}, "", when::photo_active, arm::tool_keyword_painter},
    {std::nullopt, "view.gridInfo", "Grid Info", {}, "", nullptr, arm::view_grid_info},
    {std::nullopt, "view.appearance", "Next Appearance Mode", {}, "", nullptr, arm::view_appearance},
    {std::nullopt, "view.theme", "Theme", {}, "", nullptr, arm::view_theme},
    {std::nullopt, "dialog.allMetadata", "All Metadata…", PHOTO, "", nullptr, arm::dialog_all_metadata},
    {std::nullopt, "dialog.faceModel", "Add Face Model…", {}, "", nullptr, arm::dialog_face_model},
    {"Cmd+Alt+N", "dialog.newSmartAlbum", "New Smart Album from Filter…", FILE_MENU, "", nullptr, arm::dialog_new_smart_album},
    {"Cmd+Shift+P", "dialog.createPreset", "Create Preset…", PHOTO, "", when::photo_active, arm::dialog_create_preset},
    {std::nullopt, "dialog.autoStack", "Auto-Stack by Capture Time…", PHOTO_STACK, "", nullptr, arm::dialog_auto_stack},
    {"Cmd+Shift+C", "dialog.copySettings", "Choose Edit Settings to Copy…", EDIT, "", when::photo_active, arm::dialog_copy_settings},
    {"Cmd+Alt+S", "dialog.syncSettings", "Sync Settings…", EDIT, "", when::syncable, arm::dialog_sync_settings},
    {"Cmd+Shift+V", "dialog.pasteSettings", "Paste Selected Settings…", EDIT, "", when::pasteable, arm::dialog_paste_settings},
    {"Cmd+F", "view.focusSearch", "Find…", EDIT, "", nullptr, arm::view_focus_search},
    {std::nullopt, "dialog.export", "Export…", FILE_MENU, "", when::photo_active, arm::dialog_export},
    {"Cmd+P", "dialog.print", "Print…", FILE_MENU, "", when::print_ready, arm::dialog_print},
    {std::nullopt, "app.print", "Print to PDF", {}, "", when::print_ready, arm::app_print},
    {std::nullopt, "dialog.contactSheet", "Contact Sheet PDF…", FILE_MENU, "", when::print_ready, arm::dialog_contact_sheet},
    {std::nullopt, "app.contactSheet", "Export Contact Sheet PDF", {}, "", when::print_ready, arm::app_contact_sheet},
    {"Cmd+Shift+E", "photo.editInOstrel", "Edit in Ostrel", PHOTO_EDIT_IN, "", when::editor_available, arm::photo_edit_in_ostrel},
    {"Cmd+Alt+E", "photo.editInExternal", "Edit in Other Editor", PHOTO_EDIT_IN, "", when::editor_available, arm::photo_edit_in_external},
    {std::nullopt, "photo.openOriginalInExternal", "Open Original in Other Editor (RAW, no copy)", PHOTO_EDIT_IN, "", when::original_openable, arm::photo_open_original_in_external},
    {"Ctrl+H", "dialog.mergeHdr", "HDR…", PHOTO_MERGE, "", when::mergeable, arm::dialog_merge_hdr},
    {"Ctrl+M", "dialog.mergePanorama", "Panorama…", PHOTO_MERGE, "", when::mergeable, arm::dialog_merge_panorama},
    {std::nullopt, "dialog.mergeHdrPanorama", "HDR Panorama…", PHOTO_MERGE, "", when::mergeable, arm::dialog_merge_hdr_panorama},
    {"Ctrl+Alt+H", "merge.hdrLast", "HDR with Last Settings", PHOTO_MERGE, "", when::mergeable, arm::merge_hdr_last},
    {"Ctrl+Shift+M", "merge.panoramaLast", "Panorama with Last Settings", PHOTO_MERGE, "", when::mergeable, arm::merge_panorama_last},
    {std::nullopt, "merge.hdrPanoramaLast", "HDR Panorama with Last Settings", PHOTO_MERGE, "", when::mergeable, arm::merge_hdr_panorama_last},
    {"Cmd+Shift+I", "file.addPhotos", "Import Photos…", FILE_MENU, "", nullptr, arm::file_add_photos},
    {std::nullopt, "file.addFolder", "Import from Folder…", FILE_MENU, "", when::folder_addable, arm::file_add_folder},
    {std::nullopt, "file.importLightroom", "Import Lightroom Catalog…", FILE_MENU, "", nullptr, arm::file_import_lightroom},
    {std::nullopt, "file.addFromDevice", "Import from Device", {}, "", nullptr, arm::file_add_from_device},
    {std::nullopt, "file.findMissing", "Find Missing Photos…", FILE_MENU, "", nullptr, arm::file_find_missing},
    {std::nullopt, "file.backupLibrary", "Back Up Library…", FILE_MENU, "", when::backup_service, arm::file_backup_library},
    {std::nullopt, "file.restoreLibrary", "Restore Library from Backup…", FILE_MENU, "", when::restore_service, arm::file_restore_library},
    {std::nullopt, "photo.locate", "Locate Missing File…", {}, "", nullptr, arm::photo_locate},
    {std::nullopt, "dialog.saveMetadataPreset", "Save Metadata Preset…", {}, "", nullptr, arm::dialog_save_metadata_preset},
    {std::nullopt, "dialog.deletePreset", "Delete Preset…", {}, "", nullptr, arm::dialog_delete_preset},
    {std::nullopt, "dialog.deletePermanently", "Delete Permanently…", {}, "", when::deleted_selected, arm::dialog_delete_permanently},
    {"Cmd+Q", "app.quit", "Quit Kelvara Zorva", FILE_MENU, "", nullptr, arm::app_quit},
    {std::nullopt, "file.importPresets", "Import Profiles & Presets…", FILE_MENU, "", nullptr, arm::file_import_presets},
    {std::nullopt, "file.exportPresets", "Export Presets…", FILE_MENU, "", when::user_presets, arm::file_export_presets},
    {std::nullopt, "dialog.saveMaskEffect", "Save Current Settings as New Effect Preset…", {}, "", when::mask_selected, arm::dialog_save_mask_effect},
    {std::nullopt, "dialog.manageMaskEffects", "Manage Effect Presets…", {}, "", nullptr, arm::dialog_manage_mask_effects},
    {std::nullopt, "file.exportMaskEffects", "Export Effect Presets…", {}, "", when::mask_effects_exist, arm::file_export_mask_effects},
    {std::nullopt, "file.importKeywords", "Import Keywords…", FILE_MENU, "", nullptr, arm::file_import_keywords},
    {std::nullopt, "file.exportKeywords", "Export Keywords…", FILE_MENU, "", nullptr, arm::file_export_keywords},
    {std::nullopt, "file.importCurvePresets", "Import Point Curve Presets…", {}, "", nullptr, arm::file_import_curve_presets},
    {std::nullopt, "file.exportCurvePresets", "Export Point Curve Presets…", {}, "", when::curve_presets_exist, arm::file_export_curve_presets},
    {"Cmd+,", "app.settings", "Settings…", EDIT, "", nullptr, arm::app_settings},
    {std::nullopt, "app.newLibrary", "New Library…", FILE_MENU, "", when::library_switchable, arm::app_new_library},
    {"Cmd+O", "app.openLibrary", "Open Library…", FILE_MENU, "", when::library_switchable, arm::app_open_library},
    {std::nullopt, "app.recentLibraries", "Recent Libraries", {}, "", nullptr, arm::app_recent_libraries},
    {std::nullopt, "app.clearRecentLibraries", "Clear Recent Libraries", {}, "", when::recent_libraries, arm::app_clear_recent_libraries},
    {std::nullopt, "app.displayProfile", "Display Profile", {}, "", nullptr, arm::app_display_profile},
    {std::nullopt, "app.about", "About Kelvara Zorva", HELP, "", nullptr, arm::app_about},
    {std::nullopt, "app.systemInfo", "System Info…", HELP, "", nullptr, arm::app_system_info},
    {std::nullopt, "app.openLogFolder", "Open Log Folder", HELP, "", when::log_folder_revealable, arm::app_open_log_folder},
    {std::nullopt, "app.whatsNew", "What's New", HELP, "", nullptr, arm::app_whats_new},
    {std::nullopt, "dialog.cull", "Assisted Culling…", PHOTO, "", nullptr, arm::dialog_cull},
    {"F1", "app.help", "Kelvara Zorva Help", HELP, "", nullptr, arm::help_site},
    {std::nullopt, "app.feedback", "Send Feedback…", HELP, "", nullptr, arm::help_site},
    {std::nullopt, "app.website", "Kelvara Zorva Website", HELP, "", nullptr, arm::help_site},
    {"Cmd+/", "app.shortcuts", "Keyboard Shortcuts", HELP, "", nullptr, arm::app_shortcuts},
    {std::nullopt, "app.setShortcut", "Set Keyboard Shortcut", {}, "", nullptr, arm::app_set_shortcut},
    {std::nullopt, "app.resetShortcuts", "Reset All Keyboard Shortcuts", {}, "", nullptr, arm::app_reset_shortcuts},
    {std::nullopt, "app.export", "Export Now", {}, "", when::photo_active, arm::app_export},
    {"Cmd+R", "app.showInFinder", "Show in Finder", PHOTO, "", when::active_file_revealable, arm::app_show_in_finder},
    {std::nullopt, "app.openSamModelFolder", "Show in File Manager", {}, "", when::sam_folder_openable, arm::app_open_sam_model_folder},
    {"F2", "dialog.rename", "Rename Photos…", PHOTO, "", when::photo_active, arm::dialog_rename},
    {std::nullopt, "dialog.labelNames", "Edit Color Label Names…", {}, "", nullptr, arm::dialog_label_names},
    {std::nullopt, "dialog.captureTime", "Edit Capture Time…", PHOTO, "", when::photo_active, arm::dialog_capture_time},
    {std::nullopt, "photo.tagFromTracklog", "Auto-Tag from Tracklog…", PHOTO, "", when::tracklog_choosable, arm::photo_tag_from_tracklog},
    {"Cmd+Alt+Shift+E", "app.exportPrevious", "Export with Previous", FILE_MENU, "", when::previous_export, arm::app_export_previous},
}};

const std::array<UiCommand, 18> ENGINE_PARTS = {{
    {std::nullopt, "library.browse", "", {}, "", nullptr, arm::library_browse},
    {std::nullopt, "library.importLightroom", "", {}, "", nullptr, arm::lightroom_catalog},
    {std::nullopt, "library.inspectLightroom", "", {}, "", nullptr, arm::lightroom_catalog},
    {std::nullopt, "merge.hdrBatch", "", {}, "", nullptr, arm::merge_hdr_batch},
    {std::nullopt, "crop.aspect", "", {}, "", nullptr, arm::crop_aspect, false, false, {}, follow_up::crop_aspect},
    {std::nullopt, "crop.rotateAspect", "", {}, "", nullptr, nullptr, false, false, {}, follow_up::crop_rotate_aspect},
    {std::nullopt, "mask.adjust", "", {}, "", nullptr, nullptr, false, false, {}, follow_up::mask_adjust},
    {std::nullopt, "library.clearPreviews", "", {}, "", nullptr, nullptr, false, false, {}, follow_up::clear_previews},
    {std::nullopt, "library.compact", "", {}, "", nullptr, nullptr, false, false, {}, follow_up::compact},
    {std::nullopt, "photo.saveMetadataToFile", "", {}, "", nullptr, nullptr, false, false, {}, follow_up::save_metadata},
    {std::nullopt, "develop.autoSync", "", {}, "", nullptr, nullptr, false, false, {}, follow_up::auto_sync},
    {std::nullopt, "photo.label", "", {}, "", nullptr, nullptr, false, false, {}, follow_up::photo_label},
    {std::nullopt, "faces.renamePerson", "", {}, "", nullptr, nullptr, false, false, {}, follow_up::rename_person},
    {std::nullopt, "faces.detect", "", {}, "", nullptr, nullptr, false, false, {}, follow_up::detect_faces},
    {std::nullopt, "library.clearFilter", "", {}, "", nullptr, nullptr, false, false, {}, follow_up::clear_filter},
    {std::nullopt, "photo.convertToDng", "", {}, "", nullptr, nullptr, false, false, {}, follow_up::convert_to_dng},
    {std::nullopt, "denoise.toggle", "", {}, "", nullptr, arm::denoise_toggle},
    {std::nullopt, "denoise.models.downloadCancel", "", {}, "", nullptr, arm::denoise_download_cancel},
}};

// "tool.done" and "tool.keywordPainter" are rows of their own, so only the other tools get
// here.
const std::array<Family, 5> FAMILIES = {{
    {"section.", "", arm::section_family, when::photo_active},
    {"tool.", "", arm::tool_family, when::photo_active},
    {"panel.", "", nullptr, when::photo_active},
    {"dialog.merge", "", nullptr, when::mergeable},
    {"merge.", "Last", nullptr, when::mergeable},
}};

std::vector<std::string_view> register_into(engine::cmd::Table& table) {
    std::vector<std::string_view> refused;
    for (const auto records : {std::span<const UiCommand>(LANGUAGE_COMMANDS), std::span<const UiCommand>(UI_COMMANDS),
                               std::span<const UiCommand>(ENGINE_PARTS)}) {
        auto taken = table.add(records);
        refused.insert(refused.end(), taken.begin(), taken.end());
    }
    return refused;
}

const UiCommand* record(const engine::cmd::Table& table, std::string_view id) {
    const auto* entry = table.find(id);
    return entry ? table.front<UiHandlers>(*entry) : nullptr;
}

const Family* family(std::string_view id) {
    for (const auto& f : FAMILIES)
        if (f.matches(id)) return &f;
    return nullptr;
}

std::string menu_text(std::span<const std::string_view> menu) {
    std::string out;
    for (const auto title : menu) {
        if (!out.empty()) out += '>';
        out += title;
    }
    return out;
}

}  // namespace zorva::ui::commands
