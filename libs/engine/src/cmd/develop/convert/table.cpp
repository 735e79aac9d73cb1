// The command rows of the conversion, duplicate, reload and edit-copy commands.

#include "zorva/engine/cmd/develop/convert.h"

namespace zorva::engine::cmd::convert {
namespace {

// Shared by the rows that appear in the Photo menu. The edit-copy row gives an empty list instead.
constexpr std::string_view CONVERT_MENU[] = {"Photo"};

}  // namespace

// The conversion row stands in a list of its own, apart from the rows in `edit_specs`. The last
// text names the parameters the row takes, so a parameter added to the handler belongs there and
// in the help text.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "photo.convertToDng", "Convert to DNG", CONVERT_MENU,
         "{ids?} \u2014 write each raw photo as a lossless DNG next to it (settings embedded) and relink the "
         "photo to it; originals are kept \u2192 {converted: [{id, path, original}], skipped}",
         has_selection, convert, true, false, "id ids"},
    };
}

// Duplicate and reload ask for a selection, while the edit copy asks only for an active photo. The
// help texts repeat facts held in the handlers, such as the limit of 50 photos, the 16-bit default
// and the "-copy" and "-Edit" names, so a change there has to be made here as well.
std::vector<CommandSpec> edit_specs() {
    return {
        {std::nullopt, "photo.duplicate", "Duplicate", CONVERT_MENU,
         "{ids?} \u2014 copy each photo's file next to it (`-copy`) and add it with the same settings, metadata "
         "and albums (a real file, unlike a virtual copy) \u2192 {ids}",
         has_selection, duplicate, true, false, "id ids"},
        {std::nullopt, "photo.reload", "Reload from Disk", CONVERT_MENU,
         "{ids?} \u2014 re-read photos whose files changed on disk (e.g. saved by an external editor), or raws "
         "shown from their embedded preview that can be decoded now; camera fields the catalog lacks are filled "
         "in, and so is the lens data the file carries (an untouched photo then gets its lens correction turned "
         "on as import would; an edited one keeps its settings) \u2192 {reloaded}",
         has_selection, reload, true, false, "id ids"},
        {std::nullopt, "photo.editExternal", "Edit Copy for External Editor", {},
         "{ids?, colorSpace?: adobeRgb (default) | proPhoto | displayP3 | srgb, format?: tiff (default) | psd, "
         "bitDepth?: 16 (default) | 8, dir?} \u2014 render each selected photo (or `ids`, at most 50) with its "
         "edits as `<name>-Edit.tif` (or `.psd`, flat, which Ostrel saves back to in place) next to it, add each "
         "stacked on its original and select the copies \u2192 {path, id, original (the first copy), copies: "
         "[{path, id, original}]} (the app then opens them in the external editor)",
         has_active, edit_external, true, false, "bitDepth colorSpace dir format id ids"},
    };
}

}  // namespace zorva::engine::cmd::convert
