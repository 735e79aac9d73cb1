/*
 * Takes a whole JSON object from the source as it stands; any other kind fails with an error
 * naming the expected struct, and a failure leaves `out` untouched.
 */
#include "zorva/engine/held_json.h"

#include <string>

#include <nlohmann/json.hpp>

namespace zorva::engine::detail {

json::Result<void> read_held(json::Source& s, nlohmann::json& out, std::string_view name) {
    auto kind = s.kind();
    if (!kind) return json::fail(kind.error());
    if (*kind != json::Kind::Object)
        return json::fail(json::invalid_type(s.found(), "struct " + std::string(name)));
    auto v = s.take_value();
    if (!v) return json::fail(v.error());
    out = std::move(*v);
    return {};
}

}  // namespace zorva::engine::detail
