#include "zorva/engine/faces/preview_cut.h"

namespace zorva::engine {

std::optional<raster::Rgba8Image> PreviewCut::cut() const { return std::nullopt; }

}  // namespace zorva::engine
