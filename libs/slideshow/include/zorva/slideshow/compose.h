#pragma once
// A rendered photo painted into a slide: backdrop colour, background photo, colour wash, a
// caller's step, drop shadow, border and the photo fitted or cropped into its cell. Pure
// functions: no state, no failure, any thread. Coordinates are slide pixels from the top-left
// corner; right and bottom edges are exclusive.

#include <cstdint>
#include <optional>

#include "zorva/json/function_ref.h"
#include "zorva/raster/image.h"
#include "zorva/slideshow/settings.h"

namespace zorva::slideshow::compose {

using settings::SlideSettings;

// The longest side a slide may have.
inline constexpr std::uint64_t MAX_SLIDE_SIDE = 8192;

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Shadow {
    Rect rect;           // fractional
    double sigma = 0;    // of the Gaussian that softens it, pixels
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct Layout {
    std::optional<Shadow> shadow;
    Rect slide;   // (0, 0, W, H)
    Rect cell;    // inside the margins
    Rect placed;  // the whole photo; beyond the cell when filling
    Rect photo;   // its visible part
    Rect frame;   // photo grown by the border, cut to the slide
    friend bool operator==(const Layout&, const Layout&) = default;
};

struct Size {
    std::uint64_t width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A requested size as slides have it: each side 1 to 8192, the shape kept when it is cut.
Size slide_size(std::uint64_t width, std::uint64_t height);

// `aspect` is the photo's width / height; outside (0.001, 1000) it takes the cell's shape.
Layout layout(const SlideSettings& s, std::uint64_t width, std::uint64_t height, double aspect);
// The size to render the photo at: its placed size, its longer side at most four times the
// slide's.
Size photo_size(const SlideSettings& s, std::uint64_t width, std::uint64_t height, double aspect);

struct Composed {
    raster::Rgba8Image image;
    Layout layout;
};

// Called once, after the wash and before the shadow (the plate behind the photo).
using Step = json::FunctionRef<void(raster::Rgba8Image& slide, const Layout& layout)>;

// An empty photo is left out; `background` is drawn only when the settings name one.
Composed compose_with(const raster::Rgba8Image& photo, const raster::Rgba8Image* background, const SlideSettings& s,
                      std::uint64_t width, std::uint64_t height, Step step);
raster::Rgba8Image compose(const raster::Rgba8Image& photo, const raster::Rgba8Image* background,
                           const SlideSettings& s, std::uint64_t width, std::uint64_t height);

// `source` scaled into `dest`, only inside `clip`, blended by its alpha times `opacity`.
void draw_image(raster::Rgba8Image& slide, const raster::Rgba8Image& source, const Rect& dest, const Rect& clip,
                float opacity);

}  // namespace zorva::slideshow::compose
