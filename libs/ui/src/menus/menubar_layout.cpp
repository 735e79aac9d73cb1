// The fixed order of the six top-level menus.

#include <array>

#include "zorva/ui/menus/menubar.h"

namespace zorva::ui::menubar {
namespace {

// Holds the contents of the six top-level menus as constant tables of text lines and looks a table
// up by its menu's title. A line is a command id such as "file.addPhotos", a "@" followed by the
// English title of a submenu, or "---" between groups. MENU_LAYOUT ties each table to its title,
// and layout walks that array and hands out a view of the matching table, not a copy. Tables and
// literals have static storage, so such a view stays valid for the whole run.
constexpr std::string_view FILE_LAYOUT[] = {
    "file.addPhotos", "file.addFolder", "@Import from Device", "---",
    "app.newLibrary", "app.openLibrary", "@Open Recent Library", "file.backupLibrary", "file.restoreLibrary", "---",
    "dialog.newAlbum", "dialog.newFolder", "dialog.smartAlbum", "dialog.newSmartAlbum", "---",
    "file.importPresets", "file.exportPresets", "file.importKeywords", "file.exportKeywords", "---",
    "dialog.export", "app.exportPrevious", "@Export with Preset", "---",
    "library.toggleAutoWriteXmp", "@Previews", "---",
    "app.quit",
};

constexpr std::string_view EDIT_LAYOUT[] = {
    "edit.undo", "edit.redo", "---",
    "develop.copy", "dialog.copySettings", "develop.paste", "dialog.pasteSettings", "dialog.syncSettings",
    "develop.autoSync", "---",
    "library.selectAll", "library.selectNone", "@Select by", "---",
    "view.focusSearch", "---",
    "app.settings",
};

// Titles such as "@Sort" or "@Grid Info" must match, without the "@", the strings that
// view_submenu compares with; a different spelling here would get nullopt from it.
constexpr std::string_view VIEW_LAYOUT[] = {
    "view.photoGrid", "view.squareGrid", "@Grid Info", "view.thumbSizeUp", "view.thumbSizeDown", "view.detail",
    "view.compare", "view.survey", "view.people", "---",
    "view.leftPanel", "@Sidebar Sections", "view.photoCounts", "view.faceBoxes", "view.focusPoint",
    "view.zoomToFocus", "view.filmstrip", "view.histogram", "view.navigator", "view.infoOverlay", "@Loupe Overlay",
    "@Appearance", "---",
    "view.fullScreenPreview", "view.lightsOut", "view.enterFullScreen", "---",
    "view.showOriginal", "view.beforeAfter", "view.beforeAfterSplit", "@Before/After Settings", "---",
    "view.zoomIn", "view.zoomOut", "view.zoomToggle", "view.zoomFit", "view.zoom100", "---",
    "view.clipping", "view.visualizeHdr", "view.softProof", "view.maskOverlay", "view.maskOverlayAll",
    "view.maskOverlayMode", "view.maskOverlayColor", "view.maskPins", "@Tool Overlay", "view.cropOverlay", "---",
    "@Sort", "@Stacks", "view.filterBar", "library.clearFilter", "library.refresh", "library.holdView", "---",
    "compare.swap", "compare.makeSelect",
};

// "@Stack" here and "@Stacks" in View are two different titles, one letter apart.
constexpr std::string_view PHOTO_LAYOUT[] = {
    "@Add to Album", "---",
    "@Set Rating", "@Set Flag", "@Set Color Label", "@Metadata Preset", "view.autoAdvance", "---",
    "photo.rotateLeft", "photo.rotateRight", "photo.flipHorizontal", "photo.flipVertical", "---",
    "version.create", "photo.virtualCopy", "@Stack", "@Photo Merge", "---",
    "develop.auto", "develop.treatment", "develop.reset", "develop.updateProcess", "dialog.createPreset", "---",
    "photo.saveMetadataToFile", "photo.readMetadataFromFile", "photo.reload", "photo.readFocusPoints",
    "app.showInFinder", "dialog.rename", "dialog.captureTime", "photo.tagFromTracklog", "---",
    "album.removePhotos", "photo.delete", "photo.restore", "photo.deletePermanently", "library.emptyRecentlyDeleted",
};

constexpr std::string_view WINDOW_LAYOUT[] = {
    "panel.edit", "panel.crop", "panel.remove", "panel.masking", "panel.redeye", "---",
    "panel.presets", "panel.versions", "panel.activity", "panel.info", "panel.keywords", "---",
    "@Edit Sections", "@Tools",
};

constexpr std::string_view HELP_LAYOUT[] = {
    "app.feedback", "---", "app.website", "---",
    "app.whatsNew", "app.shortcuts", "app.systemInfo", "app.openLogFolder", "---",
    "app.about",
};

// The span hides the length of the array behind it, so tables of different sizes (10 lines for
// Help, 14 for Window) fit one type. It owns nothing.
struct Layout {
    std::string_view title;
    std::span<const std::string_view> lines;
};

// The size is written out: a seventh entry needs the 6 raised, while a missing one would leave an
// element with an empty title that layout("") matches.
constexpr std::array<Layout, 6> MENU_LAYOUT{{
    {"File", FILE_LAYOUT},
    {"Edit", EDIT_LAYOUT},
    {"View", VIEW_LAYOUT},
    {"Photo", PHOTO_LAYOUT},
    {"Window", WINDOW_LAYOUT},
    {"Help", HELP_LAYOUT},
}};

}  // namespace

// The comparison is exact and case-sensitive, on the English title: "Edit" finds its table, "edit"
// or a translated title does not.
std::span<const std::string_view> layout(std::string_view title) {
    for (const Layout& l : MENU_LAYOUT)
        if (l.title == title) return l.lines;
    // An unknown title gives an empty span, so a caller's loop over the lines simply runs zero
    // times.
    return {};
}

}  // namespace zorva::ui::menubar
