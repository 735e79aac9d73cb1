#pragma once
// The library group's report and upkeep of the open library and the session's caches, and
// its commands over another program's catalog files.

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::library {

// "library.info", "library.compact", "library.clearPreviews" (library_upkeep.cpp).
Outcome info(Session& s, const nlohmann::json& params);
Outcome compact(Session& s, const nlohmann::json& params);
Outcome clear_previews(Session& s, const nlohmann::json& params);

// "library.inspectLightroom", "library.importLightroom" (library_catalogs.cpp).
Outcome inspect_lightroom(Session& s, const nlohmann::json& params);
Outcome import_lightroom(Session& s, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::library
