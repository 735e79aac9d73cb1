// libFuzzer entry for the JPEG marker walk, header read and decoder.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/codecs/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::codecs;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)jpeg::header(bytes);
    // A small pixel limit keeps each run short; the box exercises DCT-scaled reads.
    const DecodeOptions full{std::uint64_t{1} << 22, std::nullopt};
    const DecodeOptions boxed{std::uint64_t{1} << 22, std::pair{16u, 16u}};
    (void)jpeg::decode_with_fallback(bytes, size % 2 ? full : boxed, std::nullopt);
    return 0;
}
