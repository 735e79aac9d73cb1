// libFuzzer entry: the lossless JPEG decoders on any bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/ljpeg/ljpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // At most 4,194,304 samples, 8 MiB at 16 bits each, so a forged frame size cannot exhaust
    // memory. The parity of `size` lets inputs reach both subsampled schemes.
    constexpr std::uint64_t kLimit = 1u << 22;
    (void)zorva::ljpeg::frame_info(bytes);
    (void)zorva::ljpeg::decode(bytes, kLimit);
    (void)zorva::ljpeg::frame_info_subsampled(bytes);
    (void)zorva::ljpeg::decode_subsampled(bytes, kLimit, size % 2 == 0);
    return 0;
}
