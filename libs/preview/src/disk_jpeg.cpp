// The thumbnail files' content: one baseline JPEG of the picture's red, green and blue.
#include <new>

#include "zorva/codecs/jpeg.h"
#include "zorva/codecs/jpeg_encode.h"
#include "zorva/preview/disk.h"
#include "zorva/raster/par_rows.h"

namespace zorva::preview::disk {

namespace {
constexpr std::size_t MAX_STORED_SIDE = 65535;
constexpr std::uint32_t MAX_READ_SIDE = 16384;
constexpr int QUALITY = 90;
}  // namespace

std::optional<std::vector<std::uint8_t>> DiskCache::encode_jpeg(const raster::Rgba8Image& image) {
    const std::size_t w = image.width(), h = image.height();
    if (w == 0 || h == 0 || w > MAX_STORED_SIDE || h > MAX_STORED_SIDE) return std::nullopt;
    static_assert(sizeof(raster::Rgba8) == 4);
    const auto pixels = image.pixels();
    const codecs::jpeg::Rgb8View view{
        std::span(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size() * 4),
        static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 4};
    auto bytes = codecs::jpeg::encode_baseline(view, QUALITY);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::optional<raster::Rgba8Image> DiskCache::decode_jpeg(std::span<const std::uint8_t> bytes) {
    const auto header = codecs::jpeg::header(bytes);
    if (!header || header->width > MAX_READ_SIDE || header->height > MAX_READ_SIDE) return std::nullopt;
    auto raw = codecs::jpeg::decode_primary(bytes, 3);
    if (!raw) return std::nullopt;
    const auto* rgb = std::get_if<std::vector<std::uint8_t>>(&raw->buf);
    const std::size_t w = raw->width, h = raw->height;
    if (!rgb || w == 0 || h == 0 || rgb->size() < w * h * 3) return std::nullopt;
    raster::PixelVec<raster::Rgba8> pixels;
    try {
        pixels.resize(w * h);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    raster::par_rows(std::span(pixels), w, [&](std::size_t y, std::span<raster::Rgba8> row) {
        const std::uint8_t* src = rgb->data() + y * w * 3;
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = {src[3 * x], src[3 * x + 1], src[3 * x + 2], 255};
    });
    return raster::Rgba8Image(w, h, std::move(pixels));
}

}  // namespace zorva::preview::disk
