#pragma once
// The develop render on the GPU, tried before the CPU pipeline: the picture, or a fallback
// that tells the caller to render on the CPU, with the reason when there is one. A failure of
// one request falls back for that request; a panic, a device error or a lost device switches
// the GPU off for the rest of the run.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"

namespace zorva::gpu {

// Render on the CPU. No reason for requests the GPU does not take (switched off, closing, no
// device, an output or overlay it does not draw).
struct Fallback {
    std::optional<std::string> reason;
    friend bool operator==(const Fallback&, const Fallback&) = default;
};

// Whether the GPU draws this request of these settings at all: the display's own output, no
// soft proof, no spot view, no HDR range view of an HDR rendition, no 3D LUT profile (of the
// request's LUT set when it has one), no visible mask with an edge refine. The one rule behind try_render's declines and every
// caller that needs to know which device will draw a view.
bool handles(const develop::settings::SettingsHandle& settings, const pipeline::RenderRequest& request);

// The source, its information and the request are the CPU pipeline's, passed on unchanged;
// `stages` is the view's stage cache, whose extension slot keeps the device's stages.
std::expected<pipeline::Rendered, Fallback> try_render(const std::shared_ptr<const raster::RgbImage>& image,
                                                       const pipeline::SourceInfo& info,
                                                       const develop::settings::SettingsHandle& settings,
                                                       const pipeline::RenderRequest& request,
                                                       pipeline::StageCache* stages);

}  // namespace zorva::gpu
