// From a decoder's samples to a Decoded image: validation, alpha, colour resolution,
// un-premultiplying, orientation and fitting; and the size and allocation guards decoders
// call before they decode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "zorva/codecs/decoded.h"
#include "zorva/codecs/error.h"
#include "zorva/codecs/format.h"
#include "zorva/codecs/space.h"
#include "zorva/raster/image.h"

namespace zorva::codecs::convert {

// Interleaved samples: 8-bit (255 full scale), 16-bit (65535) or 32-bit float (nominal 0..1).
using Buf = std::variant<std::vector<std::uint8_t>, std::vector<std::uint16_t>, std::vector<float>>;

enum class SampleLayout : std::uint8_t { Grey = 0, Rgb = 1, Cmyk = 2 };

// What a decoder hands over: rows top first, each pixel's colour samples in layout order,
// then alpha when `alpha` is set. CMYK samples are ink amounts (0 = no ink).
struct Raw {
    Buf buf;
    std::size_t width = 0;
    std::size_t height = 0;
    bool alpha = false;
    bool premultiplied = false;
    SampleLayout layout = SampleLayout::Rgb;
    std::uint8_t bit_depth = 8;  // recorded for display only

    std::size_t channels() const noexcept;
};

// What a decoder learned besides the samples.
struct SourceInfo {
    std::optional<std::vector<std::uint8_t>> icc;
    std::optional<std::vector<std::uint8_t>> exif;  // a TIFF stream
    std::optional<std::vector<std::uint8_t>> xmp;
    std::optional<space::SourceSpace> declared;     // used when there is no ICC profile
    std::optional<space::SourceSpace> linear;       // samples already linear in this space
    std::optional<base::Orientation> orientation;   // the decoder's own verdict
};
using Extras = SourceInfo;

// The Decoded image of a decoder's samples. Errors: Malformed "sample buffer too short";
// TooLarge beyond the decode allowance; TooLarge or Malformed when memory for the result
// cannot be had.
std::expected<Decoded, Error> finish(Format format, Raw raw, SourceInfo info, std::uint32_t source_width,
                                     std::uint32_t source_height, const DecodeOptions& options);

// Before allocating: Malformed "zero dimension" for a zero side, TooLarge when
// width x height (saturating) exceeds `limit`.
std::expected<void, Error> check_size(Format format, std::size_t width, std::size_t height, std::uint64_t limit);
inline std::expected<void, Error> check_size(Format format, std::size_t width, std::size_t height,
                                             const DecodeOptions& options) {
    return check_size(format, width, height, options.max_pixels);
}

// Before allocating a decoded image: the bytes of the decoder's own buffers
// (`decoder_bytes`) and those finish() takes to build the Decoded image from them, against
// the process's decode allowance (zorva/base/memory_allowance.h). TooLarge beyond it.
std::expected<void, Error> check_memory(std::size_t width, std::size_t height, std::uint64_t decoder_bytes, bool alpha);

// n zero bytes, or Malformed "not enough memory for a <n>-byte image buffer" instead of
// ending the process.
std::expected<std::vector<std::uint8_t>, Error> zeroed_bytes(Format format, std::size_t n);

// The first n (1, 3 or 4) samples of every pixel as floats clamped to 0..1, flat.
std::vector<float> device_samples(const Raw& raw, std::size_t channels, std::size_t n);

// Naive device CMYK (4 floats per pixel) to linear sRGB.
raster::PixelVec<raster::Rgb> cmyk(std::span<const float> samples);

// Three curves as tables of the 256 8-bit codes, and one pixel of 8-bit samples through them
// (grey samples through the second and into all three channels).
using Lut8 = std::array<std::array<float, 256>, 3>;
Lut8 lut8(const std::array<space::Trc, 3>& curves);
inline raster::Rgb rgb8(const Lut8& t, const std::uint8_t* p) noexcept { return {t[0][p[0]], t[1][p[1]], t[2][p[2]]}; }
inline raster::Rgb grey8(const Lut8& t, const std::uint8_t* p) noexcept {
    const float v = t[1][p[0]];
    return {v, v, v};
}

// Linear RGB through three curves (8-bit and 16-bit samples by tables); grey samples use
// the second curve and fill all three channels.
raster::Image<raster::Rgb> linearize(const Raw& raw, std::size_t channels, const std::array<space::Trc, 3>& curves);

// The samples only scaled to 0..1 (floats sanitised, not clamped).
raster::Image<raster::Rgb> to_rgb_passthrough(const Raw& raw, std::size_t channels);

}  // namespace zorva::codecs::convert
