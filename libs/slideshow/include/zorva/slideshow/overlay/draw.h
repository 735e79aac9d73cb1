#pragma once
// The overlays of one slide render, ready to draw: the sanitised settings, each text
// overlay's text filled from the slide's photo and the number of stars. Built once per
// render and shared, never changed; drawing only reads it, so several workers may draw the
// same value at once. Drawing never fails: what cannot be drawn is left out.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "zorva/slideshow/overlay/settings.h"
#include "zorva/text/text.h"
#include "zorva/raster/image.h"
#include "zorva/slideshow/compose.h"
#include "zorva/watermark/logo_cache.h"

namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::slideshow::overlay {

using compose::Layout;
using compose::Rect;

// A logo drawn as the plate, at its size in whole pixels; the picture itself is decoded when it
// is drawn (on the render's thread), at that size.
struct PlateImage {
    std::uint32_t logo_width = 0, logo_height = 0;  // the file's own
    std::uint32_t width = 0, height = 0;
};
// What the identity plate draws.
using PlateContent = std::variant<std::monostate, text::TextLayout, PlateImage>;

struct OverlayBox {
    Kind kind;
    Rect rect;
};

struct SlideOverlays {
    OverlaySettings settings;        // sanitised
    std::vector<std::string> texts;  // one per text overlay: expanded, or the template without a photo
    std::uint8_t stars = 0;          // 0 to 5
    // Where the plate's logo and the watermark's come from; it outlives every render.
    watermark::LogoCache* logos = nullptr;

    static SlideOverlays resolve(const OverlaySettings& settings, const catalog::model::Photo* photo,
                                 watermark::LogoCache& logos);

    // Of everything that changes the overlay pixels.
    std::uint64_t key() const;
    PlateContent plate(const Layout& layout) const;
    // The identity plate whatever its "behind" flag says.
    void draw_plate(raster::Rgba8Image& slide, const Layout& layout) const;
    // Watermark, the plate unless it is behind, stars, texts with their shadows.
    void draw_front(raster::Rgba8Image& slide, const Layout& layout) const;
    // Every item the slide shows, shadows left out.
    std::vector<OverlayBox> boxes(const Layout& layout) const;
};

}  // namespace zorva::slideshow::overlay
