#include "zorva/gpu/render.h"

namespace zorva::gpu {

std::expected<pipeline::Rendered, std::string> try_render(const std::shared_ptr<const raster::RgbImage>&,
                                                          const pipeline::SourceInfo&,
                                                          const develop::settings::SettingsHandle&,
                                                          const pipeline::RenderRequest&, pipeline::StageCache*) {
    return std::unexpected(std::string(NOT_AVAILABLE));
}

}  // namespace zorva::gpu
