#pragma once
// A face tile cut out of a raw file's embedded preview instead of rendered: what to ask of
// the preview and how to crop and size it. Until the face features cut tiles, `cut` gives
// none and the tile is rendered.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zorva/raster/image.h"

namespace zorva::engine::files {
struct PreviewLoader;
}

namespace zorva::engine {

struct PreviewCut {
    std::string path;
    std::shared_ptr<const files::PreviewLoader> loader;
    std::uint64_t ask_long_edge = 0;  // asked of the embedded preview
    std::uint64_t least_long_edge = 0;  // a smaller preview will not do
    std::array<double, 4> crop{0, 0, 1, 1};  // left, top, right, bottom, normalised
    double aspect = 1.0;  // the photo's width over height
    std::uint64_t size = 0;  // the tile's side

    // The cropped, resized tile; none when the preview is missing or too small.
    std::optional<raster::Rgba8Image> cut() const;
};

}  // namespace zorva::engine
