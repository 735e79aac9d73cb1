#pragma once
// How a rendered photo becomes a slide: the canvas, the keys of what is drawn around the
// photo (folded into render-job keys) and the composition itself. The slideshow supplies it.

#include <cstdint>

#include "zorva/raster/image.h"

namespace zorva::engine {

class SlideCompose {
public:
    virtual ~SlideCompose() = default;

    virtual std::uint64_t width() const = 0;  // of the slide canvas
    virtual std::uint64_t height() const = 0;
    // Of the slide settings.
    virtual std::uint64_t pixel_key() const = 0;
    // The backdrop render job's key; 0 without a backdrop.
    virtual std::uint64_t backdrop_key() const = 0;
    // 0 without overlays.
    virtual std::uint64_t overlays_key() const = 0;
    // The slide picture: backdrop, layout, the photo, front overlays.
    virtual raster::Rgba8Image compose(const raster::Rgba8Image& photo) const = 0;
};

}  // namespace zorva::engine
