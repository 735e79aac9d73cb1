// write_rendered_dng: a processed linear RGB picture wrapped as a LinearRaw RawImage whose
// colour tags describe its RGB space, written as 16-bit float deflate tiles.
#include <cmath>
#include <fmt/format.h>

#include "dngwrite_detail.h"

namespace zorva::raw::dngwrite {
namespace {

// Half precision cannot hold more; negatives and non-finite values carry no light.
float storable(float v) {
    // Infinity becomes 0 here, whereas a finite value such as 1e6 is capped at 65504, the largest
    // finite half.
    if (!std::isfinite(v) || v < 0) return 0.0f;
    return std::min(v, 65504.0f);
}

ColorData space_color(const zorva::color::RgbSpace& space) {
    ColorData c;
    c.color_matrix1 = space.from_xyz();
    // The product applies to_xyz first and then the adaptation from the space's white to D50,
    // giving a matrix from RGB to D50-based XYZ.
    c.forward_matrix1 = zorva::color::bradford(space.white, zorva::color::D50).mul(space.to_xyz());
    const bool d50 = std::fabs(space.white.x - 0.3457) < 0.001 && std::fabs(space.white.y - 0.3585) < 0.001;
    // These are EXIF light source codes: 23 for D50, and 21, D65, for every other white.
    c.calibration_illuminant1 = d50 ? 23 : 21;
    c.calibration_illuminant2 = 0;
    // Equal red, green and blue are neutral in this picture, and the two-point curve below is the
    // identity, so neither asks for a further change.
    c.as_shot_neutral = std::array<double, 3>{1, 1, 1};
    c.baseline_exposure = 0;
    c.camera_profile.tone_curve = profile::ToneCurve{{{0, 0}, {1, 1}}};
    return c;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, RawError> write_rendered_dng(std::size_t width, std::size_t height,
                                                                      std::span<const float> rgb,
                                                                      const zorva::color::RgbSpace& space,
                                                                      const meta::Metadata& metadata,
                                                                      std::optional<std::string_view> xmp) {
    std::size_t pixels = 0, values = 0;
    // Both products are checked before values sizes the buffer. The limit on each side that
    // follows is what the 32-bit size tags can hold.
    if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, std::size_t{3}, &values))
        return std::unexpected(RawError::limit("image too large"));
    if (width == 0 || height == 0 || width > 4294967295u || height > 4294967295u)
        return std::unexpected(RawError::corrupt(fmt::format("cannot write a {}\u00d7{} DNG", width, height)));
    if (rgb.size() < values)
        return std::unexpected(
            RawError::corrupt(fmt::format("{} samples for a {}\u00d7{} RGB image", rgb.size(), width, height)));

    std::vector<float> samples(values);
    // rgb may be longer than needed; only the first values entries are used.
    std::ranges::transform(rgb.first(values), samples.begin(), storable);

    RawImage image = detail::linear_rgb(std::move(samples), width, height, 1.0f);
    image.metadata = metadata;
    image.color = space_color(space);

    DngWriteOptions options;
    if (xmp) options.xmp = std::string(*xmp);
    options.kind = static_cast<std::uint32_t>(StorageKind::Deflate);
    // With Deflate this gives 256 x 256 tiles, as 256 is already a multiple of 16.
    options.size = 256;
    options.tile = 1;  // 16-bit floats
    options.byte_order = tiff::ByteOrder::Little;
    return write_dng(image, options);
}

}  // namespace zorva::raw::dngwrite
