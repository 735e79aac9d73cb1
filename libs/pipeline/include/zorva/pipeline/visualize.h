// Diagnostic overlays drawn over a finished RGBA8 render: a mask's coverage in one of five
// views, the union of all masks, the selection of one point colour, a spot-finding view of
// small local contrast, and bands that mark how far HDR highlights rise above SDR white.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "zorva/develop/document.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {
struct Plan;
}

namespace zorva::pipeline::visualize {

enum class MaskView : std::uint8_t {
    Color = 0,         // colour over the photo
    ColorOnBw = 1,     // colour over the photo made grey
    ImageOnBlack = 2,  // the photo where the mask is, black elsewhere
    ImageOnWhite = 3,  // the photo where the mask is, white elsewhere
    WhiteOnBlack = 4,  // the mask as a grey picture
};

// Exactly "color", "colorOnBw", "imageOnBlack", "imageOnWhite" or "whiteOnBlack".
std::optional<MaskView> parse_mask_view(std::string_view text);
// The next view of the cycle, back to Color after WhiteOnBlack.
MaskView next(MaskView v);

struct Rgb8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

struct NoOverlay {
    friend bool operator==(const NoOverlay&, const NoOverlay&) = default;
};
// The selection range of the settings' point colour `index`.
struct PointColorRange {
    std::uint8_t index = 0;
    friend bool operator==(const PointColorRange&, const PointColorRange&) = default;
};
// Small local contrast as white on black; amount 0..100 (larger counts as 100) is the sensitivity.
struct Spots {
    std::uint8_t amount = 0;
    friend bool operator==(const Spots&, const Spots&) = default;
};
// One mask (ids above 65535 cannot be shown); amount is the colour's opacity in percent.
struct SingleMask {
    Rgb8 rgb;
    std::uint8_t amount = 0;
    MaskView view = MaskView::Color;
    std::uint16_t id = 0;
    friend bool operator==(const SingleMask&, const SingleMask&) = default;
};
// Every visible mask with components.
struct AllMasks {
    Rgb8 rgb;
    std::uint8_t amount = 0;
    MaskView view = MaskView::Color;
    friend bool operator==(const AllMasks&, const AllMasks&) = default;
};
// HDR highlights in bands by stops above SDR white; drawn by the render driver (hdr_range).
struct HdrRange {
    friend bool operator==(const HdrRange&, const HdrRange&) = default;
};

struct Overlay {
    std::variant<NoOverlay, PointColorRange, Spots, SingleMask, AllMasks, HdrRange> kind;

    // A 64-bit key for render cache keys.
    std::uint64_t key() const noexcept;
    // For a SingleMask overlay, the settings' mask of that id when it has components.
    const develop::settings::Mask* mask(const develop::settings::DevelopSettings& settings) const;

    friend bool operator==(const Overlay&, const Overlay&) = default;
};

// The settings to render for a PointColorRange overlay: that point colour's four shifts set
// to 0 (a copy), so the picture shows the colours it selects unshifted. Otherwise the same handle.
develop::settings::SettingsHandle adjust_settings(const Overlay& overlay,
                                                  const develop::settings::SettingsHandle& settings);

// Draws the overlay into the picture in place. Of the plan it reads the scale (which sizes
// the spot view's blur) and the settings' point colours. `alpha` is the named mask's alpha
// for SingleMask; `alphas` hold those of every visible mask with components for AllMasks.
// Alphas of another size than the picture are ignored. HdrRange draws nothing here.
void apply(raster::Rgba8Image& picture, const Overlay& overlay, const Plan& plan, const raster::Plane* alpha,
           std::span<const raster::Plane> alphas);

// The HDR range view: `deep` holds the picture's float RGB in the output space (1.0 is SDR
// white) and `luma` that space's luminance weights. Pixels at or below SDR white turn grey;
// brighter ones take the colour of their band (one stop each, the fourth open-ended).
// Nothing happens when `deep` does not hold three values per pixel.
void hdr_range(raster::Rgba8Image& picture, std::span<const float> deep, const std::array<float, 3>& luma);

}  // namespace zorva::pipeline::visualize
