#pragma once
// The run handlers of the mask-effect presets, by file.

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::mask_effects {

// apply.cpp
Outcome list(Session& session, const nlohmann::json& params);
Outcome apply_effect(Session& session, const nlohmann::json& params);

// edit.cpp: presets made from a mask, renamed, copied and deleted.
Outcome save_effect(Session& session, const nlohmann::json& params);
Outcome update_effect(Session& session, const nlohmann::json& params);
Outcome rename_effect(Session& session, const nlohmann::json& params);
Outcome duplicate_effect(Session& session, const nlohmann::json& params);
Outcome delete_effect(Session& session, const nlohmann::json& params);

// marks.cpp: stars, groups and the presets new masks start with.
Outcome favorite_effect(Session& session, const nlohmann::json& params);
Outcome set_group(Session& session, const nlohmann::json& params);
Outcome rename_group(Session& session, const nlohmann::json& params);
Outcome tool_effect(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::mask_effects
