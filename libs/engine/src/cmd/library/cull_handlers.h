#pragma once
// The culling commands' handlers, shared with the table that lists them.

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/render/decoded_source.h"

namespace zorva::engine::cmd::cull {

// The measures look at most at 512 pixels on the long side: the thumbnail-sized source holds
// all they see and decodes fastest.
inline constexpr Level CULL_SOURCE = Level::Thumbnail;

Outcome find_similar(Session& s, const nlohmann::json& params);
Outcome analyze(Session& s, const nlohmann::json& params);

// A single-precision result as its shortest text reads, so 0.1f answers 0.1.
double shown_f32(float value);

}  // namespace zorva::engine::cmd::cull
