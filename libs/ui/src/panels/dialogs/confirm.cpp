// What confirming each dialog does: most kinds run one command with the form's values, a
// few hand their state to the part of the UI that owns the feature, some run a short chain
// (each step only after the one before succeeded), close-only kinds run nothing.

#include <array>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/overloaded.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/engine/session.h"
#include "zorva/json/number.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/left/sidebar_scope.h"
#include "zorva/ui/tasks/merge_runs.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/models/models.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/panels/detail/masks.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/dialogs/kinds.h"
#include "zorva/ui/panels/dialogs/texts.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/panels/left/album_drag.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/tasks/sync.h"

namespace zorva::ui::panels::dialogs {

namespace {

using nlohmann::json;
namespace kinds = state::dialogs;
using Result = std::expected<json, std::string>;

// Copies the trimmed view into a string, so the result doesn't depend on the storage behind
// `text`.
std::string trimmed(std::string_view text) { return std::string(base::trim_white(text)); }

// Whitespace alone counts as blank. The name fallbacks below and the optional label set name are
// decided by this test.
bool blank(std::string_view text) { return base::trim_white(text).empty(); }

// An absent id is sent as an explicit null, so the parameter key is present either way.
json optional_id(const std::optional<kinds::Id>& id) { return id ? json(*id) : json(nullptr); }

// A 32-bit value as the records write it (5.5, 0.1), not widened to a double's digits.
json f32(float v) { return zorva::json::parse_text(zorva::json::f32_text(v)); }

// A refusal comes back as the user reads it: in words, naming the photo or folder.
Result run(const ViewScope& scope, std::string_view command, json params) {
    // `params` is passed without a move because the failure text on the next line reads the same
    // parameters again.
    auto result = scope.commands.run_typed(command, params);
    if (!result) return std::unexpected(scope.commands.shown_failure(command, params, result.error()));
    return std::move(*result);
}

// "A|B|old" renamed to `name`: "A|B|name"; a top-level keyword becomes `name` alone.
std::string renamed_path(std::string_view old, std::string_view name) {
    // The last bar matters: only the final level is replaced and the parents keep their names.
    // `substr(0, bar)` drops the bar itself, and the format string puts one back.
    const auto bar = old.rfind('|');
    if (bar == std::string_view::npos) return std::string(name);
    return fmt::format("{}|{}", old.substr(0, bar), name);
}

// "A|B|C" gives "C", and a path without a bar is returned whole. The result is a view into `path`,
// so it must not outlive the caller's string.
std::string_view last_level(std::string_view path) {
    const auto bar = path.rfind('|');
    return bar == std::string_view::npos ? path : path.substr(bar + 1);
}

// Runs three commands in order, each only if the one before succeeded. The source goes back to all
// photos and the filter is emptied first, so the kept photo is selected in a view that neither of
// them narrows.
Result show_in_library(const ViewScope& scope, const kinds::LightroomImport& d) {
    // Without a kept photo no command runs and the current view stays as it is; the null result
    // still counts as success.
    if (!d.kept) return json(nullptr);
    auto step = run(scope, "library.source", {{"kind", "all"}});
    if (!step) return step;
    step = run(scope, "library.filter", {{"only", json::array()}, {"labels", json::array()}, {"ruleSet", nullptr}});
    if (!step) return step;
    return run(scope, "library.select", {{"ids", json::array({*d.kept})}});
}

// Makes either an album or a folder through the same command. A folder never receives the selected
// photos, whatever the include box says.
Result create_album(const ViewScope& scope, const kinds::NewAlbum& d) {
    auto done = run(scope, "album.create",
                    {{"name", d.name},
                     {"folder", d.is_folder},
                     {"addSelected", d.is_folder ? false : d.include_selected},
                     {"parent", optional_id(d.parent)}});
    // Only a successful reply is remembered, and the same reply then goes back to the caller.
    if (done) remember_created(scope, *done);
    return done;
}

// The dialog itself names the command and the parameter that the text fills. Other parameters it
// carries are sent along, and an entry already stored under `d.param` is overwritten by the
// trimmed text.
Result prompt(const ViewScope& scope, const kinds::Prompt& d) {
    json params = d.params.get();
    // Setting a string key on a JSON array, string or number throws, so anything that isn't an
    // object is replaced by an empty one first.
    if (!params.is_object()) params = json::object();
    params[d.param] = trimmed(d.text);
    return run(scope, d.command, std::move(params));
}

// Three modes share one command and differ by the key they send: "set" sends `time`, "shift" sends
// `shift` in whole seconds, and any other mode value ends up at `hours`.
Result capture_time(const ViewScope& scope, const kinds::CaptureTime& d) {
    if (d.mode == "set") return run(scope, "photo.setCaptureTime", {{"time", d.date_time}});
    if (d.mode == "shift") {
        // Adds the three fields into one signed number of seconds: 1 day, -2 hours and 30 minutes
        // give 86400 - 7200 + 1800 = 81000. Each field is widened before it is multiplied, since
        // 30000 days are already 2592000000 seconds, more than 32 signed bits hold.
        const std::int64_t seconds = std::int64_t{d.shift_days} * 86400 + std::int64_t{d.shift_hours} * 3600 +
                                     std::int64_t{d.shift_minutes} * 60;
        return run(scope, "photo.setCaptureTime", {{"shift", seconds}});
    }
    return run(scope, "photo.setCaptureTime", {{"hours", f32(d.hours)}});
}

// Sets the names in use and then, if a set name was typed, saves them as a set. The second command
// runs only after the first succeeded, and its result is then the one returned.
Result label_names(const ViewScope& scope, const kinds::LabelNames& d) {
    // The order is part of the contract: position i here names the colour of `d.names[i]`. The
    // loop stops at the shorter of the two lists, so a missing name leaves its key out, while a
    // blank one is sent as null.
    static constexpr std::array<std::string_view, 5> LABELS{"red", "yellow", "green", "blue", "purple"};
    json names = json::object();
    for (std::size_t i = 0; i < d.names.size() && i < LABELS.size(); ++i)
        names[std::string(LABELS[i])] = blank(d.names[i]) ? json(nullptr) : json(trimmed(d.names[i]));
    auto result = run(scope, "label.setNames", {{"names", std::move(names)}});
    if (!result || blank(d.save_as)) return result;
    return run(scope, "label.saveSet", {{"name", trimmed(d.save_as)}});
}

// Splits at commas, trims each part and drops the empty ones: " car, , auto," becomes ["car",
// "auto"]. Repeated words are kept, and empty text gives an empty array, not null.
json synonyms_of(std::string_view text) {
    json list = json::array();
    std::size_t start = 0;
    // `<=` lets `start` equal the size after a trailing comma. `substr` accepts that position and
    // yields an empty part, and the search finds no further comma, so the loop ends there.
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const auto part = base::trim_white(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (!part.empty()) list.push_back(std::string(part));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return list;
}

// One form serves both editing and creating. The fields common to both are filled first; a set
// `d.editing` holds the path of the keyword being changed and selects the edit command.
Result keyword_tag(const ViewScope& scope, const kinds::KeywordTag& d) {
    json params{{"synonyms", synonyms_of(d.synonyms)},
                {"includeOnExport", d.include_on_export},
                {"exportContaining", d.export_containing},
                {"exportSynonyms", d.export_synonyms},
                {"person", d.person}};
    if (d.editing) {
        params["keyword"] = *d.editing;
        params["name"] = d.name;
        auto done = run(scope, "keyword.edit", std::move(params));
        // After a rename the old path no longer names the keyword, so the keyword list is told to
        // go from the old path to the new one. This waits for success, because a refused edit
        // leaves the old path valid.
        if (done) keyword_list::follow(scope, *d.editing, renamed_path(*d.editing, trimmed(d.name)));
        return done;
    }
    params["name"] = d.name;
    // The condition groups as (inside and parent) before the `?`, so a remembered parent is
    // ignored while the inside box is off, and null is sent instead.
    params["parent"] = d.inside && d.parent ? json(*d.parent) : json(nullptr);
    params["addToSelected"] = d.add_to_selected;
    auto done = run(scope, "keyword.create", std::move(params));
    // `seventh` is the reveal-afterwards box.
    if (done && d.seventh) {
        // If the reply isn't an object, `it` is the end iterator and the check below stops before
        // reading it.
        const auto it = done->is_object() ? done->find("keyword") : done->end();
        auto& reveal = scope.state.runtime.library.reveal_keyword;
        // A reply without a string under "keyword" clears the pending reveal, so an earlier
        // request isn't left standing.
        reveal = it != done->end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
    }
    return done;
}

// Checks the name against the saved sets before any command runs, so a refusal here changes
// nothing. The command is then told either which set to replace or that the set is new, never
// both.
Result keyword_set(const ViewScope& scope, const kinds::KeywordSet& d) {
    const std::string name = trimmed(d.name);
    if (name.empty()) return std::unexpected(std::string(i18n::tr("A keyword set needs a name")));
    // The built-in name is compared with the same `same` function as the saved sets, so both
    // checks agree on what counts as an equal name.
    if (catalog::keywords::same(name, "Recent Keywords"))
        return std::unexpected(std::string(i18n::tr("Recent Keywords is built in: choose another name")));
    const auto& sets = scope.session.library.prefs.keyword_sets;
    // Holds the edited set's name exactly as stored. It stays empty when creating, when saving as
    // new, and when no saved set matches the edited name any more; in all three cases the set is
    // sent as new.
    std::optional<std::string> replaced;
    if (d.editing && !d.save_as_new)
        for (const auto& set : sets)
            if (catalog::keywords::same(set.name, *d.editing)) replaced = set.name;
    // The set being replaced is left out of the clash test, so editing "Birds" without renaming it
    // passes, while taking another set's name is refused. When saving as new nothing is left out,
    // so the original's own name clashes too.
    for (const auto& set : sets)
        if (catalog::keywords::same(set.name, name) && (!replaced || set.name != *replaced))
            return std::unexpected(keyword_set_taken_text(i18n::language(), name));
    json params{{"name", name}, {"keywords", d.keywords}};
    if (replaced) {
        params["replace"] = *replaced;
    } else {
        params["new"] = true;
    }
    return run(scope, "keyword.saveSet", std::move(params));
}

// Moves the keyword under the target, or to the top level without one, and asks for a merge with
// whatever has that name there.
Result move_merge(const ViewScope& scope, const kinds::MergeKeyword& d) {
    auto done = run(scope, "keyword.move",
                    {{"keyword", d.keyword}, {"parent", d.target ? json(*d.target) : json(nullptr)}, {"merge", true}});
    if (done) {
        const std::string_view level = last_level(d.keyword);
        // The last level survives the move: "A|B" moved into "X|Y" is followed as "X|Y|B", and
        // without a target as "B".
        keyword_list::follow(scope, d.keyword, d.target ? fmt::format("{}|{}", *d.target, level) : std::string(level));
    }
    return done;
}

// Validates the rules against the open catalog before anything is saved. With an album id it
// replaces that album's name and rules; otherwise it creates an album under the chosen parent. The
// parent is sent only when creating, so an edit leaves the album where it is.
Result smart_album(const ViewScope& scope, const kinds::SmartAlbum& d) {
    const auto editing = d.album ? std::optional(catalog::model::AlbumId{*d.album}) : std::nullopt;
    const auto problems = d.rules.check_for(catalog::query::CatalogReader(scope.session.library.catalog), editing);
    // Only the first problem is reported. A smart album form stays open after a failure, so the
    // next one shows up at the next confirmation.
    if (!problems.empty()) return std::unexpected(problems.front().to_string());
    const std::string name = blank(d.name) ? std::string("Smart Album") : trimmed(d.name);
    const json rules{{"ruleSet", zorva::json::to_value(d.rules)}};
    if (d.album) return run(scope, "album.setRules", {{"id", *d.album}, {"name", name}, {"replace", true}, {"rules", rules}});
    return created_in(scope, {{"name", name}, {"rules", rules}, {"parent", optional_id(d.parent)}});
}

// Blank names and groups fall back to fixed ones, so a preset can be created without typing
// anything. `groups` is a separate list and goes through untouched.
Result create_preset(const ViewScope& scope, const kinds::CreatePreset& d) {
    return run(scope, "preset.create",
               {{"name", blank(d.name) ? std::string("My Preset") : d.name},
                {"group", blank(d.group) ? std::string("User Presets") : d.group},
                {"groups", d.groups}});
}

// The folder and the background flag are added here because `export_dialog_params` turns only the
// form's options into parameters.
Result export_photos(const ViewScope& scope, const kinds::Export& d) {
    json params = export_dialog_params(d);
    params["dir"] = d.folder;
    params["background"] = true;
    return run(scope, "app.export", std::move(params));
}

// The words sent as the slideshow's `format` parameter. There is no default case, so a compiler
// that checks enum switches can point out a new format; until it gets a case it would be sent as
// "pdf".
std::string_view format_key(engine::slideshow_export::Format format) {
    using engine::slideshow_export::Format;
    switch (format) {
        case Format::Jpeg: return "jpeg";
        case Format::Video: return "video";
        case Format::Pdf: break;
    }
    return "pdf";
}

// Every inner pair starts with a string, which is what makes the JSON library build an object from
// these braces and not an array.
json slideshow_settings(const engine::slideshow_export::ExportSettings& s) {
    return {{"format", format_key(s.format)}, {"size", s.size},       {"quality", s.quality}, {"fps", s.fps},
            {"container", s.container},       {"fullScreen", s.full_screen}, {"speed", s.speed}};
}

// What confirming does depends on whether the model is installed at that moment. If it isn't, the
// download is requested and the function returns; a pending mask request is started only by a
// confirmation that finds the model installed.
Result segment_model(const ViewScope& scope, const kinds::SamModel& d) {
    const SamState s = sam_state(scope.session);
    if (!s.installed) {
        auto done = run(scope, "segment.model.download", {{"acknowledged", true}});
        if (done) scope.state.runtime.sam_download_started = true;
        return done;
    }
    // With the model installed and no pending request there is nothing to run, and the dialog just
    // closes.
    if (d.request) return masking::begin_ai(scope, d.request->first, d.request->second);
    return json(nullptr);
}

// Checks that the drop still belongs to the open library, then hands the move to the sidebar's
// function and wraps what it returns as `moved`.
Result move_photos(const SidebarScope& scope, const kinds::MovePhotos& d) {
    // Photo ids mean something only within one library: after a switch, the same number could
    // belong to a different photo. This must stay ahead of every other step.
    if (d.carried != scope.session.library_generation())
        return std::unexpected(
            std::string(i18n::tr("Another library was opened since the photos were dropped: nothing was moved")));
    // Stored before the move is tried, so the choice holds even if the move is refused.
    if (d.dont_ask) scope.state.settings.ask_before_move = false;
    std::vector<catalog::model::PhotoId> ids;
    for (const auto id : d.photos) ids.push_back(catalog::model::PhotoId{id});
    // The `left::` is needed, since the bare name would find this function.
    auto moved = left::move_photos(scope, ids, d.folder);
    // The two results hold different value types, so the error is taken out and wrapped again.
    if (!moved) return std::unexpected(std::move(moved.error()));
    return json{{"moved", *moved}};
}

}  // namespace

// The dialog keeps resizing and the size limit outside `options`, so both are written over a copy
// here. Full size drops the resize values still in the form; a limit of 500 is passed on, while 0
// or less means no limit.
json export_dialog_params(const kinds::Export& d) {
    engine::export_::ExportOptions options = d.options;
    options.resize = d.full_size ? std::nullopt : std::optional(d.resize);
    options.limit_kb = d.limit_kb > 0 ? std::optional(d.limit_kb) : std::nullopt;
    return options.to_json();
}

// Picks the action by the dialog's type. There is no catch-all handler, so a new dialog kind
// doesn't compile until it gets a line here. All handlers must return the same type, as
// `std::visit` requires.
std::expected<json, std::string> confirm_dialog(ZorvaApp& app, const state::Dialog& dialog) {
    using namespace kinds;
    // Accepts any type, so it is called from typed handlers below and not listed itself; in the
    // list it would silently take every kind without a handler of its own.
    const auto close_only = [](const auto&) -> Result { return json(nullptr); };
    return std::visit(
        base::Overloaded{
            [&](const LightroomImport& d) { return show_in_library(app, d); },
            [&](const Print&) { return run(app, "app.print", json::object()); },
            [&](const ContactSheet& d) { return run(app, "app.contactSheet", zorva::json::to_value(d.options)); },
            [&](const SlideshowExport& d) { return run(app, "app.slideshowExport", slideshow_settings(d.settings)); },
            [&](const NewAlbum& d) { return create_album(app, d); },
            [&](const RenameAlbum& d) { return run(app, "album.rename", {{"id", d.album}, {"name", d.name}}); },
            [&](const Prompt& d) { return prompt(app, d); },
            [&](const CaptureTime& d) { return capture_time(app, d); },
            [&](const Import& d) { return import::start(app, *d.state); },
            [&](const LabelNames& d) { return label_names(app, d); },
            [&](const RenamePhotos& d) { return run(app, "photo.rename", {{"template", d.pattern}, {"start", d.start}}); },
            [&](const RenameKeyword& d) { return run(app, "keyword.rename", {{"from", d.keyword}, {"to", d.name}}); },
            [&](const RenamePerson& d) {
                return run(app, "faces.renamePerson", {{"from", d.person}, {"to", trimmed(d.name)}, {"merge", d.combine}});
            },
            [&](const KeywordTag& d) { return keyword_tag(app, d); },
            [&](const KeywordSet& d) { return keyword_set(app, d); },
            [&](const MergeKeyword& d) { return move_merge(app, d); },
            [&](const DeleteKeyword& d) { return run(app, "keyword.delete", {{"keyword", d.keyword}}); },
            [&](const MergeKeywords& d) { return run(app, "keyword.merge", {{"from", d.keywords}, {"into", d.target}}); },
            [&](const AutoStack& d) { return run(app, "stack.auto", {{"gap", f32(d.gap_seconds)}}); },
            [&](const CreateSmartAlbum& d) {
                // Creates the album without sending rules, unlike `smart_album`, which checks and
                // sends them.
                return created_in(app, {{"name", blank(d.name) ? std::string("Smart Album") : d.name},
                                        {"parent", optional_id(d.parent)}});
            },
            [&](const Culling& d) {
                json params{{"pickBest", d.pick_sharpest}};
                // The key is left out at 0 or below, so the command sees a threshold only when one
                // was chosen.
                if (d.reject_below > 0) params["rejectBelow"] = f32(d.reject_below);
                return run(app, "photo.analyze", std::move(params));
            },
            [&](const DenoiseModel& d) { return denoise::install(app, d.model.get(), d.terms_accepted); },
            [&](const FaceModel& d) { return faces::install(app, d.source, d.model.get(), d.terms_accepted); },
            [&](const SmartAlbum& d) { return smart_album(app, d); },
            [&](const CreatePreset& d) { return create_preset(app, d); },
            [&](const CopySettings& d) { return run(app, "develop.copy", {{"groups", d.groups}}); },
            [&](const SyncSettings& d) { return run(app, "develop.sync", {{"groups", d.groups}}); },
            [&](const PasteSettings& d) { return run(app, "develop.paste", {{"groups", d.groups}}); },
            [&](const Export& d) { return export_photos(app, d); },
            [&](const Merge& d) { return merge::start_final(app, d.state); },
            [&](const SamModel& d) { return segment_model(app, d); },
            [&](const LightroomCatalog& d) {
                // Without text the path key is absent altogether, not empty or null.
                return run(app, "file.importLightroom", d.text ? json{{"path", *d.text}} : json::object());
            },
            [&](const NewEffectPreset& d) {
                return mask_effects::save_confirm(app, d.name, d.group, d.settings, d.include_amount, d.include_brush);
            },
            [&](const DeleteEffectPresets& d) { return run(app, "mask.deleteEffect", {{"names", d.names}}); },
            [&](const DeletePhotos&) { return run(app, "photo.delete", json::object()); },
            [&](const EmptyTrash& d) { return run(app, "library.emptyRecentlyDeleted", {{"deleteFiles", d.delete_files}}); },
            [&](const Confirm& d) { return run(app, d.command, d.params.get()); },
            [&](const MovePhotos& d) { return move_photos(app, d); },
            [&](const RemoveFolder& d) { return run(app, "library.removeFolder", {{"path", d.path}, {"disk", d.is_disk}}); },
            [&](const SyncFolder& d) { return sync::confirm(app, d); },
            [&](const WhatsNew& d) { return close_only(d); },
            [&](const SystemInfo& d) { return close_only(d); },
            [&](const AllMetadata& d) { return close_only(d); },
            [&](const Settings& d) { return close_only(d); },
            [&](const ManageEffectPresets& d) { return close_only(d); },
            [&](const About& d) { return close_only(d); },
            [&](const KeyboardShortcuts& d) { return close_only(d); },
        },
        dialog.value);
}

// Takes the open dialog out of the state, runs it, then decides what is open afterwards: the same
// form again, the follow-up from `dialog_after`, or a dialog that the command opened itself.
std::expected<json, std::string> confirm_open(ZorvaApp& app) {
    if (!app.state().dialog) return std::unexpected("no dialog open");
    // Moving the value out leaves the optional filled, so it must be reset as well. With the slot
    // empty before the command runs, a dialog found there afterwards can only have been opened
    // along the way.
    state::Dialog confirmed = std::move(*app.state().dialog);
    app.state().dialog.reset();
    auto result = confirm_dialog(app, confirmed);
    // The channel's own rule: a failure keeps these forms open for mending.
    const bool stays = confirmed.as<kinds::Import>() || confirmed.as<kinds::SmartAlbum>() ||
                       confirmed.as<kinds::SamModel>() || confirmed.as<kinds::NewEffectPreset>();
    if (!result && stays) {
        // The handlers saw the dialog as const, so the form comes back with what the user had
        // entered.
        app.state().dialog = std::move(confirmed);
    } else if (!app.state().dialog) {
        // Reached on success, and on failure for kinds that don't stay open. A dialog opened by
        // the command takes precedence over the follow-up.
        app.state().dialog = dialog_after(confirmed);
    }
    return result;
}

// Runs no command but shows the same follow-up as a confirmation would. With no dialog open it
// does nothing.
void cancel_open(state::UiState& ui) {
    if (ui.dialog) ui.dialog = dialog_after(*ui.dialog);
}

}  // namespace zorva::ui::panels::dialogs
