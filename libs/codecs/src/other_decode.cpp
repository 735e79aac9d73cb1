/*
 * Sends GIF and BMP bytes to their own decoders and answers any other format with an unsupported
 * error, without reading the bytes.
 */
#include "zorva/codecs/other.h"

namespace zorva::codecs::other {

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, Format format, const DecodeOptions& options) {
    if (format == Format::Gif) return decode_gif(bytes, options);
    if (format == Format::Bmp) return decode_bmp(bytes, options);
    return std::unexpected(Error::unsupported(format, "not handled by this decoder"));
}

}  // namespace zorva::codecs::other
