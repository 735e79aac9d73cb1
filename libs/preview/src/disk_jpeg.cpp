// The thumbnail files' content: one baseline JPEG of the picture's red, green and blue.
#include <new>

#include "zorva/codecs/jpeg.h"
#include "zorva/codecs/jpeg_encode.h"
#include "zorva/preview/disk.h"

namespace zorva::preview::disk {

namespace {
// JPEG headers store each side in 16 bits.
constexpr std::size_t MAX_STORED_SIDE = 65535;
// Bounds the memory a file's header can ask for: 16,384 * 16,384 pixels of 4 bytes are 1 GiB.
constexpr std::uint32_t MAX_READ_SIDE = 16384;
constexpr int QUALITY = 90;
}  // namespace

// Gives none for an empty picture, a side too long for the format, or a failed encoding; put()
// then writes nothing.
std::optional<std::vector<std::uint8_t>> DiskCache::encode_jpeg(const raster::Rgba8Image& image) {
    const std::size_t w = image.width(), h = image.height();
    if (w == 0 || h == 0 || w > MAX_STORED_SIDE || h > MAX_STORED_SIDE) return std::nullopt;
    static_assert(sizeof(raster::Rgba8) == 4);
    const auto pixels = image.pixels();
    // The view borrows the picture's own memory without a copy. The last value is the step of 4
    // bytes from pixel to pixel, which passes over alpha.
    const codecs::jpeg::Rgb8View view{
        std::span(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size() * 4),
        static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 4};
    auto bytes = codecs::jpeg::encode_baseline(view, QUALITY);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::optional<raster::Rgba8Image> DiskCache::decode_jpeg(std::span<const std::uint8_t> bytes) {
    // The size is checked from the header alone, before memory is reserved for the pixels.
    const auto header = codecs::jpeg::header(bytes);
    if (!header || header->width > MAX_READ_SIDE || header->height > MAX_READ_SIDE) return std::nullopt;
    const std::size_t w = header->width, h = header->height;
    raster::PixelVec<raster::Rgba8> pixels;
    try {
        pixels.resize(w * h);
    } catch (const std::bad_alloc&) {
        // Too little memory gives none, like an unreadable file, instead of an exception out of
        // the read.
        return std::nullopt;
    }
    // The JPEG library writes the opaque RGBA pixels itself.
    static_assert(sizeof(raster::Rgba8) == 4);
    const std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size() * 4);
    if (!codecs::jpeg::decode_rgba8_into(bytes, header->width, header->height, out)) return std::nullopt;
    return raster::Rgba8Image(w, h, std::move(pixels));
}

}  // namespace zorva::preview::disk
