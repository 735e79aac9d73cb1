#pragma once
// A photo's AI-denoised picture: its file's header, its pixels, and mixing it into the plain
// picture.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/base/error.h"
#include "zorva/raster/image.h"

namespace zorva::engine::product {

// The front of a denoised-picture file: the picture's size, its strip height and the product
// key it was made for.
struct Header {
    std::uint32_t width = 0, height = 0, strip = 0;
    std::string key;
};

// A rectangle of the picture in pixels.
struct Window {
    std::uint32_t left = 0, top = 0, width = 0, height = 0;
};

// The denoised-picture files are not written yet, so none can be read: every read answers
// "no denoised picture" (not found).
std::expected<Header, base::ErrorCause> read_header_at(const std::string& path);
// The picture under `window` (all of it without one), reduced by the factor `scale`.
std::expected<raster::RgbImage, base::ErrorCause> read_window(const std::string& path, std::string_view key,
                                                             std::optional<Window> window, std::uint32_t scale);
// The whole picture reduced by `scale`.
std::expected<raster::RgbImage, base::ErrorCause> read(const std::string& path, std::string_view key, std::uint32_t scale);

// plain = plain + (denoised - plain) × amount, the amount clamped to 0..1 (0 when it is not a
// finite number); false, leaving the picture unchanged, when the sizes differ.
bool blend(raster::RgbImage& plain, const raster::RgbImage& denoised, double amount);

}  // namespace zorva::engine::product
