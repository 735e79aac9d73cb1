#pragma once
// The fit proxies of a raw photo with its embedded preview found and decoded as the engine's
// file reading does it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "zorva/looks/proxies.h"

namespace zorva::engine::camera_preview {

// The preview of `file` decoded for the fit, then `looks::proxies`; nothing when the file has
// no preview that decodes.
std::optional<looks::FitProxies> proxies(const raw::RawImage& raw, std::span<const std::uint8_t> file,
                                         const raw::color::CameraTransform& transform, std::size_t size,
                                         const std::optional<looks::LensGeometry>& lens, double minimum_preview_scale);

}  // namespace zorva::engine::camera_preview
