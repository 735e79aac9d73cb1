// JPEG XL strips and tiles of DNG files (Compression 52546): each stream is checked against the
// chunk the IFD promises (size, orientation, planes, sample type, colour encoding) and decoded
// back into the chunk's samples. Lossy (XYB) streams come out in linear light, converted to
// their declared primaries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "zorva/raw/error.h"
#include "zorva/raw/raw_image.h"

namespace zorva::raw::jxl {

// What the IFD promises of one chunk.
struct TileShape {
    std::size_t width = 0;   // nominal tile or strip size
    std::size_t height = 0;
    std::size_t visible_width = 0;  // the part inside the image
    std::size_t visible_height = 0;
    std::size_t samples = 1;  // per chunk pixel
    unsigned bits = 16;
    bool is_float = false;
};

using Mat3 = std::array<double, 9>;  // row-major

// A stream's declared colour encoding, as far as output_for reads it.
struct Encoding {
    enum class Space : std::uint8_t { Rgb, Grey, Xyb, Unknown };
    enum class Primaries : std::uint8_t { Srgb, Rec2100, P3, Custom };
    bool icc = false;  // an ICC profile instead of an encoding
    Space space = Space::Rgb;
    bool linear = true;
    bool d65 = true;
    Primaries primaries = Primaries::Srgb;
    // Custom primaries: red x, y, green x, y, blue x, y, each in millionths.
    std::array<std::int32_t, 6> custom{};
};

// The transform from the decoder's output to the chunk's samples.
struct Output {
    enum class Kind : std::uint8_t { None, Identity, Matrix };
    Kind kind = Kind::None;
    std::array<float, 9> matrix{};  // Matrix: linear sRGB -> the declared primaries
};

std::expected<Output, RawError> output_for(bool xyb, const Encoding& encoding, std::size_t colour_planes,
                                           float intensity_target);

// The stream opened and validated, then discarded.
std::expected<void, RawError> check(std::span<const std::uint8_t> bytes, const TileShape& shape);
// The chunk's samples: width x height x samples, 16-bit for integer chunks, float for float ones.
std::expected<RawData, RawError> decode(std::span<const std::uint8_t> bytes, const TileShape& shape);

// 3x3 colour matrix helpers, 64-bit. Primaries: red x, y, green x, y, blue x, y; D65 white.
Mat3 rgb_to_xyz(const std::array<double, 6>& primaries);
Mat3 inverse(const Mat3& m);
Mat3 mul(const Mat3& a, const Mat3& b);

RawError corrupt(std::string_view decoder_message);

}  // namespace zorva::raw::jxl
