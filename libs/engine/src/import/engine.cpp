// The import's options and findings as the commands pass them on, and the door to the
// engine that does the file work (a stand-in's, else our own).

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/import/commit.h"
#include "zorva/engine/import/scan.h"
#include "zorva/engine/session.h"

namespace zorva::engine::import {
namespace {

using Json = nlohmann::json;

// Writes bare id values, and an empty list as [] rather than null.
Json report_ids_json(const std::vector<catalog::model::PhotoId>& ids) {
    Json out = Json::array();
    for (const auto id : ids) out.push_back(id.value);
    return out;
}

// A list the engine left unset is an empty one.
Json report_list_json(const json::Boxed& list) { return list->is_array() ? list.get() : Json::array(); }

}  // namespace

// The words must match exactly, so "Day" gives nullopt. Other text counts as a template if it
// contains a slash, a backslash or an opening brace: "trips/summer" is a template, "trips" is
// refused. Templates lose the white space around them.
std::optional<Organize> Organize::parse(std::string_view text) {
    if (text == "day" || text == "date" || text == "byDay") return Organize{Kind::ByDay, {}};
    if (text == "month" || text == "byMonth") return Organize{Kind::ByMonth, {}};
    if (text == "flat" || text == "none" || text == "intoOneFolder") return Organize{Kind::Flat, {}};
    if (text.find_first_of("/\\{") != std::string_view::npos)
        return Organize{Kind::Template, std::string(base::trim_white(text))};
    return std::nullopt;
}

// Unset optional values are written as null so that their keys stay present. previewOnly is the
// exception: its key appears only when the value is set, so a reader must tell a missing key from
// false.
Json ImportCandidate::to_json() const {
    const auto text_or_null = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    Json out{{"path", path},
             {"name", name},
             {"format", format},
             {"kind", kind},
             {"width", width},
             {"height", height},
             {"fileSize", file_size},
             {"captured", text_or_null(captured)},
             {"duplicate", text_or_null(duplicate)},
             {"existing", existing ? Json(existing->value) : Json(nullptr)},
             {"error", text_or_null(error)}};
    if (preview_only) out["previewOnly"] = *preview_only;
    return out;
}

// The first five keys are present in every report, with lists that were never filled written as
// []. The remaining lists appear only when they hold something, so a reader must treat their
// absence as empty.
Json ImportReport::to_json() const {
    Json out{{"imported", report_ids_json(imported)},
             {"duplicates", report_list_json(duplicates)},
             {"failed", report_list_json(failed)},
             {"scanned", scanned},
             {"sidecars", sidecars}};
    if (!restored.empty()) out["restored"] = report_ids_json(restored);
    // Holds pointers to the members, so the lists are copied only when they are written out.
    const std::pair<const char*, const json::Boxed*> optional_lists[] = {
        {"moved", &moved}, {"kept", &kept}, {"skipped", &skipped}, {"warnings", &warnings}};
    for (const auto& [key, list] : optional_lists)
        if ((*list)->is_array() && !(*list)->empty()) out[key] = list->get();
    return out;
}

// A session may carry its own import engine, and it goes first. Each of its functions is tested
// separately from the engine itself, so one that supplies only scan still leaves the import to
// import_files, and the other way round.
std::expected<std::vector<ImportCandidate>, EngineError> scan(Session& s, std::span<const std::string> paths) {
    if (s.import_engine && s.import_engine->scan) return s.import_engine->scan(s, paths);
    return scan_session(s, paths);
}

// The choice is made afresh on each call, and the chosen engine's result or error is passed back
// unchanged.
std::expected<ImportReport, EngineError> import_with(Session& s, std::span<const std::string> paths,
                                                     const ImportOptions& options) {
    if (s.import_engine && s.import_engine->import_with) return s.import_engine->import_with(s, paths, options);
    return import_files(s, paths, options);
}

}  // namespace zorva::engine::import
