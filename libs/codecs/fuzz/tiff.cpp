// libFuzzer entry for the TIFF header read and decoder.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/codecs/tiff_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::codecs;
    const std::span<const std::uint8_t> bytes(data, size);
    const DecodeOptions options{std::uint64_t{1} << 22, std::nullopt};
    (void)tiff_codec::header(bytes);
    (void)tiff_codec::decode(bytes, options);
    return 0;
}
