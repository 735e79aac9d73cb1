/*
 * Turns the JSON parameters of an export command into a request holding the options, the photos
 * and the destination, and shapes the JSON answer afterwards. Resolving checks the options,
 * expands a named preset, checks the merged result and only then reads it, so everything after
 * that works on the merged parameters. Photos and folder fall back on session state when the
 * parameters do not name them. Remembering a request stores its parameters in the preferences,
 * where the next resolve looks for a folder.
 */
#include "zorva/engine/export/request.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/error.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/export/presets.h"

namespace zorva::engine::export_::request {

namespace {

using catalog::model::PhotoId;

constexpr std::string_view COMMAND = "app.export";

// The strict check of the options. The request's own keys keep the readings given below ("ids"
// as every command reads it, a "dir" that is no text as none, "background" only as true).
std::expected<void, base::ErrorCause> check_options(const nlohmann::json& params) {
    // Works on a copy, since the request's own keys are removed before validation and the caller
    // still needs them.
    nlohmann::json options = params;
    if (options.is_object())
        for (const std::string_view key : REQUEST_KEYS) options.erase(std::string(key));
    if (auto checked = ExportOptions::validate(COMMAND, options); !checked)
        return std::unexpected(base::ErrorCause::of(checked.error()));
    return {};
}


// The view points into the JSON string, so it holds only while the parameters are neither changed
// nor moved. A missing key and a value that is not text both give nothing.
std::optional<std::string_view> text_at(const nlohmann::json& params, const char* key) {
    if (!params.is_object()) return std::nullopt;
    const auto it = params.find(key);
    if (it == params.end() || !it->is_string()) return std::nullopt;
    return it->get_ref<const std::string&>();
}

}  // namespace

// Sources are tried in order: an "ids" list, a single "id", the selection, then the active photo.
// An error in reading "ids" ends the search.
std::expected<std::vector<PhotoId>, base::ErrorCause> target_ids(Session& session, const nlohmann::json& params) {
    const std::string none = "no photo selected";
    if (params.is_object()) {
        auto listed = cmd::photo_ids(params, session.library.catalog.photos().size());
        if (!listed) return std::unexpected(std::move(listed.error()));
        if (*listed) {
            // A list that is given but empty is refused rather than replaced by the selection, so
            // a caller that asked for nothing does not export something else.
            if ((*listed)->empty()) return failure(base::ErrorKind::Invalid, none);
            return std::move(**listed);
        }
        if (const auto it = params.find("id"); it != params.end())
            if (auto n = cmd::whole_number(*it)) return std::vector{PhotoId{*n}};
    }
    const std::vector<PhotoId> selection = session.library.view.selection;
    if (!selection.empty()) {
        std::vector<PhotoId> ids;
        const std::vector<PhotoId> shown = session.visible();
        // Selected photos that are visible go first in display order, then the hidden ones in
        // selection order. With 5, 2, 9 selected and 2, 3, 5 shown, the result is 2, 5, 9.
        for (const PhotoId id : shown)
            if (std::find(selection.begin(), selection.end(), id) != selection.end()) ids.push_back(id);
        for (const PhotoId id : selection)
            if (std::find(shown.begin(), shown.end(), id) == shown.end()) ids.push_back(id);
        if (ids.empty()) return failure(base::ErrorKind::Invalid, none);
        return ids;
    }
    // The active photo counts only if the catalog still finds it.
    if (session.library.view.active && session.library.catalog.find_photo(*session.library.view.active))
        return std::vector{*session.library.view.active};
    return failure(base::ErrorKind::Invalid, none);
}

std::expected<ExportRequest, base::ErrorCause> ExportRequest::resolve(Session& session, const nlohmann::json& given,
                                                                 std::optional<std::uint32_t> long_edge) {
    // The reader below turns what it cannot use into defaults: the options are checked first,
    // so that a misspelt key or a value out of range is refused rather than exported otherwise,
    // and a preset's own once they stand in the request.
    if (auto checked = check_options(given); !checked) return std::unexpected(std::move(checked.error()));
    auto params = ExportPresets{session}.expand(given);
    if (!params) return std::unexpected(base::ErrorCause::of(params.error()));
    if (auto checked = check_options(*params); !checked) return std::unexpected(std::move(checked.error()));
    ExportRequest request;
    request.options = ExportOptions::from_json(*params);
    if (request.options.add_to_photos) return failure(base::ErrorKind::Unsupported, std::string(NO_APPLE_PHOTOS));
    // The caller's long edge is a fallback: any size parameter in the merged parameters, including
    // one that came from a preset, takes precedence.
    if (long_edge && !ExportOptions::has_size_param(*params))
        request.options.resize = Resize{ResizeMode::LongEdge, static_cast<float>(*long_edge), 2048, true};
    if (const auto path = text_at(*params, "path")) {
        request.destination.file = std::string(*path);
        // The file name decides the format only when neither the request nor its preset names one.
        // For "trip.day1.jpg" the text after the last dot, "jpg", is parsed; a name without a dot,
        // or with an ending that is not recognised, leaves the format already read from the
        // options.
        if (!params->contains("format")) {
            const std::string name = std::filesystem::path(std::string(*path)).filename().string();
            const auto dot = name.rfind('.');
            if (dot != std::string::npos)
                if (const auto format = parse_format(base::to_valid_utf8(name.substr(dot + 1))))
                    request.options.format = *format;
        }
    }
    auto ids = target_ids(session, *params);
    if (!ids) return std::unexpected(std::move(ids.error()));
    request.ids = std::move(*ids);
    if (const auto dir = text_at(*params, "dir")) {
        // An empty "dir" asks for the default folder and skips the last export's folder, which is
        // consulted only when "dir" is missing or is not text.
        request.destination.folder = dir->empty() ? default_export_dir() : std::string(*dir);
    } else {
        const auto last =
            session.library.prefs.last_export ? text_at(**session.library.prefs.last_export, "dir") : std::nullopt;
        request.destination.folder = last && !last->empty() ? std::string(*last) : default_export_dir();
    }
    // Moved last, because the path and folder views above point into these parameters.
    request.params = std::move(*params);
    return request;
}

// The photos and the file path belong to one export and are dropped, while the folder is stored as
// resolved, so a later request without "dir" lands in the same place. The stored parameters are
// the expanded ones, with the preset's values written out instead of its name.
void ExportRequest::remember(Session& session) const {
    nlohmann::json kept = params;
    if (kept.is_object()) {
        kept.erase("ids");
        kept.erase("id");
        kept.erase("path");
        kept["dir"] = destination.folder;
    }
    session.library.prefs.last_export = json::Boxed(std::move(kept));
    (void)LibraryFiles{session}.save_prefs();  // a failed save keeps the last export in memory
}

// The first result's fields are repeated at the top level beside the full list: [{"a": 1}, {"a":
// 2}] gives "a" as 1 and both entries under "files". Input that is empty or no array gives an
// empty "files".
nlohmann::json files_result(const nlohmann::json& results) {
    nlohmann::json answer = nlohmann::json::object();
    if (results.is_array() && !results.empty() && results[0].is_object()) answer = results[0];
    answer["files"] = results.is_array() ? results : nlohmann::json::array();
    return answer;
}

// Gives an empty string when HOME is unset or empty, so callers can receive an empty folder.
std::string default_export_dir() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return base::to_valid_utf8((std::filesystem::path(home) / "Pictures" / "Kelvara Zorva Exports").string());
}

}  // namespace zorva::engine::export_::request
