#pragma once
// The run handlers of the organize commands, shared between their sources and the table.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::organize {

Outcome virtual_copy(Session& s, const nlohmann::json& params);
Outcome group(Session& s, const nlohmann::json& params);
Outcome ungroup(Session& s, const nlohmann::json& params);
Outcome remove(Session& s, const nlohmann::json& params);
Outcome set_top(Session& s, const nlohmann::json& params);
Outcome move_up(Session& s, const nlohmann::json& params);
Outcome move_down(Session& s, const nlohmann::json& params);
Outcome split(Session& s, const nlohmann::json& params);
Outcome toggle(Session& s, const nlohmann::json& params);
Outcome expand_all(Session& s, const nlohmann::json& params);
Outcome collapse_all(Session& s, const nlohmann::json& params);
Outcome auto_stack(Session& s, const nlohmann::json& params);

// A boolean parameter; any other value (or none) is the default.
bool flag_param(const nlohmann::json& params, std::string_view key, bool fallback);

}  // namespace zorva::engine::cmd::organize
