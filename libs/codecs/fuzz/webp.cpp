// libFuzzer entry for the WebP header read and decoder.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/codecs/webp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::codecs;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)webp::header(bytes);
    (void)webp::decode(bytes, DecodeOptions{std::uint64_t{1} << 22, std::nullopt});
    return 0;
}
