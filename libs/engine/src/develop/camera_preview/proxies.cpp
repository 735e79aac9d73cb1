// The fit proxies over the preview the engine's file reading finds in a raw.

#include "zorva/engine/develop/camera_preview/proxies.h"

#include "zorva/engine/files/preview.h"

namespace zorva::engine::camera_preview {

std::optional<looks::FitProxies> proxies(const raw::RawImage& raw, std::span<const std::uint8_t> file,
                                         const raw::color::CameraTransform& transform, std::size_t size,
                                         const std::optional<looks::LensGeometry>& lens, double minimum_preview_scale) {
    auto decoded =
        files::decode_raw_preview(file, looks::preview_decode_options(), false, looks::PREVIEW_DECODE_HINT);
    if (!decoded) return std::nullopt;
    return looks::proxies(raw, std::move(*decoded), transform, size, lens, minimum_preview_scale);
}

}  // namespace zorva::engine::camera_preview
