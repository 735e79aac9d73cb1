/*
 * Answers each request for a stored denoised picture with the same not-found error, and mixes a
 * denoised picture into a plain one. A full read goes through the windowed read with no window
 * set, so the two cannot disagree. The mixing is independent of the reads and takes both pictures
 * from its caller.
 */
#include "zorva/engine/develop/denoise_product.h"

#include <algorithm>
#include <cmath>

#include "zorva/raster/par_rows.h"

namespace zorva::engine::product {

namespace {
std::unexpected<base::ErrorCause> no_picture() {
    return std::unexpected(base::ErrorCause{base::ErrorKind::NotFound, "no denoised picture"});
}
}  // namespace

std::expected<Header, base::ErrorCause> read_header_at(const std::string&) { return no_picture(); }

std::expected<raster::RgbImage, base::ErrorCause> read_window(const std::string&, std::string_view,
                                                             std::optional<Window>, std::uint32_t) {
    return no_picture();
}

std::expected<raster::RgbImage, base::ErrorCause> read(const std::string& path, std::string_view key, std::uint32_t scale) {
    return read_window(path, key, std::nullopt, scale);
}

// Changes plain in place; on false, for pictures of different size, it has not been touched.
bool blend(raster::RgbImage& plain, const raster::RgbImage& denoised, double amount) {
    if (plain.width() != denoised.width() || plain.height() != denoised.height()) return false;
    // Clamped so the result stays between the two pictures, with a NaN or infinite amount treated
    // as 0. At 0.25 a plain 0.4 and a denoised 0.8 give 0.5.
    const float t = std::isfinite(amount) ? static_cast<float>(std::clamp(amount, 0.0, 1.0)) : 0.0f;
    const std::size_t width = plain.width();
    raster::par_rows(plain.pixels(), width, [&](std::size_t y, std::span<raster::Rgb> row) {
        const auto from = denoised.row(y);
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = row[x] + (from[x] - row[x]) * t;
    });
    return true;
}

}  // namespace zorva::engine::product
