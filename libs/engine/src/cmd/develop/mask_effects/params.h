#pragma once
// What the mask-effect commands share: their parameter readers, the preset lookup, the
// listing reply, and saving after a change.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/error.h"

namespace zorva::develop::settings {
struct Mask;
}

namespace zorva::engine::cmd::mask_effects {

using Json = nlohmann::json;

// The text under `key` trimmed, when it is not empty; else "missing `{key}`".
std::expected<std::string, EngineError> name_of(const Json& params, std::string_view key, std::string_view command);
// The first stored preset of that name; else "no effect `{name}`".
std::expected<std::size_t, EngineError> effect_index(const Session& session, std::string_view name,
                                                     std::string_view command);
// The texts of "names" when it has any; else the one "name".
std::expected<std::vector<std::string>, EngineError> names_param(const Json& params, std::string_view command);
// A copy of the mask the command works on: "id", else the selected mask, of the active photo.
std::expected<zorva::develop::settings::Mask, EngineError> selected_mask(const Session& session, const Json& params,
                                                                         std::string_view command);
// The field list a preset saves from these adjustments.
std::expected<std::vector<std::string>, EngineError> fields_param(const Json& params, const LocalAdjustments& adjust,
                                                                  std::string_view command);
// The brush a preset carries: none for missing, null or false; else read and repaired.
std::expected<std::optional<BrushSettings>, EngineError> brush_param(const Json& params, std::string_view command);
// {"current", "effects", "groups", "toolEffects"}.
Json listing(const Session& session);
// prefs.json written after a change; the listing then.
Outcome saved_listing(Session& session);

}  // namespace zorva::engine::cmd::mask_effects
