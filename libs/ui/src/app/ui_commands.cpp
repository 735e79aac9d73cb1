/*
 * Holds the UI's commands as static rows: the language choices, the commands with titles and
 * menus, and the UI's parts of further ids that have no title here. register_into hands these
 * three arrays to the engine's command table, and from then on record finds a row again by its id
 * through that table. Ids can also be covered by a family, which family looks up in its own array
 * without any registration. A row carries a condition, a function to run or a follow-up, with null
 * where it has none, and menu_text turns a row's menu path into one string.
 */
#include "zorva/ui/app/ui_commands.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/follow_ups.h"
#include "menus/arms.h"

namespace zorva::ui::commands {

namespace arm = menus::arm;
namespace when = menus::when;
using menus::from_app;

// These arrays are menu paths, outermost title first, shared by the rows below. They have static
// storage, so a view of one held in a row stays valid for the whole run; a path built in a local
// array would not. A row that belongs in no menu gives {} in this place instead of a path.
constexpr std::string_view EDIT[] = {"Edit"};
// A submenu is a path with one more title, and its first title has to be spelled like the
// top-level path, here "Edit", for both to name the same menu. The language rows use this path and
// no others do.
constexpr std::string_view EDIT_LANGUAGE[] = {"Edit", "Language"};
// FILE is the C library's stream type and may be a macro as well, so the short form that the
// neighbouring names use would clash here. Rows of several id groups share this path, among them
// "dialog.newAlbum", "file.addPhotos" and "app.quit".
constexpr std::string_view FILE_MENU[] = {"File"};
// The rows with this path are open at any time, having a null condition, except
// "app.openLogFolder", which depends on when::log_folder_revealable.
constexpr std::string_view HELP[] = {"Help"};
// The path is chosen per row and does not follow from the id: "view.autoAdvance" and "dialog.cull"
// both sit here, although other "view." rows are under View and other "dialog." rows under File or
// Edit.
constexpr std::string_view PHOTO[] = {"Photo"};
// Three rows share this path but not one condition: the two that edit a photo use
// when::editor_available, while "photo.openOriginalInExternal" has when::original_openable.
constexpr std::string_view PHOTO_EDIT_IN[] = {"Photo", "Edit In"};
// The six rows here come in two sets of three, HDR, panorama and HDR panorama: the "dialog.merge"
// ids, then the "merge." ids ending in "Last". All six depend on when::mergeable, the same
// condition that the two merge families carry, so a change of condition belongs in both places.
constexpr std::string_view PHOTO_MERGE[] = {"Photo", "Photo Merge"};
// Used by "dialog.autoStack" alone among these rows, which has no condition of its own.
constexpr std::string_view PHOTO_STACK[] = {"Photo", "Stack"};
// The two thumbnail size rows here depend on when::grid_view and the compare rows on a condition
// about comparing, so sharing this path says nothing about when a row is available.
constexpr std::string_view VIEW[] = {"View"};
// Besides the "panel." rows this path holds "ui.dock.reset" and "view.secondWindow". Those two
// have no condition, whereas the panel rows with this path need an active photo.
constexpr std::string_view WINDOW[] = {"Window"};
// "section.light" to "section.optics" carry Cmd+1 to Cmd+5 in the order they are listed.
// "view.soloSections" is here too, without a condition, while "section.calibration" has the same
// arm as the other sections but no menu and no shortcut.
constexpr std::string_view WINDOW_EDIT_SECTIONS[] = {"Window", "Edit Sections"};
// Holds both the tools and the four brush size and feather steps. The tools need an active photo
// and share arm::tool_family; the brush steps have a null condition and an arm each.
constexpr std::string_view WINDOW_TOOLS[] = {"Window", "Tools"};

// One row per interface language, each titled in that language rather than in English. The rows
// differ in id and title alone: all have the same menu and the same arm, no shortcut and no
// condition, so the id is what identifies the language chosen. A new language needs a row and a
// higher count in the array type. Too many rows for the count do not compile, but a count set too
// high compiles and leaves value-initialised rows at the end, which register_into would pass on
// like the others.
const std::array<UiCommand, 14> LANGUAGE_COMMANDS = {{
    {std::nullopt, "app.language.english", "English", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.simplifiedChinese", "简体中文", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.traditionalChinese", "繁體中文（台灣）", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.japanese", "日本語", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.portuguese", "Português (Brasil)", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.french", "Français", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.spanish", "Español", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.german", "Deutsch", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.russian", "Русский", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.ukrainian", "Українська", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.polish", "Polski", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.czech", "Čeština", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.italian", "Italiano", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
    {std::nullopt, "app.language.georgian", "ქართული", EDIT_LANGUAGE, "", nullptr, from_app<arm::language_switch>},
}};

// The values are positional: shortcut, id, title, menu path, a text left empty in every row,
// condition, then the function to run. A missing shortcut is std::nullopt, not an empty string,
// and a null condition means the row states none. Modifiers are written in the order Cmd or Ctrl,
// Alt, Shift, as in "Cmd+Alt+Shift+E", and no two rows here have the same shortcut, so a new one
// has to be free. Several rows may share an arm, as the five star filters do; such rows are told
// apart by id. The count in the type must grow with the rows.
const std::array<UiCommand, 188> UI_COMMANDS = {{
    {std::nullopt, "ui.dock", "Arrange Panel", {}, "", nullptr, from_app<arm::ui_dock>},
    {std::nullopt, "ui.dock.reset", "Reset Panel Layout", WINDOW, "", nullptr, from_app<arm::ui_dock_reset>},
    {std::nullopt, "modelSetup.cancel", "Cancel Pending Photo Action", {}, "", nullptr, from_app<arm::model_setup_cancel>},
    {std::nullopt, "view.photoGrid", "Photo Grid", VIEW, "", nullptr, from_app<arm::view_photo_grid>},
    {std::nullopt, "view.squareGrid", "Square Grid", VIEW, "", nullptr, from_app<arm::view_square_grid>},
    {"G", "view.gridToggle", "Grid", {}, "", nullptr, from_app<arm::view_grid_toggle>},
    {"Cmd+Shift+D", "library.selectOnlyActive", "Select Only Active Photo", EDIT, "", from_app<when::photo_active>, from_app<arm::library_select_only_active>},
    {"Shift+G", "tool.guidedUpright", "Guided Upright", WINDOW_TOOLS, "", from_app<when::photo_active>, from_app<arm::tool_family>},
    {"D", "view.detail", "Detail", VIEW, "", nullptr, from_app<arm::view_detail>},
    {"Shift+C", "view.compare", "Compare", VIEW, "", from_app<when::several_photos>, from_app<arm::view_compare>},
    {"N", "view.survey", "Survey", VIEW, "", nullptr, from_app<arm::view_survey>},
    {std::nullopt, "view.people", "People", VIEW, "", nullptr, from_app<arm::view_people>},
    {std::nullopt, "view.person", "Show Person", {}, "", nullptr, from_app<arm::view_person>},
    {std::nullopt, "view.faceBoxes", "Face Boxes", VIEW, "", nullptr, from_app<arm::view_face_boxes>},
    {"Alt+F", "view.focusPoint", "Show Focus Point", VIEW, "", nullptr, from_app<arm::view_focus_point>},
    {std::nullopt, "view.zoomToFocus", "Zoom to Focus Point", VIEW, "", nullptr, from_app<arm::view_zoom_to_focus>},
    {"Shift+R", "view.reference", "Reference View", VIEW, "", nullptr, from_app<arm::view_reference>},
    {std::nullopt, "photo.setReference", "Set as Reference Photo", {}, "", nullptr, from_app<arm::photo_set_reference>},
    {std::nullopt, "compare.swap", "Swap Compare Photos", VIEW, "", from_app<when::comparing>, from_app<arm::compare_swap>},
    {std::nullopt, "compare.set", "Show in Compare", {}, "", from_app<when::comparing>, from_app<arm::compare_set>},
    {std::nullopt, "compare.makeSelect", "Make Candidate the Select", VIEW, "", from_app<when::comparing>, from_app<arm::compare_make_select>},
    {std::nullopt, "view.autoAdvance", "Auto Advance", PHOTO, "", nullptr, from_app<arm::view_auto_advance>},
    {"/", "view.filmstrip", "Filmstrip", VIEW, "", nullptr, from_app<arm::view_filmstrip>},
    {"Cmd+Shift+L", "view.leftPanel", "My Photos Panel", VIEW, "", nullptr, from_app<arm::view_left_panel>},
    {"Y", "view.beforeAfter", "Compare Before and After", VIEW, "", nullptr, from_app<arm::view_before_after>},
    {"Shift+Y", "view.beforeAfterSplit", "Before/After Split", VIEW, "", nullptr, from_app<arm::view_before_after_split>},
    {"Alt+Y", "view.beforeAfterTopBottom", "Before/After Top/Bottom", VIEW, "", nullptr, from_app<arm::view_before_after_top_bottom>},
    {"Alt+Shift+Y", "view.beforeAfterSplitTopBottom", "Before/After Split Top/Bottom", VIEW, "", nullptr, from_app<arm::view_before_after_split_top_bottom>},
    {"\\", "view.showOriginal", "Show Original", VIEW, "", nullptr, from_app<arm::view_show_original>},
    {"Cmd+0", "view.zoomFit", "Zoom to Fit", VIEW, "", nullptr, from_app<arm::view_zoom_fit>},
    {"Cmd+Alt+0", "view.zoom100", "Zoom 100%", VIEW, "", nullptr, from_app<arm::view_zoom100>},
    {"Z", "view.zoomToggle", "Toggle Zoom", VIEW, "", nullptr, from_app<arm::view_zoom_toggle>},
    {std::nullopt, "view.clickZoom", "Click Zoom Ratio", {}, "", nullptr, from_app<arm::view_click_zoom>},
    {std::nullopt, "view.navigate", "Set Image Zoom and Pan", {}, "", nullptr, from_app<arm::view_navigate>},
    {"Cmd+=", "view.zoomIn", "Zoom In", VIEW, "", nullptr, from_app<arm::view_zoom_in>},
    {"Cmd+-", "view.zoomOut", "Zoom Out", VIEW, "", nullptr, from_app<arm::view_zoom_out>},
    {"=", "view.thumbSizeUp", "Increase Grid Thumbnail Size", VIEW, "", from_app<when::grid_view>, from_app<arm::view_thumb_size_up>},
    {"-", "view.thumbSizeDown", "Decrease Grid Thumbnail Size", VIEW, "", from_app<when::grid_view>, from_app<arm::view_thumb_size_down>},
    {"J", "view.clipping", "Show Clipping", VIEW, "", nullptr, from_app<arm::view_clipping>},
    {std::nullopt, "view.visualizeHdr", "Visualize HDR", VIEW, "", nullptr, from_app<arm::view_visualize_hdr>},
    {"S", "view.softProof", "Soft Proofing", VIEW, "", nullptr, from_app<arm::view_soft_proof>},
    {"Cmd+Shift+H", "view.histogram", "Histogram", VIEW, "", nullptr, from_app<arm::view_histogram>},
    {"O", "view.maskOverlay", "Show Mask Overlay", VIEW, "", nullptr, from_app<arm::view_mask_overlay>},
    {"Cmd+Shift+O", "view.maskOverlayAll", "Show All Mask Overlays", VIEW, "", nullptr, from_app<arm::view_mask_overlay_all>},
    {std::nullopt, "view.maskOverlayMode", "Cycle Mask Overlay Mode", VIEW, "", nullptr, from_app<arm::view_mask_overlay_mode>},
    {std::nullopt, "view.maskOverlayColor", "Cycle Mask Overlay Color", VIEW, "", nullptr, from_app<arm::view_mask_overlay_color>},
    {std::nullopt, "view.maskPins", "Show Mask Pins", VIEW, "", nullptr, from_app<arm::view_mask_pins>},
    {"Shift+H", "view.toolOverlay", "Cycle Tool Overlay", {}, "", nullptr, from_app<arm::view_tool_overlay>},
    {"A", "view.visualizeSpots", "Visualize Spots", VIEW, "", nullptr, from_app<arm::view_visualize_spots>},
    {"Shift+O", "view.cropOverlay", "Cycle Crop Overlay", VIEW, "", nullptr, from_app<arm::view_crop_overlay>},
    {std::nullopt, "view.cropOverlayOrientation", "Cycle Crop Overlay Orientation", VIEW, "", nullptr, from_app<arm::view_crop_overlay_orientation>},
    {"Escape", "view.back", "Back to Grid", {}, "", nullptr, from_app<arm::view_back>},
    {"Enter", "tool.done", "Done", {}, "", from_app<when::photo_active>, from_app<arm::tool_done>},
    {"Shift+F", "view.filterBar", "Filter Bar", VIEW, "", nullptr, from_app<arm::view_filter_bar>},
    {"Cmd+Alt+1", "view.filterStars1", "Show Rated 1 Star and Up", VIEW, "", nullptr, from_app<arm::view_filter_stars>},
    {"Cmd+Alt+2", "view.filterStars2", "Show Rated 2 Stars and Up", VIEW, "", nullptr, from_app<arm::view_filter_stars>},
    {"Cmd+Alt+3", "view.filterStars3", "Show Rated 3 Stars and Up", VIEW, "", nullptr, from_app<arm::view_filter_stars>},
    {"Cmd+Alt+4", "view.filterStars4", "Show Rated 4 Stars and Up", VIEW, "", nullptr, from_app<arm::view_filter_stars>},
    {"Cmd+Alt+5", "view.filterStars5", "Show Rated 5 Stars", VIEW, "", nullptr, from_app<arm::view_filter_stars>},
    {std::nullopt, "local.addRoot", "Add Folder to Local", {}, "", nullptr, from_app<arm::local_add_root>},
    {std::nullopt, "local.hide", "Remove from Local", {}, "", nullptr, from_app<arm::local_hide>},
    {std::nullopt, "local.restoreHidden", "Show Hidden Local Locations", {}, "", nullptr, from_app<arm::local_restore_hidden>},
    {"F", "view.fullScreenPreview", "Full Screen Preview", VIEW, "", from_app<when::photo_or_full_screen>, from_app<arm::view_full_screen_preview>},
    {"Shift+L", "view.lightsOut", "Lights Out", VIEW, "", nullptr, from_app<arm::view_lights_out>},
    {"Cmd+Shift+F", "view.enterFullScreen", "Enter Full Screen", VIEW, "", nullptr, from_app<arm::view_enter_full_screen>},
    {"Cmd+I", "view.infoOverlay", "Cycle Info Overlay", VIEW, "", from_app<when::photo_or_full_screen>, from_app<arm::view_info_overlay>},
    {std::nullopt, "view.chooseLayoutImage", "Choose Layout Image…", VIEW, "", nullptr, from_app<arm::view_choose_layout_image>},
    {"Cmd+Alt+O", "view.layoutImage", "Show Layout Image", VIEW, "", nullptr, from_app<arm::view_layout_image>},
    {std::nullopt, "view.layoutImageOpacity", "Layout Image Opacity", {}, "", nullptr, from_app<arm::view_layout_image_opacity>},
    {std::nullopt, "view.layoutImageMatte", "Layout Image Matte", {}, "", nullptr, from_app<arm::view_layout_image_matte>},
    {std::nullopt, "view.navigator", "Navigator", VIEW, "", from_app<when::photo_or_full_screen>, from_app<arm::view_navigator>},
    {"E", "panel.edit", "Edit", WINDOW, "", from_app<when::photo_active>, from_app<arm::panel_toggle>},
    {std::nullopt, "panel.profiles", "Profile Browser", WINDOW, "", from_app<when::photo_active>, from_app<arm::panel_profiles>},
    {"C", "panel.crop", "Crop & Rotate", WINDOW, "", from_app<when::photo_active>, from_app<arm::panel_toggle>},
    {"H", "panel.remove", "Remove", WINDOW, "", from_app<when::photo_active>, from_app<arm::panel_toggle>},
    {"M", "panel.masking", "Masking", WINDOW, "", from_app<when::photo_active>, from_app<arm::panel_toggle>},
    {std::nullopt, "panel.redeye", "Red Eye", WINDOW, "", from_app<when::photo_active>, from_app<arm::panel_toggle>},
    {"Shift+P", "panel.presets", "Presets", WINDOW, "", from_app<when::photo_active>, from_app<arm::panel_presets>},
    {"I", "panel.info", "Info", WINDOW, "", from_app<when::photo_active>, from_app<arm::panel_toggle>},
    {"K", "panel.keywords", "Keywords", WINDOW, "", from_app<when::photo_active>, from_app<arm::panel_toggle>},
    {"Shift+V", "panel.versions", "Versions", WINDOW, "", from_app<when::photo_active>, from_app<arm::panel_toggle>},
    {std::nullopt, "panel.activity", "History", WINDOW, "", from_app<when::photo_active>, from_app<arm::panel_toggle>},
    {std::nullopt, "panel.close", "Close Panel", {}, "", nullptr, from_app<arm::panel_close>},
    {"Cmd+1", "section.light", "Light", WINDOW_EDIT_SECTIONS, "", from_app<when::photo_active>, from_app<arm::section_family>},
    {"Cmd+2", "section.color", "Color", WINDOW_EDIT_SECTIONS, "", from_app<when::photo_active>, from_app<arm::section_family>},
    {"Cmd+3", "section.effects", "Effects", WINDOW_EDIT_SECTIONS, "", from_app<when::photo_active>, from_app<arm::section_family>},
    {"Cmd+4", "section.detail", "Detail", WINDOW_EDIT_SECTIONS, "", from_app<when::photo_active>, from_app<arm::section_family>},
    {"Cmd+5", "section.optics", "Optics", WINDOW_EDIT_SECTIONS, "", from_app<when::photo_active>, from_app<arm::section_family>},
    {std::nullopt, "section.calibration", "Calibration", {}, "", from_app<when::photo_active>, from_app<arm::section_family>},
    {std::nullopt, "view.soloSections", "Solo Mode", WINDOW_EDIT_SECTIONS, "", nullptr, from_app<arm::view_solo_sections>},
    {"B", "tool.brush", "Brush", WINDOW_TOOLS, "", from_app<when::photo_active>, from_app<arm::tool_family>},
    {"L", "tool.linear", "Linear Gradient", WINDOW_TOOLS, "", from_app<when::photo_active>, from_app<arm::tool_family>},
    {"R", "tool.radial", "Radial Gradient", WINDOW_TOOLS, "", from_app<when::photo_active>, from_app<arm::tool_family>},
    {"W", "tool.wbPicker", "White Balance Selector", WINDOW_TOOLS, "", from_app<when::photo_active>, from_app<arm::tool_family>},
    {std::nullopt, "tool.none", "No Tool", {}, "", from_app<when::photo_active>, from_app<arm::tool_family>},
    {"[", "brush.smaller", "Decrease Brush Size", WINDOW_TOOLS, "", nullptr, from_app<arm::brush_smaller>},
    {"]", "brush.larger", "Increase Brush Size", WINDOW_TOOLS, "", nullptr, from_app<arm::brush_larger>},
    {"Shift+[", "brush.featherLess", "Decrease Brush Feather", WINDOW_TOOLS, "", nullptr, from_app<arm::brush_feather_less>},
    {"Shift+]", "brush.featherMore", "Increase Brush Feather", WINDOW_TOOLS, "", nullptr, from_app<arm::brush_feather_more>},
    {"Cmd+N", "dialog.newAlbum", "New Album…", FILE_MENU, "", nullptr, from_app<arm::dialog_new_album>},
    {"Cmd+Shift+N", "dialog.newFolder", "New Folder…", FILE_MENU, "", nullptr, from_app<arm::dialog_new_folder>},
    {std::nullopt, "dialog.smartAlbum", "New Smart Album…", FILE_MENU, "", nullptr, from_app<arm::dialog_smart_album>},
    {std::nullopt, "view.photoCounts", "Show Photo Counts", VIEW, "", nullptr, from_app<arm::view_photo_counts>},
    {std::nullopt, "view.sidebarSection", "Show Sidebar Section", {}, "", nullptr, from_app<arm::view_sidebar_section>},
    {std::nullopt, "view.sidebarMoveSection", "Move Sidebar Section", {}, "", nullptr, from_app<arm::view_sidebar_move_section>},
    {std::nullopt, "view.sidebarReset", "Reset Sidebar Sections", {}, "", nullptr, from_app<arm::view_sidebar_reset>},
    {"Cmd+Alt+Enter", "view.slideshow", "Slideshow", VIEW, "", nullptr, from_app<arm::view_slideshow>},
    {std::nullopt, "view.slideshowOptions", "Slideshow Options…", VIEW, "", nullptr, from_app<arm::view_slideshow_options>},
    {std::nullopt, "dialog.slideshowExport", "Export Slideshow…", VIEW, "", from_app<when::no_slideshow_export>, from_app<arm::dialog_slideshow_export>},
    {std::nullopt, "app.slideshowExport", "Export Slideshow", {}, "", from_app<when::no_slideshow_export>, from_app<arm::app_slideshow_export>},
    {std::nullopt, "slideshow.togglePause", "Pause / Resume Slideshow", {}, "", from_app<when::slideshow_playing>, from_app<arm::slideshow_control>},
    {std::nullopt, "slideshow.next", "Next Slide", {}, "", from_app<when::slideshow_playing>, from_app<arm::slideshow_control>},
    {std::nullopt, "slideshow.previous", "Previous Slide", {}, "", from_app<when::slideshow_playing>, from_app<arm::slideshow_control>},
    {std::nullopt, "slideshow.end", "End Slideshow", {}, "", from_app<when::slideshow_playing>, from_app<arm::slideshow_control>},
    {"Cmd+F11", "view.secondWindow", "Second Window", WINDOW, "", nullptr, from_app<arm::view_second_window>},
    {std::nullopt, "tool.keywordPainter", "Keyword Painter", {}, "", from_app<when::photo_active>, from_app<arm::tool_keyword_painter>},
    {std::nullopt, "view.gridInfo", "Grid Info", {}, "", nullptr, from_app<arm::view_grid_info>},
    {std::nullopt, "view.appearance", "Next Appearance Mode", {}, "", nullptr, from_app<arm::view_appearance>},
    {std::nullopt, "view.theme", "Theme", {}, "", nullptr, from_app<arm::view_theme>},
    {std::nullopt, "dialog.allMetadata", "All Metadata…", PHOTO, "", nullptr, from_app<arm::dialog_all_metadata>},
    {std::nullopt, "dialog.faceModel", "Add Face Model…", {}, "", nullptr, from_app<arm::dialog_face_model>},
    {"Cmd+Alt+N", "dialog.newSmartAlbum", "New Smart Album from Filter…", FILE_MENU, "", nullptr, from_app<arm::dialog_new_smart_album>},
    {"Cmd+Shift+P", "dialog.createPreset", "Create Preset…", PHOTO, "", from_app<when::photo_active>, from_app<arm::dialog_create_preset>},
    {std::nullopt, "dialog.autoStack", "Auto-Stack by Capture Time…", PHOTO_STACK, "", nullptr, from_app<arm::dialog_auto_stack>},
    {"Cmd+Shift+C", "dialog.copySettings", "Choose Edit Settings to Copy…", EDIT, "", from_app<when::photo_active>, from_app<arm::dialog_copy_settings>},
    {"Cmd+Alt+S", "dialog.syncSettings", "Sync Settings…", EDIT, "", from_app<when::syncable>, from_app<arm::dialog_sync_settings>},
    {"Cmd+Shift+V", "dialog.pasteSettings", "Paste Selected Settings…", EDIT, "", from_app<when::pasteable>, from_app<arm::dialog_paste_settings>},
    {"Cmd+F", "view.focusSearch", "Find…", EDIT, "", nullptr, from_app<arm::view_focus_search>},
    {std::nullopt, "dialog.export", "Export…", FILE_MENU, "", from_app<when::photo_active>, from_app<arm::dialog_export>},
    {"Cmd+P", "dialog.print", "Print…", FILE_MENU, "", from_app<when::print_ready>, from_app<arm::dialog_print>},
    {std::nullopt, "app.print", "Print to PDF", {}, "", from_app<when::print_ready>, from_app<arm::app_print>},
    {std::nullopt, "dialog.contactSheet", "Contact Sheet PDF…", FILE_MENU, "", from_app<when::print_ready>, from_app<arm::dialog_contact_sheet>},
    {std::nullopt, "app.contactSheet", "Export Contact Sheet PDF", {}, "", from_app<when::print_ready>, from_app<arm::app_contact_sheet>},
    {"Cmd+Shift+E", "photo.editInOstrel", "Edit in Ostrel", PHOTO_EDIT_IN, "", from_app<when::editor_available>, from_app<arm::photo_edit_in_ostrel>},
    {"Cmd+Alt+E", "photo.editInExternal", "Edit in Other Editor", PHOTO_EDIT_IN, "", from_app<when::editor_available>, from_app<arm::photo_edit_in_external>},
    {std::nullopt, "photo.openOriginalInExternal", "Open Original in Other Editor (RAW, no copy)", PHOTO_EDIT_IN, "", from_app<when::original_openable>, from_app<arm::photo_open_original_in_external>},
    {"Ctrl+H", "dialog.mergeHdr", "HDR…", PHOTO_MERGE, "", from_app<when::mergeable>, from_app<arm::dialog_merge_hdr>},
    {"Ctrl+M", "dialog.mergePanorama", "Panorama…", PHOTO_MERGE, "", from_app<when::mergeable>, from_app<arm::dialog_merge_panorama>},
    {std::nullopt, "dialog.mergeHdrPanorama", "HDR Panorama…", PHOTO_MERGE, "", from_app<when::mergeable>, from_app<arm::dialog_merge_hdr_panorama>},
    {"Ctrl+Alt+H", "merge.hdrLast", "HDR with Last Settings", PHOTO_MERGE, "", from_app<when::mergeable>, from_app<arm::merge_hdr_last>},
    {"Ctrl+Shift+M", "merge.panoramaLast", "Panorama with Last Settings", PHOTO_MERGE, "", from_app<when::mergeable>, from_app<arm::merge_panorama_last>},
    {std::nullopt, "merge.hdrPanoramaLast", "HDR Panorama with Last Settings", PHOTO_MERGE, "", from_app<when::mergeable>, from_app<arm::merge_hdr_panorama_last>},
    {"Cmd+Shift+I", "file.addPhotos", "Import Photos…", FILE_MENU, "", nullptr, from_app<arm::file_add_photos>},
    {std::nullopt, "file.addFolder", "Import from Folder…", FILE_MENU, "", from_app<when::folder_addable>, from_app<arm::file_add_folder>},
    {std::nullopt, "file.importLightroom", "Import Lightroom Catalog…", FILE_MENU, "", nullptr, from_app<arm::file_import_lightroom>},
    {std::nullopt, "file.addFromDevice", "Import from Device", {}, "", nullptr, from_app<arm::file_add_from_device>},
    {std::nullopt, "file.findMissing", "Find Missing Photos…", FILE_MENU, "", nullptr, from_app<arm::file_find_missing>},
    {std::nullopt, "file.backupLibrary", "Back Up Library…", FILE_MENU, "", from_app<when::backup_service>, from_app<arm::file_backup_library>},
    {std::nullopt, "file.restoreLibrary", "Restore Library from Backup…", FILE_MENU, "", from_app<when::restore_service>, from_app<arm::file_restore_library>},
    {std::nullopt, "photo.locate", "Locate Missing File…", {}, "", nullptr, from_app<arm::photo_locate>},
    {std::nullopt, "dialog.saveMetadataPreset", "Save Metadata Preset…", {}, "", nullptr, from_app<arm::dialog_save_metadata_preset>},
    {std::nullopt, "dialog.deletePreset", "Delete Preset…", {}, "", nullptr, from_app<arm::dialog_delete_preset>},
    {std::nullopt, "dialog.deletePermanently", "Delete Permanently…", {}, "", from_app<when::deleted_selected>, from_app<arm::dialog_delete_permanently>},
    {"Cmd+Q", "app.quit", "Quit Kelvara Zorva", FILE_MENU, "", nullptr, from_app<arm::app_quit>},
    {std::nullopt, "file.importPresets", "Import Profiles & Presets…", FILE_MENU, "", nullptr, from_app<arm::file_import_presets>},
    {std::nullopt, "file.exportPresets", "Export Presets…", FILE_MENU, "", from_app<when::user_presets>, from_app<arm::file_export_presets>},
    {std::nullopt, "dialog.saveMaskEffect", "Save Current Settings as New Effect Preset…", {}, "", from_app<when::mask_selected>, from_app<arm::dialog_save_mask_effect>},
    {std::nullopt, "dialog.manageMaskEffects", "Manage Effect Presets…", {}, "", nullptr, from_app<arm::dialog_manage_mask_effects>},
    {std::nullopt, "file.exportMaskEffects", "Export Effect Presets…", {}, "", from_app<when::mask_effects_exist>, from_app<arm::file_export_mask_effects>},
    {std::nullopt, "file.importKeywords", "Import Keywords…", FILE_MENU, "", nullptr, from_app<arm::file_import_keywords>},
    {std::nullopt, "file.exportKeywords", "Export Keywords…", FILE_MENU, "", nullptr, from_app<arm::file_export_keywords>},
    {std::nullopt, "file.importCurvePresets", "Import Point Curve Presets…", {}, "", nullptr, from_app<arm::file_import_curve_presets>},
    {std::nullopt, "file.exportCurvePresets", "Export Point Curve Presets…", {}, "", from_app<when::curve_presets_exist>, from_app<arm::file_export_curve_presets>},
    {"Cmd+,", "app.settings", "Settings…", EDIT, "", nullptr, from_app<arm::app_settings>},
    {std::nullopt, "app.newLibrary", "New Library…", FILE_MENU, "", from_app<when::library_switchable>, from_app<arm::app_new_library>},
    {"Cmd+O", "app.openLibrary", "Open Library…", FILE_MENU, "", from_app<when::library_switchable>, from_app<arm::app_open_library>},
    {std::nullopt, "app.recentLibraries", "Recent Libraries", {}, "", nullptr, from_app<arm::app_recent_libraries>},
    {std::nullopt, "app.clearRecentLibraries", "Clear Recent Libraries", {}, "", from_app<when::recent_libraries>, from_app<arm::app_clear_recent_libraries>},
    {std::nullopt, "app.displayProfile", "Display Profile", {}, "", nullptr, from_app<arm::app_display_profile>},
    {std::nullopt, "app.about", "About Kelvara Zorva", HELP, "", nullptr, from_app<arm::app_about>},
    {std::nullopt, "app.systemInfo", "System Info…", HELP, "", nullptr, from_app<arm::app_system_info>},
    {std::nullopt, "app.openLogFolder", "Open Log Folder", HELP, "", from_app<when::log_folder_revealable>, from_app<arm::app_open_log_folder>},
    {std::nullopt, "app.whatsNew", "What's New", HELP, "", nullptr, from_app<arm::app_whats_new>},
    {std::nullopt, "dialog.cull", "Assisted Culling…", PHOTO, "", nullptr, from_app<arm::dialog_cull>},
    {"F1", "app.help", "Kelvara Zorva Help", HELP, "", nullptr, from_app<arm::help_site>},
    {std::nullopt, "app.feedback", "Send Feedback…", HELP, "", nullptr, from_app<arm::help_site>},
    {std::nullopt, "app.website", "Kelvara Zorva Website", HELP, "", nullptr, from_app<arm::help_site>},
    {"Cmd+/", "app.shortcuts", "Keyboard Shortcuts", HELP, "", nullptr, from_app<arm::app_shortcuts>},
    {std::nullopt, "app.setShortcut", "Set Keyboard Shortcut", {}, "", nullptr, from_app<arm::app_set_shortcut>},
    {std::nullopt, "app.resetShortcuts", "Reset All Keyboard Shortcuts", {}, "", nullptr, from_app<arm::app_reset_shortcuts>},
    {std::nullopt, "app.export", "Export Now", {}, "", from_app<when::photo_active>, from_app<arm::app_export>},
    {"Cmd+R", "app.showInFinder", "Show in Finder", PHOTO, "", from_app<when::active_file_revealable>, from_app<arm::app_show_in_finder>},
    {std::nullopt, "app.openSamModelFolder", "Show in File Manager", {}, "", from_app<when::sam_folder_openable>, from_app<arm::app_open_sam_model_folder>},
    {"F2", "dialog.rename", "Rename Photos…", PHOTO, "", from_app<when::photo_active>, from_app<arm::dialog_rename>},
    {std::nullopt, "dialog.labelNames", "Edit Color Label Names…", {}, "", nullptr, from_app<arm::dialog_label_names>},
    {std::nullopt, "dialog.captureTime", "Edit Capture Time…", PHOTO, "", from_app<when::photo_active>, from_app<arm::dialog_capture_time>},
    {std::nullopt, "photo.tagFromTracklog", "Auto-Tag from Tracklog…", PHOTO, "", from_app<when::tracklog_choosable>, from_app<arm::photo_tag_from_tracklog>},
    {"Cmd+Alt+Shift+E", "app.exportPrevious", "Export with Previous", FILE_MENU, "", from_app<when::previous_export>, from_app<arm::app_export_previous>},
}};

// The UI's share of commands whose rows have no title, menu, shortcut or condition here. Some give
// a function to run, some only a follow-up, and "crop.aspect" gives both, so code that uses a row
// has to test each pointer before calling it. The follow-up is the eleventh value; the two false
// values and the {} before it are there to reach that position and cannot be dropped. With
// "mask.adjust", for example, the seventh value is null and the eleventh is
// follow_up::mask_adjust. The two Lightroom ids share one arm, so their ids are all that separates
// them.
const std::array<UiCommand, 18> ENGINE_PARTS = {{
    {std::nullopt, "library.browse", "", {}, "", nullptr, from_app<arm::library_browse>},
    {std::nullopt, "library.importLightroom", "", {}, "", nullptr, from_app<arm::lightroom_catalog>},
    {std::nullopt, "library.inspectLightroom", "", {}, "", nullptr, from_app<arm::lightroom_catalog>},
    {std::nullopt, "merge.hdrBatch", "", {}, "", nullptr, from_app<arm::merge_hdr_batch>},
    {std::nullopt, "crop.aspect", "", {}, "", nullptr, from_app<arm::crop_aspect>, false, false, {}, follow_up::crop_aspect},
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
    {std::nullopt, "denoise.toggle", "", {}, "", nullptr, from_app<arm::denoise_toggle>},
    {std::nullopt, "denoise.models.downloadCancel", "", {}, "", nullptr, from_app<arm::denoise_download_cancel>},
}};

// "tool.done" and "tool.keywordPainter" are rows of their own, so only the other tools get
// here.
const std::array<Family, 5> FAMILIES = {{
    {"section.", "", from_app<arm::section_family>, from_app<when::photo_active>},
    {"tool.", "", from_app<arm::tool_family>, from_app<when::photo_active>},
    {"panel.", "", nullptr, from_app<when::photo_active>},
    {"dialog.merge", "", nullptr, from_app<when::mergeable>},
    {"merge.", "Last", nullptr, from_app<when::mergeable>},
}};

// Adds every row of the three arrays to the table and returns the ids that the table's add handed
// back, in the order the arrays are visited. If the first call hands back nothing, the second one
// id and the third two, the result has three entries; an empty result means that no call reported
// any. FAMILIES is not added, since family reads it directly. Until this has run, the table knows
// none of these rows through this code, so it has to come before lookups through record.
std::vector<std::string_view> register_into(engine::cmd::Table& table) {
    // Holds string views, not copies of the ids, so the result is good only as long as the
    // characters behind them. The ids in the rows above are string literals, which last for the
    // whole run.
    std::vector<std::string_view> refused;
    // The arrays have different lengths, 14, 188 and 18, and are therefore different types that
    // one braced list cannot hold together. Converting each to a span of the same type makes a
    // single loop possible. The loop variable copies just a pointer and a length, never the rows,
    // so what add receives still refers to the static arrays. A further array of commands has to
    // be listed here to be registered at all.
    for (const auto records : {std::span<const UiCommand>(LANGUAGE_COMMANDS), std::span<const UiCommand>(UI_COMMANDS),
                               std::span<const UiCommand>(ENGINE_PARTS)}) {
        // The result needs a name because the insert below takes its begin and end from the same
        // vector. Writing the call twice in that line would add the rows twice and mix iterators
        // of two different temporaries.
        auto taken = table.add(records);
        // Appends rather than assigns, so that ids reported for an earlier array are not lost when
        // a later one is added without trouble.
        refused.insert(refused.end(), taken.begin(), taken.end());
    }
    // Nothing is logged or thrown for the ids collected; it is up to the caller to look at them.
    return refused;
}

// Finds the UI's row for an exact id by asking the table first for its entry and then for the
// record that the entry has under UiHandlers. The pointer refers to a row and gives the caller
// nothing to free. The caller has to test it for null before use, and a family id without a row of
// its own is not resolved here: that takes family.
const UiCommand* record(const engine::cmd::Table& table, std::string_view id) {
    // An unknown id is an ordinary case and comes back as a null pointer, for instance when the id
    // is mistyped or its array has not been registered yet.
    const auto* entry = table.find(id);
    // The null test must come first, since the entry is dereferenced to ask for its record.
    return entry ? table.front<UiHandlers>(*entry) : nullptr;
}

// Returns the first family, in array order, whose matches accepts the id. The command arrays are
// not consulted, so an id with a row of its own, such as "tool.done", is tested against the
// families just like any other; callers that want such rows to win have to look for them first.
// The "panel.", "dialog.merge" and "merge." families have a condition but a null function to run,
// so a family being found does not mean that it can run the id.
const Family* family(std::string_view id) {
    // The loop variable has to be a reference. Its address is returned, and it must point into the
    // static array; with a copy, the pointer would dangle as soon as the function returned. If two
    // prefixes ever overlap, the narrower family has to stand earlier in the array, because the
    // search stops at the first match.
    for (const auto& f : FAMILIES)
        if (f.matches(id)) return &f;
    // No family covers the id, which callers must expect: an id such as "view.detail" belongs to
    // none of the listed prefixes.
    return nullptr;
}

// Joins the titles of a menu path into one string with '>' between them and no spaces added. The
// path {"Photo", "Edit In"} gives "Photo>Edit In", {"View"} gives "View", and an empty path, as in
// rows without a menu, gives an empty string. Titles are not escaped, so a title must not contain
// '>' itself, or one level could not be told from two.
std::string menu_text(std::span<const std::string_view> menu) {
    // An owned string is built because the titles are separate literals that no single view could
    // span.
    std::string out;
    // The order of the path is kept, so the outermost menu comes first; each title is a small view
    // and is cheap to copy.
    for (const auto title : menu) {
        // Testing the text so far instead of an index keeps a separator from leading the result.
        // For {"Window", "Tools"}, out is empty at "Window" and gets no separator, then holds
        // "Window" and gets one before "Tools". An empty first title would likewise add none
        // before the second.
        if (!out.empty()) out += '>';
        out += title;
    }
    // The result belongs to the caller and does not depend on the path after this.
    return out;
}

}  // namespace zorva::ui::commands
