#pragma once
// The develop render on the GPU, tried before the CPU pipeline. No render device exists yet:
// every try fails with the same text and the caller renders on the CPU.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"

namespace zorva::gpu {

inline constexpr std::string_view NOT_AVAILABLE = "GPU rendering is not available";

// The picture, or why the GPU could not make it (the caller then renders on the CPU).
std::expected<pipeline::Rendered, std::string> try_render(const std::shared_ptr<const raster::RgbImage>& image,
                                                          const pipeline::SourceInfo& info,
                                                          const develop::settings::SettingsHandle& settings,
                                                          const pipeline::RenderRequest& request,
                                                          pipeline::StageCache* stages);

}  // namespace zorva::gpu
