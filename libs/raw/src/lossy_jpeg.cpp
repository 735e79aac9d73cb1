// Baseline JPEG tiles through the JPEG decoder of zorva_codecs, samples as stored (grey or RGB).
#include <string>
#include <variant>

#include "zorva/codecs/jpeg.h"
#include "zorva/raw/tiffraw.h"

namespace zorva::raw::tiffraw {

// Decodes one tile to 8-bit samples, sized by the JPEG's own frame rather than the caller's tile.
// A failure comes back as a corrupt error, carrying the decoder's detail where there is one.
std::expected<JpegTile, RawError> lossy_jpeg(std::span<const std::uint8_t> bytes, std::size_t samples_per_pixel,
                                             std::uint64_t max_pixels) {
    const auto failed = [](const std::string& why) {
        return std::unexpected(RawError::corrupt("lossy JPEG tile: " + why));
    };
    // A frame whose markers already show too many pixels is refused before any decoding work.
    if (const auto m = codecs::jpeg::parse_markers(bytes); m && std::uint64_t{m->width} * m->height > max_pixels)
        return failed(std::to_string(m->width) + "x" + std::to_string(m->height) + " frame larger than the tile");
    // A count other than 1 is decoded as RGB, so 4 also gives components = 3.
    const std::uint32_t components = samples_per_pixel == 1 ? 1 : 3;
    auto raw = codecs::jpeg::decode_primary(bytes, static_cast<std::uint8_t>(components));
    if (!raw) {
        const auto* m = std::get_if<codecs::Error::Malformed>(&raw.error().value());
        return failed(m ? m->detail : raw.error().message());
    }
    auto* samples = std::get_if<std::vector<std::uint8_t>>(&raw->buf);
    if (raw->width == 0 || raw->height == 0 || !samples ||
        samples->size() < std::size_t{raw->width} * raw->height * components)
        return std::unexpected(RawError::corrupt("lossy JPEG tile: short output"));
    JpegTile tile;
    tile.width = raw->width;
    tile.height = raw->height;
    tile.components = components;
    // Drops bytes past the last row. The size check above means this can only shrink the buffer,
    // never pad it.
    samples->resize(std::size_t{raw->width} * raw->height * components);
    tile.samples = std::move(*samples);
    return tile;
}

}  // namespace zorva::raw::tiffraw
