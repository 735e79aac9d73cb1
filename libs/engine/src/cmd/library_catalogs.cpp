// "library.inspectLightroom" tells what importing another program's catalog would bring,
// changing nothing; "library.importLightroom" runs the whole migration. Both run to the end
// on the calling thread; the reading and the migration are the catalog import's.

#include <nlohmann/json.hpp>

#include "library_upkeep.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/lightroom_catalog.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;

constexpr std::string_view INSPECT = "library.inspectLightroom";
constexpr std::string_view IMPORT = "library.importLightroom";

// A collection counts unless its "systemOnly" column is a number other than 0.
bool user_collection(const lightroom_catalog::CollectionRow& row) {
    const Json& columns = row.columns.get();
    const auto system_only = columns.is_object() ? columns.find("systemOnly") : columns.end();
    if (!columns.is_object() || system_only == columns.end() || !system_only->is_number()) return true;
    return system_only->get<double>() == 0;
}

}  // namespace

Outcome inspect_lightroom(Session& s, const Json& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(INSPECT, "missing path"));
    lightroom_catalog::Progress progress;
    const std::atomic<bool> cancel{false};
    auto read = lightroom_catalog::read_with_progress(s, std::filesystem::path(std::string(*path)), progress, cancel);
    if (!read) return std::unexpected(bad(INSPECT, std::move(read.error())));
    std::size_t collections = 0;
    for (const auto& row : read->collections)
        if (user_collection(row)) ++collections;
    auto missing = Json::array();
    for (const auto& photo : read->photos)
        if (!photo.original_is_file()) missing.push_back(photo.path);
    return Json{{"collections", collections},
                {"missing", std::move(missing)},
                {"photos", read->photos.size()},
                {"warnings", read->warnings}};
}

Outcome import_lightroom(Session& s, const Json& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(IMPORT, "missing path"));
    const Json* update = param(params, "updateExisting");
    const bool update_existing = update && update->is_boolean() && update->get<bool>();
    return lightroom_catalog::import(s, std::filesystem::path(std::string(*path)), update_existing);
}

}  // namespace zorva::engine::cmd::library
