/*
 * Describes a picture for the encoders, checks it before they read its samples, and words the
 * error for an exception that escapes an encode.
 */
#include <string>

#include "encode_detail.h"
#include "zorva/codecs/encode.h"

namespace zorva::codecs::encode {

EncodeImage EncodeImage::rgba8(const raster::Rgba8Image& image) {
    static_assert(sizeof(raster::Rgba8) == 4);
    const auto pixels = image.pixels();
    return EncodeImage{U8(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size() * 4),
                       static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()), 4};
}

// Counts samples, not bytes, so one test serves each sample type. A longer buffer passes, and
// callers must take only the leading width x height x channels samples.
std::expected<void, Error> EncodeImage::validate() const {
    if (channels < 1 || channels > 4) {
        return std::unexpected(Error::encode("unsupported channel count " + std::to_string(channels)));
    }
    if (width == 0 || height == 0) return std::unexpected(Error::encode("zero dimension"));
    // Widened before multiplying: in 32 bits 65536 x 65536 would come out as 0, and an empty
    // buffer would pass.
    const std::uint64_t needed = std::uint64_t{width} * height * channels;
    const std::size_t len = std::visit([](const auto& v) { return v.size(); }, samples);
    if (len < needed) {
        return std::unexpected(
            Error::encode("sample buffer too short: " + std::to_string(len) + " < " + std::to_string(needed)));
    }
    return {};
}

Error detail::encode_failure(std::string_view format, std::size_t width, std::size_t height, base::ErrorKind kind,
                             std::string_view what) {
    // Reads like "cannot encode a 640 × 480 PNG: not enough memory".
    return Error::encode("cannot encode a " + std::to_string(width) + " \u00D7 " + std::to_string(height) + " " +
                             std::string(format) + ": " + (kind == base::ErrorKind::TooLarge ? "not enough memory" : std::string(what)),
                         kind);
}

}  // namespace zorva::codecs::encode
