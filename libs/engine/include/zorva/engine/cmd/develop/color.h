#pragma once
// Point-colour samples and the targeted adjustment tool: commands that look at the photo as
// it is rendered. A probe renders the active photo small, with the adjustments that would
// disturb the reading turned off, and averages the pixels around a point.

#include <array>
#include <expected>
#include <functional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/develop/document.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/error.h"

namespace zorva::engine::cmd::color {

using zorva::develop::settings::DevelopSettings;

// "pointColor.pick", "develop.targeted", "pointColor.delete", in this order.
std::vector<CommandSpec> specs();

// The longer side of the probe's render.
inline constexpr std::uint64_t PROBE_SIDE = 384;

// Turns adjustments off in the probe's copy of the settings.
using Neutralise = std::function<void(DevelopSettings&)>;

// The display-encoded R, G, B (0..1) averaged over the 3 × 3 render pixels at (x, y), the
// normalised position in the oriented, uncropped photo (held to 0..1). "no active photo" or
// the source loader's text, under the command's id.
std::expected<std::array<float, 3>, EngineError> probe(Session& session, std::string_view command, double x, double y,
                                                       const Neutralise& neutralise);

// OkLab lightness, OkLCh chroma and hue (radians) of display-encoded sRGB, through linear
// Rec. 2020; in 32-bit floats.
std::array<float, 3> encoded_to_oklch(const std::array<float, 3>& srgb);

namespace targeted {
// Adds `amount` to the control (0 when it has no value), the control table holding it in its
// range; the answer gets the key with the value read back, or null.
void nudge(nlohmann::json& answer, DevelopSettings& settings, std::string_view key, double amount);
}  // namespace targeted

}  // namespace zorva::engine::cmd::color
