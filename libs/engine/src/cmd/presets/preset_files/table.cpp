// The two command-table rows of the preset files, with their handlers.

#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/cmd/presets/preset_files.h"

namespace zorva::engine::cmd::preset_files {

// Builds the rows afresh on each call and returns them by value, so the caller owns the vector.
std::vector<CommandSpec> specs() {
    // Fields are filled by position: after the help text come the availability check, the handler,
    // two flags and the accepted keys. The keys are one string of names separated by spaces and
    // have to agree with the names in the help text; import takes dryRun, group and paths in both
    // places. The export handler is named `export_` because `export` is a C++ keyword.
    return {
        {std::nullopt, "preset.import", "Import Presets", {},
         "{paths: [file or folder], group?, dryRun?} \u2014 .bnpreset, XMP presets, .lrtemplate, photos carrying "
         "edits (DNG/JPEG/TIFF \"DNG presets\"), Luminar looks (.lmp, .mplumpack collections) and .zip bundles "
         "of these; folders give their name as group; crs: fields mapped per docs/xmp-interop.md; local "
         "adjustment presets (Lightroom .lrtemplate, Camera Raw local .xmp, .bneffect) become mask effects "
         "(`mask.effects`; divider presets become their groups); a profile the preset names applies when it was "
         "imported with profile.import (before or after) \u2192 {imported: "
         "[{id,name,group,file,unmapped,profile: {name, id}|null}], skipped, failed, effects: "
         "[{name,group,file,unmapped}], effectDividers: [{name,group,file}]}",
         always, import, true, false, "dryRun group paths"},
        {std::nullopt, "preset.export", "Export Presets", {},
         "{path, ids?: [presetId], group?: name} (default: all user presets) \u2192 {path, count}; writes a "
         ".bnpreset JSON file",
         always, export_, true, false, "group ids path"},
    };
}

}  // namespace zorva::engine::cmd::preset_files
