#pragma once
// The handlers of the query group, by the file that holds them; specs.cpp lists them.

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::query {

// A parameter that counts only as a JSON integer from 0; anything else is the default.
std::optional<std::uint64_t> whole_param(const nlohmann::json& params, std::string_view key);

// library.cpp
Outcome query_photos(Session& s, const nlohmann::json& params);
Outcome catalog_stats(Session& s, const nlohmann::json& params);
Outcome library_state(Session& s, const nlohmann::json& params);
Outcome list_albums(Session& s, const nlohmann::json& params);
Outcome inspect_photo(Session& s, const nlohmann::json& params);

// develop.cpp
Outcome develop_get(Session& s, const nlohmann::json& params);
Outcome develop_controls(Session& s, const nlohmann::json& params);
Outcome list_presets(Session& s, const nlohmann::json& params);
Outcome list_profiles(Session& s, const nlohmann::json& params);
Outcome profile_menu(Session& s, const nlohmann::json& params);
Outcome list_history(Session& s, const nlohmann::json& params);

// metadata.cpp
Outcome all_metadata(Session& s, const nlohmann::json& params);

// process.cpp
Outcome gpu_rendering(Session& s, const nlohmann::json& params);
Outcome memory_usage(Session& s, const nlohmann::json& params);
Outcome memory_budget(Session& s, const nlohmann::json& params);
Outcome list_journal(Session& s, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::query
