#pragma once
// The library's own preferences by command: the import defaults, the thumbnail cache size
// and the age after which untouched Local photos are forgotten.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/import/import.h"

namespace zorva::develop::presets {
struct Preset;
}

namespace zorva::engine::cmd::prefs {

// "library.preferences".
std::vector<CommandSpec> specs();

// The handler: changes what the parameters name, saves, and answers the current values.
Outcome prefs(Session& s, const nlohmann::json& params);

// A develop preset reference: null, "" and "default" are none; else the id of one of the
// presets, compared exactly.
std::expected<std::optional<std::string>, EngineError> preset_ref(
    std::span<const ::zorva::develop::presets::Preset> presets, const nlohmann::json& value);

// Every entry whose camera equals `camera` ignoring ASCII case removed (stored names compared
// as stored), the others in their order.
void remove_camera_default(std::vector<import::CameraDefault>& defaults, std::string_view camera);

}  // namespace zorva::engine::cmd::prefs
