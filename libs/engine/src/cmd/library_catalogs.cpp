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
bool user_collection(const lightroom_catalog::CatalogRow& row) {
    const auto system_only = row.get("systemOnly");
    if (!system_only) return true;
    if (const auto* i = std::get_if<std::int64_t>(&*system_only)) return *i == 0;
    if (const auto* r = std::get_if<double>(&*system_only)) return *r == 0;
    return true;
}

}  // namespace

Outcome inspect_lightroom(Session&, const Json& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(INSPECT, "missing path"));
    // Nothing watches this read and nothing cancels it.
    const std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> done{0};
    auto read = lightroom_catalog::read_with_progress(std::filesystem::path(std::string(*path)), cancel, total, done);
    if (!read) return std::unexpected(bad(INSPECT, std::move(read.error())));
    std::size_t collections = 0;
    for (const auto& row : read->collections)
        if (user_collection(row)) ++collections;
    auto missing = Json::array();
    for (const auto& photo : read->photos)
        if (!photo.original_is_file()) missing.push_back(photo.original_path);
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
