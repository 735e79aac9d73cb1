/*
 * Builds ISO base media boxes as byte vectors and makes the errors the video code shares. full_box
 * puts a version and flags before the payload and passes the result to mp4_box, which adds size
 * and type, so nested boxes are built from the inside out.
 */
#include "zorva/codecs/video/boxes.h"

#include <string>

namespace zorva::codecs::video {

Error bad(std::string_view message) { return Error::encode("video: " + std::string(message)); }

Error io(std::string_view description) { return Error::encode("video: " + std::string(description), base::ErrorKind::Io); }

// The identity transform: 0x00010000 is 1.0 in 16.16 fixed point, and the last entry is 1.0 in
// 2.30.
std::vector<std::uint8_t> matrix() {
    std::vector<std::uint8_t> out;
    for (const std::uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, Error> mp4_box(std::string_view type, std::span<const std::uint8_t> payload) {
    // The size field counts its own 8-byte header, so the largest payload, 0xFFFFFFF7 bytes, gives
    // exactly 0xFFFFFFFF.
    if (payload.size() >= 0xFFFFFFF8u) return std::unexpected(bad("box too large"));
    const std::uint32_t size = static_cast<std::uint32_t>(payload.size() + 8);
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                                  static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    // The type must be four characters long, as the size above assumes.
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::expected<std::vector<std::uint8_t>, Error> full_box(std::string_view type, std::uint8_t version, std::uint32_t flags,
                                                         std::span<const std::uint8_t> payload) {
    // Flags are a 24-bit field; the top byte of the argument is not written.
    std::vector<std::uint8_t> body{version, static_cast<std::uint8_t>(flags >> 16), static_cast<std::uint8_t>(flags >> 8),
                                   static_cast<std::uint8_t>(flags)};
    body.insert(body.end(), payload.begin(), payload.end());
    return mp4_box(type, body);
}

}  // namespace zorva::codecs::video
