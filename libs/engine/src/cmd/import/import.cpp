// Importing by command: the parameters every import reads, what an import would find, the
// import itself as one undo step, and the end of a batch (album, selection).

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/library/library.h"
#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/library/metadata.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/import/auto_import.h"
#include "zorva/naming/tokens.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
using import::ImportMode;
using import::OnDeleted;

// Turns JSON parameters into a checked request, runs it and folds what it committed into a single
// undo step. `import_params` settles the request before any file is imported, `import_with` does
// the work, and `import_batch_done` files the photos in an album through further commands, whose
// commits fall inside the same counted span. The preview shares only the reading of paths and
// takes no import options.
constexpr std::string_view IMPORT_ID = "library.import";
constexpr std::string_view IMPORT_PREVIEW_ID = "library.importPreview";
constexpr std::uint64_t RENAME_START_LIMIT = 1'000'000'000;

// A missing key or a value that is no array gives an empty list, and elements that are not strings
// are dropped: ["a", 3, "b"] gives a and b.
std::vector<std::string> import_texts(const Json& params, std::string_view key) {
    std::vector<std::string> out;
    const Json* value = param(params, key);
    if (!value || !value->is_array()) return out;
    for (const Json& element : *value)
        if (element.is_string()) out.push_back(element.get<std::string>());
    return out;
}

// No text gives the fallback, but an unknown word is an error, so a typing mistake does not
// silently become the default. Words match by exact case. `choices` is only the text for the
// message and has to be kept in step with the table by hand.
template <class E, std::size_t N>
std::expected<E, EngineError> import_word(const Json& params, std::string_view key, E fallback,
                                      const std::pair<std::string_view, E> (&words)[N], std::string_view choices) {
    const auto text = str_param(params, key);
    if (!text) return fallback;
    for (const auto& [word, value] : words)
        if (*text == word) return value;
    return std::unexpected(bad(IMPORT_ID, fmt::format("unknown {} `{}` ({})", key, *text, choices)));
}

// Reads ids back from the JSON form of a report; a missing key gives an empty list.
std::vector<PhotoId> report_ids(const Json& report, std::string_view key) {
    std::vector<PhotoId> out;
    if (const auto found = report.find(key); found != report.end() && found->is_array())
        for (const Json& element : *found)
            if (const auto id = whole_number(element)) out.push_back(PhotoId{*id});
    return out;
}

}  // namespace

// Stops at the first bad value and changes nothing in the session. Empty paths are let through
// here; `import_photos` refuses them.
std::expected<ImportRequest, EngineError> import_params(const Session& s, const Json& params) {
    ImportRequest out;
    auto& options = out.options;
    out.paths = import_texts(params, "paths");

    static constexpr std::pair<std::string_view, ImportMode> MODES[] = {
        {"add", ImportMode::Add}, {"copy", ImportMode::Copy}, {"move", ImportMode::Move}};
    auto mode = import_word(params, "mode", ImportMode::Add, MODES, "add|copy|move");
    if (!mode) return std::unexpected(std::move(mode.error()));
    options.mode = *mode;

    // An empty preset text counts as none given, while an unknown id is refused before the import
    // begins.
    if (const auto preset = str_param(params, "preset"); preset && !preset->empty()) {
        const auto& presets = s.library.presets.presets;
        if (std::none_of(presets.begin(), presets.end(), [&](const auto& p) { return p.id == *preset; }))
            return std::unexpected(bad(IMPORT_ID, fmt::format("unknown preset `{}`", *preset)));
        options.preset = std::string(*preset);
    }

    if (const auto album = album_id_param(params, "album")) {
        const auto* found = s.library.catalog.album(*album);
        // An unknown id, a folder and a smart album are all refused with the same message.
        if (!found || found->folder || found->smart) return std::unexpected(bad(IMPORT_ID, "album must be a regular album"));
        out.album = *album;
    }

    if (const auto organize = str_param(params, "organize")) {
        const auto parsed = import::Organize::parse(*organize);
        if (!parsed)
            return std::unexpected(bad(IMPORT_ID, fmt::format("unknown organize `{}` (date|month|flat, or a folder "
                                                           "template like {{date:%Y}}/{{date:%Y%m%d}})",
                                                           *organize)));
        // A text may parse as a template and still be refused by the naming rules, so it is
        // checked now and not halfway through an import.
        if (parsed->kind == import::Organize::Kind::Template)
            if (auto refused = naming::folder_template_error(parsed->folder_template))
                return std::unexpected(bad(IMPORT_ID, std::move(*refused)));
        options.organize = *parsed;
    }

    if (const auto preset = str_param(params, "metadataPreset")) {
        const auto name = base::trim_white(*preset);
        if (!name.empty()) {
            const auto* found = cmd::metadata::find_preset(s.library.prefs.metadata_presets, name);
            if (!found) return std::unexpected(bad(IMPORT_ID, fmt::format("unknown metadata preset `{}`", name)));
            // Takes the name from the preset that was found, not from the request, so the options
            // carry the stored spelling.
            options.metadata_preset = found->name;
        }
    }

    static constexpr std::pair<std::string_view, OnDeleted> ON_DELETED[] = {
        {"restore", OnDeleted::Restore}, {"skip", OnDeleted::Skip}, {"fresh", OnDeleted::Fresh}};
    auto on_deleted = import_word(params, "onDeleted", OnDeleted::Restore, ON_DELETED, "restore|skip|fresh");
    if (!on_deleted) return std::unexpected(std::move(on_deleted.error()));
    options.on_deleted = *on_deleted;

    options.keywords = import_texts(params, "keywords");
    if (const auto destination = str_param(params, "destination")) options.destination = std::string(*destination);
    if (const auto rename = str_param(params, "rename")) options.rename = std::string(*rename);
    if (const Json* start = param(params, "renameStart")) {
        // Out of range values are pulled in, not refused: 0 becomes 1 and 5,000,000,000 becomes
        // 1,000,000,000. Anything that is not a whole number leaves the default.
        if (const auto n = whole_number(*start)) options.rename_start = std::clamp<std::uint64_t>(*n, 1, RENAME_START_LIMIT);
    }
    // Only a JSON `true` turns a flag on; 1 or "true" counts as off.
    const auto flag = [&](std::string_view key) {
        const Json* v = param(params, key);
        return v && v->is_boolean() && v->get<bool>();
    };
    options.dng = flag("dng");
    options.local = flag("local");
    // A blank name is ignored. When `album` is given too, both are kept and `import_batch_done`
    // uses the id.
    if (const auto name = str_param(params, "albumName")) {
        const auto trimmed = base::trim_white(*name);
        if (!trimmed.empty()) out.album_name = std::string(trimmed);
    }
    return out;
}

Outcome import_batch_done(Session& s, const import::ImportReport& report, std::optional<AlbumId> album,
                          std::optional<std::string> album_name) {
    // Files the watched folder's scan handed out and that failed are handed out again.
    engine::library::auto_import_failed(s.library.auto_import_scan, report.failed.get());
    Json out = report.to_json();
    // Imported photos come before restored ones, so `front()` below is a restored photo only when
    // nothing was imported.
    std::vector<PhotoId> ids = report.imported;
    ids.insert(ids.end(), report.restored.begin(), report.restored.end());
    if (!album) {
        // The album is created only when there are photos to put in it, so an import that found
        // nothing leaves no empty album.
        if (!album_name || ids.empty()) return out;
        auto created = s.execute("album.create", Json{{"name", *album_name}});
        if (!created) return std::unexpected(std::move(created.error()));
        const auto id = created->is_object() && created->contains("id") ? whole_number((*created)["id"]) : std::nullopt;
        // Without an id in the answer the photos cannot be filed, so the report goes back without
        // an `album` key.
        if (!id) return out;
        album = AlbumId{*id};
    }
    // With an album given but no photos, the view is left alone; `front()` also needs at least one
    // id.
    if (ids.empty()) return out;
    s.library.view.selection = {ids.front()};
    s.library.view.active = ids.front();
    Json listed = Json::array();
    for (const PhotoId id : ids) listed.push_back(id.value);
    if (auto added = s.execute("album.addPhotos", Json{{"id", album->value}, {"ids", std::move(listed)}}); !added)
        return std::unexpected(std::move(added.error()));
    out["album"] = album->value;
    return out;
}

// Restored photos are counted only when nothing was imported: 3 and 0 give "Add 3 Photos", 0 and 1
// "Restore 1 Photo", 2 and 5 "Add 2 Photos".
std::string import_undo_label(std::size_t imported, std::size_t restored) {
    const bool restoring = imported == 0 && restored > 0;
    const std::size_t count = restoring ? restored : imported;
    return fmt::format("{} {} Photo{}", restoring ? "Restore" : "Add", count, count == 1 ? "" : "s");
}

// Duplicates are listed as well as counted: five candidates with two duplicates give five entries,
// `duplicates` 2 and `scanned` 5.
Outcome import_preview(Session& s, const Json& params) {
    const auto paths = import_texts(params, "paths");
    if (paths.empty()) return std::unexpected(bad(IMPORT_PREVIEW_ID, "no paths"));
    auto candidates = import::scan(s, paths);
    if (!candidates) return std::unexpected(std::move(candidates.error()));
    Json listed = Json::array();
    std::size_t duplicates = 0;
    for (const auto& c : *candidates) {
        if (c.duplicate) ++duplicates;
        listed.push_back(c.to_json());
    }
    return Json{{"candidates", std::move(listed)}, {"duplicates", duplicates}, {"scanned", candidates->size()}};
}

Outcome import_photos(Session& s, const Json& params) {
    auto request = import_params(s, params);
    if (!request) return std::unexpected(std::move(request.error()));
    if (request->paths.empty()) return std::unexpected(bad(IMPORT_ID, "no paths"));
    // Counted by commits, not by the undo list's length: the list drops its oldest step
    // once it is full, so its length may stay the same while steps are added.
    const std::uint64_t commits_before = s.library.stacks.commit_count;
    auto report = import::import_with(s, request->paths, request->options);
    if (!report) return std::unexpected(std::move(report.error()));
    auto out = import_batch_done(s, *report, request->album, request->album_name);
    if (!out) return out;
    const auto imported = report_ids(*out, "imported");
    const auto restored = report_ids(*out, "restored");
    // Capped by what the undo list still holds. If it had room for 100 steps and 98 were in use, 3
    // commits would leave 100 entries, yet the count correctly says 3; after 150 commits only 100
    // could be merged.
    const auto steps = std::min<std::uint64_t>(s.library.stacks.commit_count - commits_before, s.library.stacks.undo.size());
    UndoSteps{s}.merge(static_cast<std::size_t>(steps), import_undo_label(imported.size(), restored.size()));
    // With neither imported nor restored photos the selection stays as it was.
    const auto& first = !imported.empty() ? imported : restored;
    if (!first.empty()) {
        s.library.view.selection = {first.front()};
        s.library.view.active = first.front();
    }
    return out;
}

}  // namespace zorva::engine::cmd::library
