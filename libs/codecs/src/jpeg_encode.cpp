/*
 * Checks an RGB or RGBA view, has the C shim code it as a JPEG, and copies the result into a
 * vector. The size, channel, quality and buffer checks come before the shim is called, because it
 * receives a bare pointer and cannot tell how many samples lie behind it.
 */
#include "zorva/codecs/jpeg_encode.h"

#include <memory>
#include <string>

#include "jpeg_encode_shim.h"

namespace zorva::codecs::jpeg {

namespace {

std::unexpected<Error> failure(std::string message) { return std::unexpected(Error::encode(std::move(message))); }

// The buffer comes from C's malloc, so it goes back through the shim and not through delete.
struct BufferFree {
    void operator()(unsigned char* p) const noexcept { zj_encode_free(p); }
};

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> encode_baseline(const Rgb8View& image, int quality) {
    if (image.width == 0 || image.height == 0) return failure("zero dimension");
    // libjpeg's JPEG_MAX_DIMENSION.
    if (image.width > 65500 || image.height > 65500) return failure("a JPEG side is at most 65500 pixels");
    if (image.channels != 3 && image.channels != 4) {
        return failure("unsupported channel count " + std::to_string(image.channels));
    }
    if (quality < 1 || quality > 100) return failure("quality " + std::to_string(quality) + " is outside 1 to 100");
    // Widened before multiplying: 65500 x 65500 pixels of 4 channels take 17,161,000,000 bytes,
    // more than 32 bits hold.
    const std::size_t stride = std::size_t{image.width} * image.channels;
    const std::size_t needed = stride * image.height;
    if (image.samples.size() < needed) {
        return failure("sample buffer too short: " + std::to_string(image.samples.size()) + " < " + std::to_string(needed));
    }
    unsigned char* out = nullptr;
    std::size_t size = 0;
    char message[256] = {};
    if (zj_encode(image.samples.data(), image.width, image.height, image.channels, stride, quality, &out, &size, message,
                  sizeof message) != 0) {
        return failure(message);
    }
    // Owned before the vector is built, so the buffer is freed even if that allocation throws.
    const std::unique_ptr<unsigned char, BufferFree> owned(out);
    return std::vector<std::uint8_t>(out, out + size);
}

}  // namespace zorva::codecs::jpeg
