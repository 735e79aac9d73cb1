#include "zorva/codecs/encode.h"

#include <string>

namespace zorva::codecs::encode {

std::expected<void, Error> EncodeImage::validate() const {
    if (channels < 1 || channels > 4) {
        return std::unexpected(Error::encode("unsupported channel count " + std::to_string(channels)));
    }
    if (width == 0 || height == 0) return std::unexpected(Error::encode("zero dimension"));
    const std::uint64_t needed = std::uint64_t{width} * height * channels;
    const std::size_t len = std::visit([](const auto& v) { return v.size(); }, samples);
    if (len < needed) {
        return std::unexpected(
            Error::encode("sample buffer too short: " + std::to_string(len) + " < " + std::to_string(needed)));
    }
    return {};
}

}  // namespace zorva::codecs::encode
