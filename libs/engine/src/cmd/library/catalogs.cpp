// "library.inspectLightroom" tells what importing another program's catalog would bring,
// changing nothing; "library.importLightroom" runs the whole migration. Both run to the end
// on the calling thread; the reading and the migration are the catalog import's.

#include <nlohmann/json.hpp>

#include "upkeep.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;

constexpr std::string_view INSPECT = "library.inspectLightroom";
constexpr std::string_view IMPORT = "library.importLightroom";

}  // namespace

Outcome inspect_lightroom(Session&, const Json& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(INSPECT, "missing path"));
    // Nothing watches this read and nothing cancels it.
    const std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> done{0};
    auto described = lightroom_catalog::inspect(std::filesystem::path(std::string(*path)), cancel, total, done);
    if (!described) return std::unexpected(bad(INSPECT, std::move(described.error())));
    return std::move(*described);
}

Outcome import_lightroom(Session& s, const Json& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(IMPORT, "missing path"));
    const Json* update = param(params, "updateExisting");
    const bool update_existing = update && update->is_boolean() && update->get<bool>();
    return lightroom_catalog::import(s, std::filesystem::path(std::string(*path)), update_existing);
}

}  // namespace zorva::engine::cmd::library
