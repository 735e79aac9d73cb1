#pragma once
// Mask-effect files (".bneffect"): presets with their groups, stars and kept foreign settings
// in one JSON document, written by the export command and read by the import.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/mask_effects.h"
#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::mask_effect_files {

// "mask.exportEffects": {path, names?, group?} -> {count, path}.
Outcome export_effects(Session& session, const nlohmann::json& params);

// The presets of a file's bytes, blank names dropped and each normalized; or why not.
std::expected<std::vector<mask_effects::MaskEffect>, std::string> parse_file(std::string_view bytes);

}  // namespace zorva::engine::cmd::mask_effect_files
