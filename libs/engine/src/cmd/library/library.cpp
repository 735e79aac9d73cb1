// The library group of the command table: its 67 entries in their fixed order. Entries
// whose features are not built yet carry their texts and enabled tests, without a handler.

#include <nlohmann/json.hpp>

#include "library.h"
#include "upkeep.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;

// Menu paths, outermost menu first. A row holds only a span onto one of these arrays, which does
// not own the texts, so the arrays live at namespace scope and outlast every use of the table. A
// path must not be built as a temporary inside a row. Rows that belong in no menu give empty
// braces instead.
constexpr std::string_view VIEW[] = {"View"};
// Two elements mean a submenu: library.sort and library.shuffle sit in Sort inside View. The
// length of the span is the depth of the path, so no separator or end mark is needed in the texts.
constexpr std::string_view VIEW_SORT[] = {"View", "Sort"};
// Shared by library.selectAll and library.selectNone; changing the text here moves both.
constexpr std::string_view EDIT[] = {"Edit"};
// The path for commands that sit directly in the Photo menu, such as turning, deleting and the
// metadata clipboard. The three arrays below repeat "Photo" as their first element, so renaming
// that menu means changing all four.
constexpr std::string_view PHOTO[] = {"Photo"};
// Used by photo.rate alone. The commands that raise or lower the rating have an empty path, so
// they do not show up under this submenu.
constexpr std::string_view PHOTO_RATING[] = {"Photo", "Set Rating"};
// Shared by the whole flag family, from photo.flag and the cycling and stepping commands to
// photo.pick, photo.reject and photo.unflag.
constexpr std::string_view PHOTO_FLAG[] = {"Photo", "Set Flag"};
// The submenu text is the same as the label of photo.label, but the two are separate strings:
// rewording one leaves the other as it was.
constexpr std::string_view PHOTO_LABEL[] = {"Photo", "Set Color Label"};
// Holds commands of different kinds: new albums, importing, and the upkeep of the library and its
// previews.
constexpr std::string_view FILE_MENU[] = {"File"};
// "library.filter" merges its parameters into the filter.
constexpr Keys FILTER_KEYS = Keys::fields_of<catalog::query::Filter>();

// A row needs a handler that takes the session and the parameters, while `step` takes a distance,
// so these small functions adapt one to the other. This one leaves its parameters unnamed because
// it reads none. `step` clamps to the visible list, so at the last photo the command stays there
// instead of wrapping round to the first.
Outcome next(Session& s, const Json&) { return step(s, 1); }
// The same single step with the sign turned. When the active photo is not shown, the direction
// does not matter: `step` then goes to the first photo of the list, for this command as for
// library.next.
Outcome previous(Session& s, const Json&) { return step(s, -1); }
// Moves by photos, not by grid rows: the list has no idea of columns, so the caller passes the
// distance to the cell below. In a grid five photos wide, rows 5 moves from position 7 to position
// 12; without the parameter the distance is 1, the same as library.next.
Outcome down(Session& s, const Json& params) { return step(s, rows_of(params)); }
// `rows_of` gives a positive distance of at most 2^20, so the sign is added here and negating it
// cannot overflow. From position 3, rows 5 would lead to -2, which `step` clamps to the first
// photo.
Outcome up(Session& s, const Json& params) { return step(s, -rows_of(params)); }
// The direction comes from the command, not from a parameter, so each direction can have its own
// id, shortcut and label. The parameters still go through unchanged, because `rotate` needs them
// to find the target photos.
Outcome rotate_left(Session& s, const Json& params) { return rotate(s, params, Turn::Left); }
// Differs from rotate_left only in the direction, so a change to how photos are turned belongs in
// `rotate`, where it reaches both commands.
Outcome rotate_right(Session& s, const Json& params) { return rotate(s, params, Turn::Right); }
// The axis is fixed in the same way as the direction of a turn. The flip rows have no shortcut, so
// these commands are reached by menu or by id.
Outcome flip_horizontal(Session& s, const Json& params) { return flip(s, params, Axis::Horizontal); }
// Passes the same parameters as flip_horizontal; target photos are worked out in `flip` for both
// axes.
Outcome flip_vertical(Session& s, const Json& params) { return flip(s, params, Axis::Vertical); }

// One line of the table, a plain aggregate filled by position. The members stand in the order of
// the row initializers, so adding, removing or swapping one means going through every row. Some
// neighbours have the same type, and a swap of `id` and `label` would still compile. `specs` turns
// each row into a CommandSpec and adds the one field that is the same for all of them.
struct Row {
    // Modifiers and key are joined with "+", as in "Cmd+Shift+A", and a key without modifiers
    // stands alone, as in "P" or "Left". A command without a shortcut must give nullopt: an empty
    // string would still count as a value that is present.
    std::optional<std::string_view> shortcut;
    // The id is the name a command is known by, the label is the text for people. The constants in
    // library.h, such as SOURCE, SORT and SELECT_BY, spell eight of these ids a second time and
    // the rows do not use them, so changing such an id means changing it in both places.
    std::string_view id, label;
    // Points at one of the path arrays above. Empty braces give an empty span, which is how
    // commands such as library.source or album.rename stay out of the menus.
    std::span<const std::string_view> menu;
    // Help text for the parameters, with the result after the arrow where one is described. A
    // question mark after a name marks an optional parameter and a bar separates the choices. It
    // is passed on as it stands and nothing here checks it against `keys` or the handler, so all
    // three have to be kept in step by hand.
    std::string_view params;
    // Says whether the command can run in the session as it is. A test sees only the session, as
    // has_library below shows, and never the parameters, so whatever depends on an id, a path or
    // an index is left to the handler. That is why photo.removeRegion, which names its photo and
    // box by parameter, has `always` here.
    EnabledTest enabled;
    // A plain function name from this group, or one of the small adapters above when the shared
    // function needs an extra argument.
    RunHandler run;
    // Set for each row by hand, not worked out from the handler. It is false for rows that only
    // report, such as library.folders, library.groups and library.importPreview, and for
    // photo.copyMetadata. It is true for edits, but also for selecting and for moving through the
    // photos.
    bool record;
    // The parameter names as one string with spaces between them, in alphabetical order throughout
    // the table. It may be wider than the help text: photo.pick lists advance and id, while its
    // text shows only ids. As the last member it can be left out, which gives an empty Keys; the
    // rows that do so are the ones whose text starts with empty braces. Only library.filter
    // derives its names from a type, so a field added to Filter needs no second list here.
    Keys keys;
};

// clang-format off
const Row ROWS[] = {
    {std::nullopt, "library.source", "Show Source", {},
     "{kind: all|recentlyAdded|album|recentlyDeleted|picks|missing|libraryFolder, id?: albumId, path?: "
     "a path from library.folders (for libraryFolder)}",
     always, source, true, "id kind path"},
    {std::nullopt, "library.filter", "Filter", {},
     "partial Filter: {text?, rating?, ratingOp?: atLeast|exactly|atMost, flag?: "
     "pick|reject|none|null, label?, kind?, merged?: hdr|panorama|hdrPanorama|any, edited?, date?, "
     "libraryFolder?: a path from library.folders, keyword?, person?, camera?}",
     always, filter, true, FILTER_KEYS},
    {std::nullopt, "library.folders", "Library Folders", {},
     "{} \u2192 [{name, path, count, own, volume, selectable, label?, children}] the disks and the "
     "folders the library's photos were imported from, with photo counts (subfolders included in "
     "`count`); show one with library.source {kind: libraryFolder, path} (rows with selectable false "
     "only open)",
     always, folders, false},
    {std::nullopt, "library.removeFolder", "Remove Folder from Library", {},
     "{path, disk?: bool} \u2014 move the library photos imported from this folder (and the folders "
     "inside it) to Recently Deleted; one undo step, no file is touched. A whole disk or share "
     "(`/Volumes/nas`, `C:\\`, `\\\\srv\\share`) goes only with `disk: true`, the startup disk never "
     "\u2192 {removed}",
     always, remove_folder, true, "disk path"},
    {std::nullopt, "folder.label", "Set Folder Color Label", {},
     "{path, label: red|yellow|green|blue|purple|none} \u2014 give a folder of the library (one its "
     "photos were imported from, see library.folders) a colour label, or take it off (also once its "
     "photos are gone); one undo step. The label follows the folder when it is renamed or moved with "
     "folder.rename / folder.move \u2192 {path, label}",
     always, folder_label, true, "label path"},
    {std::nullopt, "library.clearFilter", "Clear Filters", VIEW,
     "{}",
     always, clear_filter, true},
    {std::nullopt, "library.sort", "Sort", VIEW_SORT,
     "{key?: captureDate|importDate|editDate|fileName|rating|fileSize|random, ascending?: bool, "
     "group?: auto|none|day|month|year, seed?: u64 (the shuffle `random` gives)}",
     always, sort, true, "ascending group key seed"},
    {std::nullopt, "library.refresh", "Refresh View", VIEW,
     "{} \u2014 show what matches now: a view that holds its photos (`library.holdView`) lets go of "
     "the ones that stopped matching a smart album's rules, Picks or the filter bar since it was "
     "opened, sorted or last refreshed",
     always, refresh, true},
    {std::nullopt, "library.holdView", "Hold View Until Refreshed", VIEW,
     "{on?: bool (toggles when omitted)} \u2192 {hold} \u2014 when on, an edit that makes a photo stop "
     "matching the view (a keyword given in a smart album of photos without keywords, a flag taken off "
     "in Picks, a rating under the filter bar's) keeps it in the view until `library.refresh`, "
     "Reshuffle, or another source, filter or sort; photos that start matching still appear at once, "
     "and deleting a photo or taking it out of the album or folder shown still takes it out of the "
     "view. Changing a smart album's rules is another view too. Off (the default): the view follows "
     "every edit. Kept with the library's preferences; asking for the state it already has changes "
     "nothing",
     always, hold_view, true, "on"},
    {std::nullopt, "library.shuffle", "Reshuffle", VIEW_SORT,
     "{seed?: 0..2^53-1} \u2014 sort at random; without `seed` a new shuffle each time",
     always, shuffle, true, "seed"},
    {std::nullopt, "library.groups", "Date Groups", {},
     "{by?: day|month|year (default: the sort's grouping; auto = day)} \u2192 [{key, label, start, "
     "count}] date headers of the grid",
     always, groups, false, "by"},
    {std::nullopt, "library.select", "Select Photos", {},
     "{ids: [id], active?: id, mode?: replace|add|toggle|range} \u2014 every id must be a photo of the "
     "library",
     always, select, true, "active ids mode"},
    {"Cmd+A", "library.selectAll", "Select All", EDIT,
     "{}",
     always, select_all, true},
    {std::nullopt, "library.devices", "Cameras and Cards", {},
     "{} \u2192 [{name, path (its DCIM folder), root}] \u2014 mounted volumes with a DCIM folder",
     always, list_devices, false},
    {std::nullopt, "photo.copyMetadata", "Copy Metadata", PHOTO,
     "{} \u2014 title, caption, copyright (notice, status, usage terms, info URL), creator, location "
     "and keywords of the active photo",
     has_active, copy_metadata, false},
    {std::nullopt, "photo.pasteMetadata", "Paste Metadata", PHOTO,
     "{ids?, fields?: "
     "[title|caption|copyright|copyrightStatus|usageTerms|copyrightUrl|creator|location|keywords] "
     "(default: all copied)}",
     // "id" is passed over: `ids`, else the selection.
     has_selection, paste_metadata, true, "fields id ids"},
    {std::nullopt, "library.selectBy", "Select by Flag, Rating or Label", {},
     "{flag?: pick|reject|none, rating?: 0..5, ratingOp?: gte|eq|lte (default gte), label?: "
     "red|\u2026|none, add?: bool (extend the selection)} \u2014 among the photos in view",
     always, select_by, true, "add flag label rating ratingOp"},
    {"Cmd+Shift+A", "library.selectNone", "Deselect All", EDIT,
     "{}",
     always, select_none, true},
    {"Right", "library.next", "Next Photo", {},
     "{}",
     always, next, true},
    {"Left", "library.previous", "Previous Photo", {},
     "{}",
     always, previous, true},
    {"Down", "library.down", "Photo Below", {},
     "{rows?: n (photos to move forward; default 1, the grid passes the distance to the cell below)}",
     always, down, true, "rows"},
    {"Up", "library.up", "Photo Above", {},
     "{rows?: n (photos to move back; default 1, the grid passes the distance to the cell above)}",
     always, up, true, "rows"},
    {std::nullopt, "photo.rate", "Set Rating", PHOTO_RATING,
     "{rating: 0..5, ids?, advance?: bool, toggle?: bool (when every target already has this rating, "
     "clear it)}",
     has_selection, rate, true, "advance id ids rating toggle"},
    {std::nullopt, "photo.decreaseRating", "Decrease Rating", {},
     "{ids?, advance?: bool}",
     has_selection, decrease_rating, true, "advance id ids"},
    {std::nullopt, "photo.increaseRating", "Increase Rating", {},
     "{ids?, advance?: bool}",
     has_selection, increase_rating, true, "advance id ids"},
    {std::nullopt, "photo.flag", "Set Flag", PHOTO_FLAG,
     "{flag: pick|reject|none, ids?, advance?: bool}",
     has_selection, set_flag, true, "advance flag id ids"},
    {"`", "photo.cycleFlag", "Cycle Flag", PHOTO_FLAG,
     "{ids?, advance?: bool} \u2014 each photo's own flag: unflagged -> pick -> reject -> unflagged",
     has_selection, cycle_flag, true, "advance id ids"},
    {"Cmd+Up", "photo.increaseFlag", "Increase Flag Status", PHOTO_FLAG,
     "{ids?, advance?: bool} \u2014 reject -> unflagged -> pick (stops at pick)",
     has_selection, increase_flag, true, "advance id ids"},
    {"Cmd+Down", "photo.decreaseFlag", "Decrease Flag Status", PHOTO_FLAG,
     "{ids?, advance?: bool} \u2014 pick -> unflagged -> reject (stops at reject)",
     has_selection, decrease_flag, true, "advance id ids"},
    {"P", "photo.pick", "Flag as Pick", PHOTO_FLAG,
     "{ids?}",
     has_selection, pick, true, "advance id ids"},
    {"X", "photo.reject", "Flag as Reject", PHOTO_FLAG,
     "{ids?}",
     has_selection, reject, true, "advance id ids"},
    {"U", "photo.unflag", "Unflag", PHOTO_FLAG,
     "{ids?}",
     has_selection, unflag, true, "advance id ids"},
    {std::nullopt, "photo.label", "Set Color Label", PHOTO_LABEL,
     "{label: red|yellow|green|blue|purple|none, ids?}",
     has_selection, set_label, true, "advance id ids label"},
    {"Cmd+[", "photo.rotateLeft", "Rotate Left", PHOTO,
     "{ids?}",
     has_selection, rotate_left, true, "id ids"},
    {"Cmd+]", "photo.rotateRight", "Rotate Right", PHOTO,
     "{ids?}",
     has_selection, rotate_right, true, "id ids"},
    {std::nullopt, "photo.flipHorizontal", "Flip Horizontal", PHOTO,
     "{ids?}",
     has_selection, flip_horizontal, true, "id ids"},
    {std::nullopt, "photo.flipVertical", "Flip Vertical", PHOTO,
     "{ids?}",
     has_selection, flip_vertical, true, "id ids"},
    {std::nullopt, "photo.removeRegion", "Remove Face Box", {},
     "{id?, index} \u2014 remove one face / pet region (by its position in the photo's regions) from "
     "the photo in the catalog; undoable. The XMP sidecar is never rewritten for this, even with "
     "auto-write on, so reading the metadata from the file brings the region back",
     always, remove_region, true, "id index"},
    {std::nullopt, "photo.setRegion", "Resize Face Box", {},
     "{id?, index, rect: {x0, y0, x1, y1}} \u2014 set one face / pet region's box (normalized, in the "
     "photo's upright frame; clamped to the photo, at least 0.5 % each way) in the catalog; undoable. "
     "Like photo.removeRegion it never rewrites the XMP sidecar",
     always, set_region, true, "id index rect"},
    {"Delete", "photo.delete", "Delete Photo", PHOTO,
     "{ids?} \u2014 moves to Recently Deleted",
     has_selection, delete_photos, true, "id ids"},
    {std::nullopt, "photo.restore", "Restore", PHOTO,
     "{ids?}",
     has_selection, restore, true, "id ids"},
    {std::nullopt, "photo.deletePermanently", "Delete Permanently", PHOTO,
     "{ids?}",
     has_selection, delete_permanently, true, "id ids"},
    {std::nullopt, "photo.setMeta", "Edit Info", {},
     "{ids?, title?, caption?, altText?, extendedDescription?, copyright?, copyrightStatus?: "
     "unknown|copyrighted|publicDomain, usageTerms?, copyrightUrl?, creator?, location?, city?, "
     "state?, country?, gps?: \"lat, lon\" | [lat, lon] | null, keywords?: [..], addKeywords?: [..], "
     "removeKeywords?: [..]}",
     has_selection, set_meta, true, "addKeywords altText caption city copyright copyrightStatus copyrightUrl country creator extendedDescription gps id ids keywords location removeKeywords state title usageTerms"},
    {std::nullopt, "album.create", "New Album", FILE_MENU,
     "{name, parent?: folderId, folder?: bool, addSelected?: bool} \u2192 {id, skipped} (skipped: "
     "Local photos of the selection, which albums can't hold)",
     always, album_create, true, "addSelected folder name parent"},
    {std::nullopt, "album.createSmart", "New Smart Album\u2026", {},
     "{name, rules?: partial Filter (rating, ratingOp, flag, label, kind, edited, keyword, camera, "
     "lens, dateFrom, dateTo, date, text, album, ruleSet: {match: all|any|none, rules: [{field, op, "
     "value} | {group: ruleSet}]} \u2014 see album.ruleFields), parent?: folderId} \u2014 without "
     "`rules`, saves the current view (source + filter)",
     always, album_create_smart, true, "name parent rules"},
    {std::nullopt, "album.ruleFields", "Smart Album Rule Fields", {},
     "{} \u2192 [{field, label, kind (text|keywords|number|date|choice|bool|album: an album id), group "
     "(field-menu submenu, null at the top level), ops: [{op, label}], choices? (ids), choiceLabels? "
     "({id: label})}] for ruleSet rules, in menu order",
     always, album_rule_fields, false},
    {std::nullopt, "album.setRules", "Edit Smart Album", {},
     "{id, rules?: partial Filter merged onto the current rules (null clears a field), replace?: bool, "
     "fromView?: bool (use the current view), name?: also rename it (blank keeps the name) \u2014 one "
     "undo step, both or neither}",
     always, album_set_rules, true, "fromView id name replace rules"},
    {std::nullopt, "album.rename", "Rename Album", {},
     "{id, name}",
     always, album_rename, true, "id name"},
    {std::nullopt, "album.delete", "Delete Album", {},
     "{id} \u2014 deletes the album or folder and its descendants, keeping photos in the library; one "
     "undo step",
     always, album_delete, true, "id"},
    {std::nullopt, "album.move", "Move Album", {},
     "{id, parent?: folderId|null}",
     always, album_move, true, "id parent"},
    {std::nullopt, "album.reorder", "Reorder Album", {},
     "{id, parent?: folderId|null, before?: albumId|null} \u2014 places the album (or folder) in "
     "`parent` (default: where it is; null: the top level) before the sibling `before` of the same "
     "kind, or last of its kind; the folder is then ordered by hand. One undo step. \u2192 {changed}: "
     "how many edits it took (0: already there)",
     always, album_reorder, true, "before id parent"},
    {std::nullopt, "album.sort", "Sort Albums by Name", {},
     "{parent?: folderId|null} \u2014 drops the hand order of the albums inside the folder (default: "
     "the top level), so they are listed by name \u2192 {changed}: how many albums lost their place",
     always, album_sort, true, "parent"},
    {std::nullopt, "album.addPhotos", "Add to Album", PHOTO,
     "{id: albumId, ids?: [photoIds]} (default: selection) \u2192 {added, skipped}; Local photos are "
     "skipped (albums hold library photos), only Local ones is an error",
     has_library_selection, album_add_photos, true, "id ids"},
    {std::nullopt, "album.toggleTarget", "Add to Target Album", {},
     "{ids?} \u2014 B: adds the photos to the target album (the Quick Collection unless one is set), "
     "or removes them when they're all in it \u2192 {album, added, skipped}; Local photos are skipped",
     has_library_selection, album_toggle_target, true, "ids"},
    {std::nullopt, "album.setTarget", "Set as Target Album", {},
     "{id: albumId | null} (null = the Quick Collection)",
     always, album_set_target, true, "id"},
    {std::nullopt, "album.clearQuick", "Clear Quick Collection", {},
     "{}",
     always, album_clear_quick, true},
    {std::nullopt, "library.autoImport", "Auto Import Settings", {},
     "{folder?: path | null (off), copy?: bool (copy into the library's Originals, else add in place), "
     "album?: name | null} \u2014 a watched folder whose new photos are added as they arrive "
     "(library.autoImportScan; the app scans every few seconds) \u2192 the settings",
     always, auto_import, true, "album copy folder"},
    {std::nullopt, "library.autoImportScan", "Auto Import Now", {},
     "{listing?: [[path, size, modified?]] (the folder as listed by the caller, e.g. on a worker thread; "
     "modified: its time in nanoseconds since 1970), start?: "
     "bool (false: return the `library.import` params as `import` instead of importing)} \u2014 add "
     "the watched folder's new photos (files the library doesn't have yet; partial / still-copying "
     "files wait for the next scan) \u2192 {imported, folder, warnings?: [{path, code, profile?, "
     "mode?, fields?}], import?}",
     always, auto_import_scan, true, "listing start"},
    {std::nullopt, "album.removePhotos", "Remove from Album", PHOTO,
     "{id?: albumId (default: the album on screen), ids?} \u2014 takes the photos out of the album "
     "only: they stay in the library and in their folders (issue #1805; photo.delete removes them from "
     "the library) \u2192 {removed, album: name}",
     has_selection, album_remove_photos, true, "id ids"},
    {std::nullopt, "album.setCover", "Set as Album Cover", {},
     "{id: albumId, photo?: photoId}",
     has_active, album_set_cover, true, "id photo"},
    {std::nullopt, "library.inspectLightroom", "Inspect Lightroom Catalog", {},
     "{path: .lrcat} \u2192 {photos, collections, missing, warnings}; read-only, no Lightroom required",
     always, inspect_lightroom, false, "path"},
    {std::nullopt, "library.importLightroom", "Import Lightroom Catalog", {},
     "{path: .lrcat, updateExisting?: false}; direct import of paths, ratings, flags, metadata, "
     "keywords, collections, virtual copies & mapped edits. Archives source settings/history first. "
     "Existing edited photos are preserved unless updateExisting=true; source catalog is read-only.",
     always, import_lightroom, true, "path updateExisting"},
    {std::nullopt, "library.importPreview", "Review Import", {},
     "{paths: [file or folder (recursive)]} \u2192 {candidates: [{path, name, format, kind, width, "
     "height, fileSize, captured, duplicate?: path|content, existing?, error?, previewOnly?: why a raw "
     "can only be shown from its embedded preview}], duplicates, scanned} \u2014 nothing is added",
     always, import_preview, false, "paths"},
    {"Cmd+Shift+I", "library.import", "Import Photos", FILE_MENU,
     "{paths: [file or folder (recursive)], mode?: add|copy|move (add = reference the files in place; "
     "copy = into the library's Originals/YYYY/YYYY-MM-DD/; move = as copy, then each original and its "
     "XMP sidecars are removed from the source \u2014 only after the copy is verified (a hard link on "
     "the same volume, else copied, synced and compared byte for byte) and its catalog record is "
     "saved; failed, duplicate and unchecked files keep their sources; a taken name gets -1, -2\u2026; "
     "undo removes the photos from the library but leaves the files at the destination), destination?: "
     "folder for copies / moves, organize?: date (YYYY/YYYY-MM-DD) | month (YYYY/YYYY-MM) | flat | a "
     "folder template, e.g. `{date:%Y}/{date:%Y%m%d}` \u2192 2026/20260114 (the template's `/` make "
     "the folders, each level expanded with the rename tokens and made a safe folder name: never "
     "outside the destination; must be relative, no `..`; a level with missing metadata is `unknown`) "
     "\u2014 dated by capture time, else the import time, rename?: file-name template for copies, "
     "original extension added (tokens: {name} {num} {seq} {seq:N} {date} {date:%Y%m%d} {folder} "
     "{camera} {lens} {iso} {rating} {title} {creator} {ext}; photo.renameTokens explains each; blank "
     "= keep names), renameStart?: 1, metadataPreset?: name, dng?: bool (copy raws as DNG; copy only), "
     "local?: bool (browsing: the photos stay out of the library, like library.browse; not with move), "
     "album?: albumId, albumName?: new album, preset?: presetId, keywords?: [..], onDeleted?: "
     "restore|skip|fresh (a file that is in Recently Deleted: restore (default) = bring the photo back "
     "with its edits \u2014 relinked to the file when its own is gone, skip = leave it there and say "
     "so, fresh = delete the trashed record and import the file as new)} \u2192 {imported, duplicates: "
     "[{path, existing, reason, existingDeleted?}], restored?: [photoId], failed, warnings?: [{path, "
     "code: cameraProfile|uprightGeometry|unmappedXmp, profile?, mode?: "
     "off|auto|level|vertical|full|guided|unknown, fields?}], moved?: [{from, to, sidecars?}], kept?: "
     "[{path, reason}] (move: sources left in place and why), album?}",
     always, import_photos, true, "album albumName destination dng keywords local metadataPreset mode onDeleted organize paths preset rename renameStart"},
    {std::nullopt, "library.info", "Library Info", {},
     "{}",
     always, info, false},
    {std::nullopt, "library.compact", "Optimize Library", FILE_MENU,
     "{}",
     has_library, compact, true},
    {std::nullopt, "library.clearPreviews", "Clear Preview Cache", FILE_MENU,
     "{}",
     always, clear_previews, true},
};
// clang-format on

}  // namespace

// The enabled test of library.compact. It stands outside the unnamed namespace, so it has external
// linkage and other groups can use the same test and give the same reason.
Enabled has_library(const Session& s) {
    // The pointer is tested first, since a session may have no storage at all and reading
    // `persistent` through a null pointer would be undefined. Storage that is there but not
    // persistent counts as no library too. The empty result means the command may run.
    if (s.library.storage && s.library.storage->persistent) return {};
    // The refusal carries a text, so the caller can tell the user why the command is not available
    // instead of only that it is not. Both cases, no storage and storage kept in memory, end here
    // with the same words.
    return not_now("no library is open (in-memory session)");
}

// Copies the static rows into the form the command table takes. The views and spans are copied,
// not the characters behind them; those are literals and namespace-scope arrays, which last as
// long as the program. Each call builds a new vector that belongs to the caller, so changing the
// result leaves ROWS as it is.
std::vector<CommandSpec> specs() {
    std::vector<CommandSpec> out;
    // The number of rows is known at compile time, so one allocation is enough and the entries are
    // not moved while the vector grows. The size is taken from the array itself and needs no care
    // when a row is added.
    out.reserve(std::size(ROWS));
    // Goes from top to bottom, so the order of the rows is the order of the commands. The fields
    // below are given by position and must follow the members of CommandSpec; the `false` between
    // `record` and `keys` has no column in Row, because it is the same for the whole group.
    for (const Row& r : ROWS)
        out.push_back({r.shortcut, r.id, r.label, r.menu, r.params, r.enabled, r.run, r.record, false, r.keys});
    // A row that should differ in that fixed field would need a new member in Row, and with it a
    // value in every row that fills the members after it.
    return out;
}

}  // namespace zorva::engine::cmd::library
