// The group of the rename, capture-time, track-log and colour-label commands: eleven entries
// in their fixed order, none with a shortcut or a menu place.

#include "handlers.h"
#include "zorva/engine/cmd/library/manage.h"

namespace zorva::engine::cmd::manage {
namespace {

// Builds the table that ties each command id to its label, parameter help, enabled test, handler
// and accepted parameter names. The rows pass through one helper that fills in the fields the
// whole group has in common. Commands that work on photos need a selection, while the template
// help and the label commands are always enabled. The two rename rows share one help text, as
// rename_args reads the same parameters for both.
constexpr std::string_view RENAME_PARAMS =
    "{template: e.g. `{date}_{name}`, `Trip-{seq:3}` (tokens: {name} {num} {seq} {seq:N} {date} {date:%Y%m%d} "
    "{folder} {camera} {lens} {iso} {rating} {title} {creator} {ext}; photo.renameTokens explains each), start?: "
    "first sequence number (1), ids?} \u2014 renames the files on disk (sidecars too, never overwriting: collisions "
    "get -1, -2\u2026); undoable";

// `record` is false in the rows whose handlers only report (template help, preview, label names,
// label sets) and true in those that can change something; photo.autoTagTracklog has true although
// it can be run dry.
CommandSpec row(std::string_view id, std::string_view label, std::string_view params, EnabledTest enabled,
                RunHandler run, bool record, Keys keys = {}) {
    // The values are matched to CommandSpec by position, so their order must follow its fields;
    // two neighbours of the same type, such as `id` and `label`, could be swapped without a
    // compile error.
    return {std::nullopt, id, label, {}, params, enabled, run, record, false, keys};
}

}  // namespace

// The last argument of a row names the parameters in one string, separated by spaces. For
// photo.setCaptureTime, `each`, `hours`, `shift` and `time` are read by the handler itself, while
// `id` and `ids` aren't: it hands the parameters to Session::targets. A handler that starts to
// read another parameter needs it added here and in the help text. The two rows without this
// argument, label.names and label.sets, have handlers that ignore their parameters.
std::vector<CommandSpec> specs() {
    return {
        row("photo.renameTokens", "Rename Template Tags",
            "{} \u2192 {tokens: [{tag, aliases, meaning, example}], dateDirectives: [{directive, meaning}], notes: "
            "[..], sample} \u2014 the file-name template tags shared by photo.rename, library.import (rename) and "
            "app.export (naming); examples are for a sample photo",
            always, rename_tokens, false, Keys::any()),  // the same answer whatever it is given
        row("photo.renamePreview", "Rename Preview", RENAME_PARAMS, has_selection, rename_preview, false, "id ids start template"),
        row("photo.rename", "Rename Photos", RENAME_PARAMS, has_selection, rename_photos, true, "id ids start template"),
        row("photo.setCaptureTime", "Edit Capture Time",
            "{ids?, time?: `2026-09-30T14:05:00` (the active photo gets it, the others shift by the same amount), "
            "each?: bool (every photo gets `time`), shift?: seconds, hours?: time-zone shift in hours} \u2192 "
            "{changed, captured: [..]}",
            has_selection, set_capture_time, true, "each hours id ids shift time"),
        row("photo.autoTagTracklog", "Auto-Tag Photos from Tracklog",
            "{path?: GPX file | gpx?: GPX text, ids?, offset?: camera clock's UTC offset for photos whose capture "
            "time has no zone (`+02:00`, or hours; default UTC), maxGap?: seconds (600), replace?: bool (also "
            "photos that already have GPS), dryRun?: bool} \u2192 {tagged, interpolated, nearest, skipped: "
            "{noTime, outside, hasGps}, assumedUtc, points, start, end, photos: [{id, gps, match}]} \u2014 "
            "positions from the track log by capture time; one undo step",
            has_selection, auto_tag_tracklog, true, "dryRun gpx id ids maxGap offset path replace"),
        row("label.names", "Color Label Names", "{} \u2192 [{label, name, custom}]", always, label_names, false),
        row("label.setNames", "Edit Color Label Names",
            "{names: {red?: name|null, yellow?, green?, blue?, purple?}} \u2014 null or empty restores the "
            "colour's name",
            always, set_label_names, true, "names"),
        row("label.sets", "Color Label Sets",
            "{} \u2192 {sets: [{name, names: [red, yellow, green, blue, purple], builtin}], current: name|null}",
            always, label_sets, false),
        row("label.applySet", "Apply Color Label Set", "{name} \u2014 use a set's label names (undoable)", always,
            apply_label_set, true, "name"),
        row("label.saveSet", "Save Color Label Set",
            "{name} \u2014 save the current label names as a set (replaces a user set of that name)", always,
            save_label_set, true, "name"),
        row("label.deleteSet", "Delete Color Label Set", "{name} \u2014 user sets only", always, delete_label_set,
            true, "name"),
    };
}

}  // namespace zorva::engine::cmd::manage
