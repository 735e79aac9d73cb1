// The pictures that cameras render into their raw files: found in the file's bytes without
// decoding anything, and one of them handed back as an owned copy (a JPEG, a JPEG XL stream or
// a small uncompressed TIFF). Bad input gives none; callers fall back to developing the raw data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zorva::raw::preview {

using Bytes = std::span<const std::uint8_t>;

// The largest preview of the file.
std::optional<std::vector<std::uint8_t>> embedded_preview(Bytes file);
// The smallest preview whose longer side reaches `size` pixels, else the largest.
std::optional<std::vector<std::uint8_t>> embedded_preview_covering(Bytes file, std::uint32_t size);
std::optional<std::vector<std::uint8_t>> preview_covering(Bytes file, std::optional<std::uint32_t> size);

// From the leading bytes of a RAF file: the (offset, length) of the camera JPEG, as far as it
// lies inside those bytes.
std::optional<std::pair<std::uint64_t, std::uint64_t>> bounded_preview(Bytes leading);

// `buffer` holds the file's bytes from a preview's start: a copy of its `length` bytes cut
// after the last end-of-image marker, when they are a usable JPEG.
std::optional<std::vector<std::uint8_t>> embedded_preview_from_range(Bytes buffer, std::uint64_t start,
                                                                     std::uint64_t length);

enum class ColorSpace : std::uint8_t { Srgb, AdobeRgb };
std::optional<ColorSpace> embedded_preview_color_space(Bytes file);

// Whether a Sony camera's dynamic-range optimiser was on for the shot.
std::optional<bool> embedded_preview_dynamic_range_optimized(Bytes file);

// The first frame header of a JPEG.
struct JpegFrame {
    std::uint32_t width = 0, height = 0;
    std::uint8_t components = 0;
    friend bool operator==(const JpegFrame&, const JpegFrame&) = default;
};
std::optional<JpegFrame> jpeg_frame(Bytes jpeg);

}  // namespace zorva::raw::preview
