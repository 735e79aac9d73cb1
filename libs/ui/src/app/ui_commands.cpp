#include "zorva/ui/app/ui_commands.h"

#include <string_view>
#include <unordered_map>

#include "app/follow_ups.h"
#include "menus/arms.h"

namespace zorva::ui::commands {

namespace arm = menus::arm;
namespace when = menus::when;

const std::array<UiCommand, 14> LANGUAGE_COMMANDS = {{
    {"app.language.english", "English", "", "Edit>Language", arm::language_switch},
    {"app.language.simplifiedChinese", "简体中文", "", "Edit>Language", arm::language_switch},
    {"app.language.traditionalChinese", "繁體中文（台灣）", "", "Edit>Language", arm::language_switch},
    {"app.language.japanese", "日本語", "", "Edit>Language", arm::language_switch},
    {"app.language.portuguese", "Português (Brasil)", "", "Edit>Language", arm::language_switch},
    {"app.language.french", "Français", "", "Edit>Language", arm::language_switch},
    {"app.language.spanish", "Español", "", "Edit>Language", arm::language_switch},
    {"app.language.german", "Deutsch", "", "Edit>Language", arm::language_switch},
    {"app.language.russian", "Русский", "", "Edit>Language", arm::language_switch},
    {"app.language.ukrainian", "Українська", "", "Edit>Language", arm::language_switch},
    {"app.language.polish", "Polski", "", "Edit>Language", arm::language_switch},
    {"app.language.czech", "Čeština", "", "Edit>Language", arm::language_switch},
    {"app.language.italian", "Italiano", "", "Edit>Language", arm::language_switch},
    {"app.language.georgian", "ქართული", "", "Edit>Language", arm::language_switch},
}};

const std::array<UiCommand, 188> UI_COMMANDS = {{
    {"ui.dock", "Arrange Panel", "", "", arm::ui_dock},
    {"ui.dock.reset", "Reset Panel Layout", "", "Window", arm::ui_dock_reset},
    {"modelSetup.cancel", "Cancel Pending Photo Action", "", "", arm::model_setup_cancel},
    {"view.photoGrid", "Photo Grid", "", "View", arm::view_photo_grid},
    {"view.squareGrid", "Square Grid", "", "View", arm::view_square_grid},
    {"view.gridToggle", "Grid", "G", "", arm::view_grid_toggle},
    {"library.selectOnlyActive", "Select Only Active Photo", "Cmd+Shift+D", "Edit", arm::library_select_only_active,
     when::photo_active},
    {"tool.guidedUpright", "Guided Upright", "Shift+G", "Window>Tools", arm::tool_family, when::photo_active},
    {"view.detail", "Detail", "D", "View", arm::view_detail},
    {"view.compare", "Compare", "Shift+C", "View", arm::view_compare, when::several_photos},
    {"view.survey", "Survey", "N", "View", arm::view_survey},
    {"view.people", "People", "", "View", arm::view_people},
    {"view.person", "Show Person", "", "", arm::view_person},
    {"view.faceBoxes", "Face Boxes", "", "View", arm::view_face_boxes},
    {"view.focusPoint", "Show Focus Point", "Alt+F", "View", arm::view_focus_point},
    {"view.zoomToFocus", "Zoom to Focus Point", "", "View", arm::view_zoom_to_focus},
    {"view.reference", "Reference View", "Shift+R", "View", arm::view_reference},
    {"photo.setReference", "Set as Reference Photo", "", "", arm::photo_set_reference},
    {"compare.swap", "Swap Compare Photos", "", "View", arm::compare_swap, when::comparing},
    {"compare.set", "Show in Compare", "", "", arm::compare_set, when::comparing},
    {"compare.makeSelect", "Make Candidate the Select", "", "View", arm::compare_make_select, when::comparing},
    {"view.autoAdvance", "Auto Advance", "", "Photo", arm::view_auto_advance},
    {"view.filmstrip", "Filmstrip", "/", "View", arm::view_filmstrip},
    {"view.leftPanel", "My Photos Panel", "Cmd+Shift+L", "View", arm::view_left_panel},
    {"view.beforeAfter", "Compare Before and After", "Y", "View", arm::view_before_after},
    {"view.beforeAfterSplit", "Before/After Split", "Shift+Y", "View", arm::view_before_after_split},
    {"view.beforeAfterTopBottom", "Before/After Top/Bottom", "Alt+Y", "View", arm::view_before_after_top_bottom},
    {"view.beforeAfterSplitTopBottom", "Before/After Split Top/Bottom", "Alt+Shift+Y", "View", arm::view_before_after_split_top_bottom},
    {"view.showOriginal", "Show Original", "\\", "View", arm::view_show_original},
    {"view.zoomFit", "Zoom to Fit", "Cmd+0", "View", arm::view_zoom_fit},
    {"view.zoom100", "Zoom 100%", "Cmd+Alt+0", "View", arm::view_zoom100},
    {"view.zoomToggle", "Toggle Zoom", "Z", "View", arm::view_zoom_toggle},
    {"view.clickZoom", "Click Zoom Ratio", "", "", arm::view_click_zoom},
    {"view.navigate", "Set Image Zoom and Pan", "", "", arm::view_navigate},
    {"view.zoomIn", "Zoom In", "Cmd+=", "View", arm::view_zoom_in},
    {"view.zoomOut", "Zoom Out", "Cmd+-", "View", arm::view_zoom_out},
    {"view.thumbSizeUp", "Increase Grid Thumbnail Size", "=", "View", arm::view_thumb_size_up, when::grid_view},
    {"view.thumbSizeDown", "Decrease Grid Thumbnail Size", "-", "View", arm::view_thumb_size_down, when::grid_view},
    {"view.clipping", "Show Clipping", "J", "View", arm::view_clipping},
    {"view.visualizeHdr", "Visualize HDR", "", "View", arm::view_visualize_hdr},
    {"view.softProof", "Soft Proofing", "S", "View", arm::view_soft_proof},
    {"view.histogram", "Histogram", "Cmd+Shift+H", "View", arm::view_histogram},
    {"view.maskOverlay", "Show Mask Overlay", "O", "View", arm::view_mask_overlay},
    {"view.maskOverlayAll", "Show All Mask Overlays", "Cmd+Shift+O", "View", arm::view_mask_overlay_all},
    {"view.maskOverlayMode", "Cycle Mask Overlay Mode", "", "View", arm::view_mask_overlay_mode},
    {"view.maskOverlayColor", "Cycle Mask Overlay Color", "", "View", arm::view_mask_overlay_color},
    {"view.maskPins", "Show Mask Pins", "", "View", arm::view_mask_pins},
    {"view.toolOverlay", "Cycle Tool Overlay", "Shift+H", "", arm::view_tool_overlay},
    {"view.visualizeSpots", "Visualize Spots", "A", "View", arm::view_visualize_spots},
    {"view.cropOverlay", "Cycle Crop Overlay", "Shift+O", "View", arm::view_crop_overlay},
    {"view.cropOverlayOrientation", "Cycle Crop Overlay Orientation", "", "View", arm::view_crop_overlay_orientation},
    {"view.back", "Back to Grid", "Escape", "", arm::view_back},
    {"tool.done", "Done", "Enter", "", arm::tool_done, when::photo_active},
    {"view.filterBar", "Filter Bar", "Shift+F", "View", arm::view_filter_bar},
    {"view.filterStars1", "Show Rated 1 Star and Up", "Cmd+Alt+1", "View", arm::view_filter_stars},
    {"view.filterStars2", "Show Rated 2 Stars and Up", "Cmd+Alt+2", "View", arm::view_filter_stars},
    {"view.filterStars3", "Show Rated 3 Stars and Up", "Cmd+Alt+3", "View", arm::view_filter_stars},
    {"view.filterStars4", "Show Rated 4 Stars and Up", "Cmd+Alt+4", "View", arm::view_filter_stars},
    {"view.filterStars5", "Show Rated 5 Stars", "Cmd+Alt+5", "View", arm::view_filter_stars},
    {"local.addRoot", "Add Folder to Local", "", "", arm::local_add_root},
    {"local.hide", "Remove from Local", "", "", arm::local_hide},
    {"local.restoreHidden", "Show Hidden Local Locations", "", "", arm::local_restore_hidden},
    {"view.fullScreenPreview", "Full Screen Preview", "F", "View", arm::view_full_screen_preview, when::photo_or_full_screen},
    {"view.lightsOut", "Lights Out", "Shift+L", "View", arm::view_lights_out},
    {"view.enterFullScreen", "Enter Full Screen", "Cmd+Shift+F", "View", arm::view_enter_full_screen},
    {"view.infoOverlay", "Cycle Info Overlay", "Cmd+I", "View", arm::view_info_overlay, when::photo_or_full_screen},
    {"view.chooseLayoutImage", "Choose Layout Image…", "", "View", arm::view_choose_layout_image},
    {"view.layoutImage", "Show Layout Image", "Cmd+Alt+O", "View", arm::view_layout_image},
    {"view.layoutImageOpacity", "Layout Image Opacity", "", "", arm::view_layout_image_opacity},
    {"view.layoutImageMatte", "Layout Image Matte", "", "", arm::view_layout_image_matte},
    {"view.navigator", "Navigator", "", "View", arm::view_navigator, when::photo_or_full_screen},
    {"panel.edit", "Edit", "E", "Window", arm::panel_toggle, when::photo_active},
    {"panel.profiles", "Profile Browser", "", "Window", arm::panel_profiles, when::photo_active},
    {"panel.crop", "Crop & Rotate", "C", "Window", arm::panel_toggle, when::photo_active},
    {"panel.remove", "Remove", "H", "Window", arm::panel_toggle, when::photo_active},
    {"panel.masking", "Masking", "M", "Window", arm::panel_toggle, when::photo_active},
    {"panel.redeye", "Red Eye", "", "Window", arm::panel_toggle, when::photo_active},
    {"panel.presets", "Presets", "Shift+P", "Window", arm::panel_presets, when::photo_active},
    {"panel.info", "Info", "I", "Window", arm::panel_toggle, when::photo_active},
    {"panel.keywords", "Keywords", "K", "Window", arm::panel_toggle, when::photo_active},
    {"panel.versions", "Versions", "Shift+V", "Window", arm::panel_toggle, when::photo_active},
    {"panel.activity", "History", "", "Window", arm::panel_toggle, when::photo_active},
    {"panel.close", "Close Panel", "", "", arm::panel_close},
    {"section.light", "Light", "Cmd+1", "Window>Edit Sections", arm::section_family, when::photo_active},
    {"section.color", "Color", "Cmd+2", "Window>Edit Sections", arm::section_family, when::photo_active},
    {"section.effects", "Effects", "Cmd+3", "Window>Edit Sections", arm::section_family, when::photo_active},
    {"section.detail", "Detail", "Cmd+4", "Window>Edit Sections", arm::section_family, when::photo_active},
    {"section.optics", "Optics", "Cmd+5", "Window>Edit Sections", arm::section_family, when::photo_active},
    {"section.calibration", "Calibration", "", "", arm::section_family, when::photo_active},
    {"view.soloSections", "Solo Mode", "", "Window>Edit Sections", arm::view_solo_sections},
    {"tool.brush", "Brush", "B", "Window>Tools", arm::tool_family, when::photo_active},
    {"tool.linear", "Linear Gradient", "L", "Window>Tools", arm::tool_family, when::photo_active},
    {"tool.radial", "Radial Gradient", "R", "Window>Tools", arm::tool_family, when::photo_active},
    {"tool.wbPicker", "White Balance Selector", "W", "Window>Tools", arm::tool_family, when::photo_active},
    {"tool.none", "No Tool", "", "", arm::tool_family, when::photo_active},
    {"brush.smaller", "Decrease Brush Size", "[", "Window>Tools", arm::brush_smaller},
    {"brush.larger", "Increase Brush Size", "]", "Window>Tools", arm::brush_larger},
    {"brush.featherLess", "Decrease Brush Feather", "Shift+[", "Window>Tools", arm::brush_feather_less},
    {"brush.featherMore", "Increase Brush Feather", "Shift+]", "Window>Tools", arm::brush_feather_more},
    {"dialog.newAlbum", "New Album…", "Cmd+N", "File", arm::dialog_new_album},
    {"dialog.newFolder", "New Folder…", "Cmd+Shift+N", "File", arm::dialog_new_folder},
    {"dialog.smartAlbum", "New Smart Album…", "", "File", arm::dialog_smart_album},
    {"view.photoCounts", "Show Photo Counts", "", "View", arm::view_photo_counts},
    {"view.sidebarSection", "Show Sidebar Section", "", "", arm::view_sidebar_section},
    {"view.sidebarMoveSection", "Move Sidebar Section", "", "", arm::view_sidebar_move_section},
    {"view.sidebarReset", "Reset Sidebar Sections", "", "", arm::view_sidebar_reset},
    {"view.slideshow", "Slideshow", "Cmd+Alt+Enter", "View", arm::view_slideshow},
    {"view.slideshowOptions", "Slideshow Options…", "", "View", arm::view_slideshow_options},
    {"dialog.slideshowExport", "Export Slideshow…", "", "View", arm::dialog_slideshow_export, when::no_slideshow_export},
    {"app.slideshowExport", "Export Slideshow", "", "", arm::app_slideshow_export, when::no_slideshow_export},
    {"slideshow.togglePause", "Pause / Resume Slideshow", "", "", arm::slideshow_control, when::slideshow_playing},
    {"slideshow.next", "Next Slide", "", "", arm::slideshow_control, when::slideshow_playing},
    {"slideshow.previous", "Previous Slide", "", "", arm::slideshow_control, when::slideshow_playing},
    {"slideshow.end", "End Slideshow", "", "", arm::slideshow_control, when::slideshow_playing},
    {"view.secondWindow", "Second Window", "Cmd+F11", "Window", arm::view_second_window},
    {"tool.keywordPainter", "Keyword Painter", "", "", arm::tool_keyword_painter, when::photo_active},
    {"view.gridInfo", "Grid Info", "", "", arm::view_grid_info},
    {"view.appearance", "Next Appearance Mode", "", "", arm::view_appearance},
    {"view.theme", "Theme", "", "", arm::view_theme},
    {"dialog.allMetadata", "All Metadata…", "", "Photo", arm::dialog_all_metadata},
    {"dialog.faceModel", "Add Face Model…", "", "", arm::dialog_face_model},
    {"dialog.newSmartAlbum", "New Smart Album from Filter…", "Cmd+Alt+N", "File", arm::dialog_new_smart_album},
    {"dialog.createPreset", "Create Preset…", "Cmd+Shift+P", "Photo", arm::dialog_create_preset, when::photo_active},
    {"dialog.autoStack", "Auto-Stack by Capture Time…", "", "Photo>Stack", arm::dialog_auto_stack},
    {"dialog.copySettings", "Choose Edit Settings to Copy…", "Cmd+Shift+C", "Edit", arm::dialog_copy_settings, when::photo_active},
    {"dialog.syncSettings", "Sync Settings…", "Cmd+Alt+S", "Edit", arm::dialog_sync_settings, when::syncable},
    {"dialog.pasteSettings", "Paste Selected Settings…", "Cmd+Shift+V", "Edit", arm::dialog_paste_settings, when::pasteable},
    {"view.focusSearch", "Find…", "Cmd+F", "Edit", arm::view_focus_search},
    {"dialog.export", "Export…", "", "File", arm::dialog_export, when::photo_active},
    {"dialog.print", "Print…", "Cmd+P", "File", arm::dialog_print, when::print_ready},
    {"app.print", "Print to PDF", "", "", arm::app_print, when::print_ready},
    {"dialog.contactSheet", "Contact Sheet PDF…", "", "File", arm::dialog_contact_sheet, when::print_ready},
    {"app.contactSheet", "Export Contact Sheet PDF", "", "", arm::app_contact_sheet, when::print_ready},
    {"photo.editInOstrel", "Edit in Ostrel", "Cmd+Shift+E", "Photo>Edit In", arm::photo_edit_in_ostrel, when::editor_available},
    {"photo.editInExternal", "Edit in Other Editor", "Cmd+Alt+E", "Photo>Edit In", arm::photo_edit_in_external, when::editor_available},
    {"photo.openOriginalInExternal", "Open Original in Other Editor (RAW, no copy)", "", "Photo>Edit In", arm::photo_open_original_in_external, when::original_openable},
    {"dialog.mergeHdr", "HDR…", "Ctrl+H", "Photo>Photo Merge", arm::dialog_merge_hdr, when::mergeable},
    {"dialog.mergePanorama", "Panorama…", "Ctrl+M", "Photo>Photo Merge", arm::dialog_merge_panorama, when::mergeable},
    {"dialog.mergeHdrPanorama", "HDR Panorama…", "", "Photo>Photo Merge", arm::dialog_merge_hdr_panorama, when::mergeable},
    {"merge.hdrLast", "HDR with Last Settings", "Ctrl+Alt+H", "Photo>Photo Merge", arm::merge_hdr_last, when::mergeable},
    {"merge.panoramaLast", "Panorama with Last Settings", "Ctrl+Shift+M", "Photo>Photo Merge", arm::merge_panorama_last, when::mergeable},
    {"merge.hdrPanoramaLast", "HDR Panorama with Last Settings", "", "Photo>Photo Merge", arm::merge_hdr_panorama_last, when::mergeable},
    {"file.addPhotos", "Import Photos…", "Cmd+Shift+I", "File", arm::file_add_photos},
    {"file.addFolder", "Import from Folder…", "", "File", arm::file_add_folder, when::folder_addable},
    {"file.importLightroom", "Import Lightroom Catalog…", "", "File", arm::file_import_lightroom},
    {"file.addFromDevice", "Import from Device", "", "", arm::file_add_from_device},
    {"file.findMissing", "Find Missing Photos…", "", "File", arm::file_find_missing},
    {"file.backupLibrary", "Back Up Library…", "", "File", arm::file_backup_library, when::backup_service},
    {"file.restoreLibrary", "Restore Library from Backup…", "", "File", arm::file_restore_library, when::restore_service},
    {"photo.locate", "Locate Missing File…", "", "", arm::photo_locate},
    {"dialog.saveMetadataPreset", "Save Metadata Preset…", "", "", arm::dialog_save_metadata_preset},
    {"dialog.deletePreset", "Delete Preset…", "", "", arm::dialog_delete_preset},
    {"dialog.deletePermanently", "Delete Permanently…", "", "", arm::dialog_delete_permanently, when::deleted_selected},
    {"app.quit", "Quit Kelvara Zorva", "Cmd+Q", "File", arm::app_quit},
    {"file.importPresets", "Import Profiles & Presets…", "", "File", arm::file_import_presets},
    {"file.exportPresets", "Export Presets…", "", "File", arm::file_export_presets, when::user_presets},
    {"dialog.saveMaskEffect", "Save Current Settings as New Effect Preset…", "", "", arm::dialog_save_mask_effect, when::mask_selected},
    {"dialog.manageMaskEffects", "Manage Effect Presets…", "", "", arm::dialog_manage_mask_effects},
    {"file.exportMaskEffects", "Export Effect Presets…", "", "", arm::file_export_mask_effects, when::mask_effects_exist},
    {"file.importKeywords", "Import Keywords…", "", "File", arm::file_import_keywords},
    {"file.exportKeywords", "Export Keywords…", "", "File", arm::file_export_keywords},
    {"file.importCurvePresets", "Import Point Curve Presets…", "", "", arm::file_import_curve_presets},
    {"file.exportCurvePresets", "Export Point Curve Presets…", "", "", arm::file_export_curve_presets, when::curve_presets_exist},
    {"app.settings", "Settings…", "Cmd+,", "Edit", arm::app_settings},
    {"app.newLibrary", "New Library…", "", "File", arm::app_new_library, when::library_switchable},
    {"app.openLibrary", "Open Library…", "Cmd+O", "File", arm::app_open_library, when::library_switchable},
    {"app.recentLibraries", "Recent Libraries", "", "", arm::app_recent_libraries},
    {"app.clearRecentLibraries", "Clear Recent Libraries", "", "", arm::app_clear_recent_libraries, when::recent_libraries},
    {"app.displayProfile", "Display Profile", "", "", arm::app_display_profile},
    {"app.about", "About Kelvara Zorva", "", "Help", arm::app_about},
    {"app.systemInfo", "System Info…", "", "Help", arm::app_system_info},
    {"app.openLogFolder", "Open Log Folder", "", "Help", arm::app_open_log_folder, when::log_folder_revealable},
    {"app.whatsNew", "What's New", "", "Help", arm::app_whats_new},
    {"dialog.cull", "Assisted Culling…", "", "Photo", arm::dialog_cull},
    {"app.help", "Kelvara Zorva Help", "F1", "Help", arm::help_site},
    {"app.feedback", "Send Feedback…", "", "Help", arm::help_site},
    {"app.website", "Kelvara Zorva Website", "", "Help", arm::help_site},
    {"app.shortcuts", "Keyboard Shortcuts", "Cmd+/", "Help", arm::app_shortcuts},
    {"app.setShortcut", "Set Keyboard Shortcut", "", "", arm::app_set_shortcut},
    {"app.resetShortcuts", "Reset All Keyboard Shortcuts", "", "", arm::app_reset_shortcuts},
    {"app.export", "Export Now", "", "", arm::app_export, when::photo_active},
    {"app.showInFinder", "Show in Finder", "Cmd+R", "Photo", arm::app_show_in_finder, when::active_file_revealable},
    {"app.openSamModelFolder", "Show in File Manager", "", "", arm::app_open_sam_model_folder, when::sam_folder_openable},
    {"dialog.rename", "Rename Photos…", "F2", "Photo", arm::dialog_rename, when::photo_active},
    {"dialog.labelNames", "Edit Color Label Names…", "", "", arm::dialog_label_names},
    {"dialog.captureTime", "Edit Capture Time…", "", "Photo", arm::dialog_capture_time, when::photo_active},
    {"photo.tagFromTracklog", "Auto-Tag from Tracklog…", "", "Photo", arm::photo_tag_from_tracklog, when::tracklog_choosable},
    {"app.exportPrevious", "Export with Previous", "Cmd+Alt+Shift+E", "File", arm::app_export_previous, when::previous_export},}};

const std::array<UiCommand, 16> ENGINE_PARTS = {{
    {"library.browse", "", "", "", arm::library_browse},
    {"library.importLightroom", "", "", "", arm::lightroom_catalog},
    {"library.inspectLightroom", "", "", "", arm::lightroom_catalog},
    {"merge.hdrBatch", "", "", "", arm::merge_hdr_batch},
    {"crop.aspect", "", "", "", nullptr, nullptr, follow_up::crop_aspect},
    {"crop.rotateAspect", "", "", "", nullptr, nullptr, follow_up::crop_rotate_aspect},
    {"mask.adjust", "", "", "", nullptr, nullptr, follow_up::mask_adjust},
    {"library.clearPreviews", "", "", "", nullptr, nullptr, follow_up::clear_previews},
    {"library.compact", "", "", "", nullptr, nullptr, follow_up::compact},
    {"photo.saveMetadataToFile", "", "", "", nullptr, nullptr, follow_up::save_metadata},
    {"develop.autoSync", "", "", "", nullptr, nullptr, follow_up::auto_sync},
    {"photo.label", "", "", "", nullptr, nullptr, follow_up::photo_label},
    {"faces.renamePerson", "", "", "", nullptr, nullptr, follow_up::rename_person},
    {"faces.detect", "", "", "", nullptr, nullptr, follow_up::detect_faces},
    {"library.clearFilter", "", "", "", nullptr, nullptr, follow_up::clear_filter},
    {"photo.convertToDng", "", "", "", nullptr, nullptr, follow_up::convert_to_dng},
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

namespace {

using Index = std::unordered_map<std::string_view, const UiCommand*>;

Index index_of(std::initializer_list<std::span<const UiCommand>> tables) {
    Index out;
    for (const auto table : tables)
        for (const auto& record : table) out.emplace(record.id, &record);
    return out;
}

const UiCommand* in(const Index& index, std::string_view id) {
    const auto found = index.find(id);
    return found == index.end() ? nullptr : found->second;
}

}  // namespace

const UiCommand* find(std::string_view id) {
    static const Index registry = index_of({LANGUAGE_COMMANDS, UI_COMMANDS});
    return in(registry, id);
}

const UiCommand* row(std::string_view id) {
    static const Index all = index_of({LANGUAGE_COMMANDS, UI_COMMANDS, ENGINE_PARTS});
    return in(all, id);
}

const Family* family(std::string_view id) {
    for (const auto& f : FAMILIES)
        if (f.matches(id)) return &f;
    return nullptr;
}

}  // namespace zorva::ui::commands
