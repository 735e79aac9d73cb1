// libFuzzer entry for the GIF decoder, and for its LZW decoder against giflib's: where giflib
// reads a whole first image block (minimum code sizes up to 8), ours must give the same codes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "../src/gif_lzw.h"
#include "giflib_reference.h"
#include "zorva/codecs/other.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::codecs;
    const std::span<const std::uint8_t> bytes(data, size);
    const DecodeOptions options{std::uint64_t{1} << 22, std::nullopt};
    (void)other::decode_gif(bytes, options);

    std::vector<GifPixelType> theirs;
    std::size_t at = 0;
    if (!other::giflib_first_block(bytes, theirs, at) || theirs.empty()) return 0;
    std::vector<std::uint16_t> ours(theirs.size());
    const auto decoded = other::decode_lzw(bytes, at, ours);
    if (decoded.error || decoded.pixels != ours.size() || !std::equal(ours.begin(), ours.end(), theirs.begin()))
        std::abort();
    return 0;
}
