// libFuzzer entry: the lossless JPEG decoders on any bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/raw/ljpeg.h"

// Results are dropped, so a run fails only by crashing, hanging or tripping a sanitizer. The input
// length sets the last decoder's flag: 6 bytes pass true, 5 pass false.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    constexpr std::uint64_t kLimit = 1u << 22;
    (void)zorva::raw::ljpeg::frame_info(bytes);
    (void)zorva::raw::ljpeg::decode(bytes, kLimit);
    (void)zorva::raw::ljpeg::frame_info_subsampled(bytes);
    (void)zorva::raw::ljpeg::decode_subsampled(bytes, kLimit, size % 2 == 0);
    return 0;
}
