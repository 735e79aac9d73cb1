// The end of an import task: its batches folded into one undo step, and one short report —
// a toast, or the photos the library already held shown and selected.

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tasks/import_common.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/texts/system_errors.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::import {

namespace {

using nlohmann::json;

// Names the merged undo step. With 0 imported and 4 restored it takes the Restore form, with 3 and
// 2 the combined one; an import that brought in nothing falls to the last form with a count of 0.
std::string undo_label(const ImportTask& t) {
    if (t.imported == 0 && t.restored != 0) return fmt::format("Restore {} Photo{}", t.restored, ending(t.restored));
    if (t.restored != 0) return fmt::format("Add {} Photo{}, restore {}", t.imported, ending(t.imported), t.restored);
    return fmt::format("Add {} Photo{}", t.imported, ending(t.imported));
}

// Covers the modes that can be recalculated. xmp_warning_text deals with Off, Guided and Unknown
// before calling it, and passes the name through i18n::tr, so these strings also serve as
// translation keys.
std::string_view mode_name(engine::ImportUprightMode mode) {
    using M = engine::ImportUprightMode;
    switch (mode) {
        case M::Auto: return "Auto";
        case M::Level: return "Level";
        case M::Vertical: return "Vertical";
        case M::Full: return "Full";
        default: return "";
    }
}

// False for options that are not an object, for a missing key and for a value that is not a
// string. The type is tested first because json's get<std::string>() throws on any other type.
bool option_is(const ImportTask& task, std::string_view key, std::string_view value) {
    const json& options = task.options;
    if (!options.is_object()) return false;
    const auto found = options.find(key);
    return found != options.end() && found->is_string() && found->get<std::string>() == value;
}

// Only duplicates came in: they are shown and selected; false when there is nothing to show.
bool show_duplicates(const TaskScope& scope, const ImportTask& task) {
    // Photos in Recently Deleted take precedence: if duplicates 4, 7 and 9 include 7 as deleted,
    // only 7 is shown, in that source. With none deleted, all of them are shown in All Photos.
    auto ids = deleted_of(scope, task.duplicate_ids);
    std::string kind = "recentlyDeleted";
    if (ids.empty()) {
        ids = task.duplicate_ids;
        kind = "all";
    }
    std::sort(ids.begin(), ids.end());
    // unique removes neighbours only, hence the sort before it. Several files can match one photo,
    // and the toast should count that photo once.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const auto& catalog = scope.session.library.catalog;
    // A photo may be gone from the catalog by the time the task ends; selecting or counting it
    // would be wrong, so it is dropped before the emptiness test.
    std::erase_if(ids, [&](PhotoId id) { return !catalog.find_photo(id); });
    // The source is switched before the selection is made, so that the photos are in view when
    // selected. If the switch fails, false sends finish() on to the ordinary summary.
    if (ids.empty() || !scope.commands.run_typed("library.source", json{{"kind", kind}})) return false;
    json listed = json::array();
    for (const auto id : ids) listed.push_back(id.value);
    (void)scope.commands.run_typed("library.select", json{{"ids", std::move(listed)}});
    scope.state.left_panel = true;
    const auto n = ids.size();
    scope.commands.toast_for(kind == "all" ? said("Already in the library: {} photo{} selected in All Photos", n, ending(n))
                                : said("Already in the library, in Recently Deleted: {} photo{} selected \u00b7 "
                                       "right-click \u25b8 Restore, or Delete Permanently to import afresh",
                                       n, ending(n)),
                  DUPLICATES_SECONDS);
    return true;
}

// Why a file was not imported, in words: the system's refusal as its reason, else the
// engine's message with the file's path left out.
std::string failure_why(const std::pair<std::string, std::string>& failure) {
    const auto& [name, message] = failure;
    if (texts::holds_system_error(message)) return texts::system_words(texts::system_error_number(message)).why;
    // "/…/IMG_1.jpg: not a picture" reads "not a picture" beside the file's name.
    const std::string lead = "/" + name + ": ";
    // A nameless failure keeps its whole message, since the lead would shrink to "/: " and could
    // cut the text at an unrelated place.
    if (const auto at = message.find(lead); !name.empty() && at != std::string::npos) return message.substr(at + lead.size());
    return message;
}

// " · “IMG_1.jpg” wasn't imported: {why}", or for several the first named and the rest
// counted; what the user can do after a refusal of the system. Empty without failures.
std::string failures_text(const ImportTask& t) {
    // The wording depends on both the failure count and the list of failures, as the count may be
    // larger than what the list names.
    if (t.failed == 0) return {};
    std::string text;
    // The single form needs exactly one failure that is listed and has a name; one without a name
    // goes to the general form, which can do without it.
    if (t.failed == 1 && t.failures.size() == 1 && !t.failures.front().first.empty()) {
        text = said(" \u00b7 “{}” wasn't imported: {}", t.failures.front().first, failure_why(t.failures.front()));
    } else {
        std::string named;
        std::uint64_t listed = 0;
        for (const auto& f : t.failures) {
            if (f.first.empty()) continue;
            if (!named.empty()) named += ", ";
            named += said("“{}” ({})", f.first, failure_why(f));
            ++listed;
        }
        text = t.failed == 1 ? said(" \u00b7 1 file wasn't imported") : said(" \u00b7 {} files weren't imported", t.failed);
        if (!named.empty()) text += ": " + named;
        // With 5 failures of which two are listed by name, the text names both and ends in "and 3
        // more". With no names at all the leading count already covers everything, so only the
        // first reason is added.
        if (t.failed > listed && listed > 0) text += said(" and {} more", t.failed - listed);
        if (named.empty() && !t.failures.empty()) text += ": " + failure_why(t.failures.front());
    }
    // One remedy is enough: the first system refusal supplies it and the loop stops, so several
    // failed files do not repeat the advice.
    for (const auto& f : t.failures)
        if (texts::holds_system_error(f.second)) {
            text += ". " + texts::system_words(texts::system_error_number(f.second)).remedy;
            break;
        }
    return text;
}

// Builds the report from a headline and optional parts. Cancellation decides the headline first,
// so a cancelled import is never reported as plainly finished, whatever it had added by then.
std::string summary(const TaskScope& scope, const ImportTask& t) {
    std::string text;
    if (t.cancelled)
        text = said("Import cancelled \u00b7 {} photo{} added", t.imported, ending(t.imported));
    else if (t.imported == 0 && t.restored != 0)
        text = said("Restored {} photo{} from Recently Deleted", t.restored, ending(t.restored));
    else
        text = said("Imported {} photo{}", t.imported, ending(t.imported));
    // Adds the restored count unless the headline has just given it. 0 imported and 4 restored is
    // already "Restored 4"; 3 and 4, or a cancelled import with 4, get the extra part.
    if (t.restored != 0 && (t.imported != 0 || t.cancelled)) text += said(" \u00b7 {} restored from Recently Deleted", t.restored);
    if (option_is(t, "mode", "move")) {
        text += said(" \u00b7 {} moved", t.moved);
        if (t.kept != 0) text += said(" \u00b7 {} original{} left at the source", t.kept, ending(t.kept));
    }
    if (t.duplicates != 0) {
        text += said(" \u00b7 {} duplicate{} skipped", t.duplicates, ending(t.duplicates));
        // deleted_of returns distinct photos, so two skipped files that match the same deleted
        // photo count once in the brackets.
        if (const auto deleted = deleted_of(scope, t.duplicate_ids); !deleted.empty())
            text += said(" ({} in Recently Deleted)", deleted.size());
    }
    text += failures_text(t);
    return text;
}

}  // namespace

// Closes an import task: first the undo steps, then at most one toast. The undo merge comes before
// every early return, so background imports get their single step as well.
void finish(const TaskScope& scope, ImportTask task) {
    auto& session = scope.session;
    const std::uint64_t depth = undo_depth(scope);
    // Folds the steps added since the task's mark: mark 12 and depth 15 merge 3. The comparison
    // guards the unsigned subtraction, which would wrap to a huge count if the depth had fallen
    // below the mark.
    engine::UndoSteps{session}.merge(depth > task.undo_mark ? depth - task.undo_mark : 0, undo_label(task));

    // Auto and local tasks leave the source and selection alone, since the user may be working
    // elsewhere. The tests run from most to least pressing and only the first match speaks; an
    // Auto Import that added nothing and met no failure or warning stays silent.
    if (task.is_auto || task.local) {
        if (!task.warnings.empty())
            scope.commands.toast_for(xmp_warnings_text(task.warnings), WARNING_SECONDS);
        else if (task.is_auto && task.failed != 0)
            scope.commands.toast_for(said("Auto Import: added {} photo{}", task.imported, ending(task.imported)) + failures_text(task),
                          WARNING_SECONDS);
        else if (task.is_auto && task.imported != 0)
            scope.commands.toast_for(said("Auto Import: added {} photo{}", task.imported, ending(task.imported)), RESULT_SECONDS);
        else if (task.local && task.failed != 0)
            scope.commands.toast_for(said("{} photo{} not readable", task.failed, ending(task.failed)), RESULT_SECONDS);
        return;
    }
    // Selects the first photo unless view_touched is set, so a late finish does not pull the user
    // away. If the photo is not among the visible ones, the source goes to All Photos first,
    // because the selection should land on something shown.
    if (task.first && !task.view_touched) {
        const auto& visible = session.visible();
        if (std::find(visible.begin(), visible.end(), *task.first) == visible.end())
            (void)scope.commands.run_typed("library.source", json{{"kind", "all"}});
        (void)scope.commands.run_typed("library.select", json{{"ids", json::array({task.first->value})}});
    }
    // Any failure, warning or cancellation has to be reported in words, so the duplicates view is
    // used only when none of these occurred and no photo was added or restored.
    const bool nothing_new = task.imported == 0 && task.restored == 0 && task.failed == 0 && task.warnings.empty() &&
                             !task.cancelled;
    // False means no duplicate could be shown; the ordinary summary below then reports the import
    // after all.
    if (nothing_new && show_duplicates(scope, task)) return;
    std::string text = summary(scope, task);
    if (task.warnings.empty()) {
        // A failure stays long enough to be read.
        scope.commands.toast_for(std::move(text), task.failed != 0 ? WARNING_SECONDS : RESULT_SECONDS);
        return;
    }
    text += "\n\n" + xmp_warnings_text(task.warnings);
    scope.commands.toast_for(std::move(text), WARNING_SECONDS);
}

// One line per warning under a heading with their number. finish() uses it alone for auto and
// local tasks and below the summary for the others.
std::string xmp_warnings_text(const std::vector<engine::ImportWarning>& warnings) {
    std::string lines;
    for (const auto& w : warnings) {
        if (!lines.empty()) lines += '\n';
        lines += xmp_warning_text(w);
    }
    return said("Import warnings ({}):\n{}", warnings.size(), lines);
}

std::string xmp_warning_text(const engine::ImportWarning& w) {
    using Code = engine::ImportWarningCode;
    using M = engine::ImportUprightMode;
    switch (w.code) {
        case Code::CameraProfile:
            return said("XMP profile \"{}\" was not applied for {}; colors may differ from Lightroom.", w.profile.value_or(""),
                        w.path);
        case Code::UprightGeometry: {
            // A warning without a mode is treated as Unknown and gets the "unsupported" sentence.
            // Off, Guided and Unknown return on their own; the rest reach the last sentence, where
            // Level, for example, is named as the mode to be recalculated.
            const M mode = w.mode.value_or(M::Unknown);
            if (mode == M::Off)
                return said("Lightroom geometry for {} was not preserved; saved transform is ignored because Upright is Off.",
                            w.path);
            if (mode == M::Guided)
                return said("Lightroom geometry for {} was not preserved; Guided Upright saved transform is unsupported.",
                            w.path);
            if (mode == M::Unknown)
                return said("Lightroom geometry for {} was not preserved; saved Upright transform is unsupported.", w.path);
            return said("Lightroom geometry was not preserved for {}; {} will be recalculated.", w.path,
                        i18n::tr(mode_name(mode)));
        }
        case Code::UnmappedXmp: {
            std::string fields;
            for (const auto& f : w.fields) fields += (fields.empty() ? "" : ", ") + f;
            return said("XMP adjustments were not imported for {}: {}.", w.path, fields);
        }
    }
    // Reached only for a code outside the cases above, each of which returns; the caller then adds
    // an empty line for it.
    return {};
}

// Keeps the ids whose photo is in the catalog and marked deleted, each once and in ascending
// order. Ids the catalog no longer knows are skipped, so callers may pass a task's list as it
// stands.
std::vector<PhotoId> deleted_of(const TaskScope& scope, const std::vector<PhotoId>& ids) {
    std::vector<PhotoId> out;
    const auto& catalog = scope.session.library.catalog;
    for (const auto id : ids)
        if (const auto* photo = catalog.find_photo(id); photo && photo->deleted) out.push_back(id);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The type name used to group and filter rows. The stated format wins; without one the extension
// is used, so "/a/x.tiff" gives "TIF". "/a.b/IMG" and "/a/.hidden" both give "?": the dot must lie
// in the file's name and not be its first character.
std::string file_type(const ImportCandidate& candidate) {
    std::string text(base::trim_white(candidate.format));
    if (text.empty()) {
        // `name` below is a view into this string, so the cleaned path has to stay a named local
        // until the extension has been copied out.
        const std::string path = base::to_valid_utf8(candidate.path);
        const auto slash = path.find_last_of('/');
        const auto name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
        const auto dot = name.find_last_of('.');
        text = dot == std::string_view::npos || dot == 0 ? std::string() : std::string(name.substr(dot + 1));
        text = std::string(base::trim_white(text));
    }
    text = base::to_upper(text);
    // Both spellings must end as one name, or the same kind of file would appear as two types in
    // the filter.
    if (text == "JPEG") return "JPG";
    if (text == "TIFF") return "TIF";
    if (text.empty()) return "?";
    return text;
}

// Each entry is expected to be an array whose first two items are strings: ["a.jpg", "bad"] gives
// "a.jpg: bad". A missing or non-string item becomes empty text instead of throwing, and at most
// `count` lines are returned.
std::vector<std::string> lightroom_result_lines(const json& failed, std::size_t count) {
    std::vector<std::string> out;
    if (!failed.is_array()) return out;
    const auto element = [](const json& entry, std::size_t i) {
        return entry.is_array() && i < entry.size() && entry[i].is_string() ? entry[i].get<std::string>() : std::string();
    };
    for (std::size_t i = 0; i < failed.size() && i < count; ++i)
        out.push_back(fmt::format("{}: {}", element(failed[i], 0), element(failed[i], 1)));
    return out;
}

}  // namespace zorva::ui::import
