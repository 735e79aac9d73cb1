#pragma once
// The denoise work commands: status, settings, AI Denoise on or off for one photo, queueing,
// cancelling, clearing the folder of pictures and the per-frame pump. All run on the UI thread.

#include <optional>

#include <nlohmann/json.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/models.h"

namespace zorva::engine::cmd::denoise {

Outcome status(Session& session, const nlohmann::json& params);
Outcome settings(Session& session, const nlohmann::json& params);
Outcome toggle(Session& session, const nlohmann::json& params);
Outcome queue(Session& session, const nlohmann::json& params);
Outcome cancel(Session& session, const nlohmann::json& params);
Outcome clear(Session& session, const nlohmann::json& params);
Outcome pump(Session& session, const nlohmann::json& params);

// What the status and queue commands answer; with a photo, also its state.
nlohmann::json status_json(Session& session, std::optional<catalog::model::PhotoId> photo);
// {"state": ..., and the state's own members}.
nlohmann::json photo_state_json(const engine::denoise::PhotoState& state);

}  // namespace zorva::engine::cmd::denoise
