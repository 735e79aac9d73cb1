#pragma once
// A GIF file's bytes as giflib reads them through its read callback: the reading place is
// ours to move, since the image blocks are read by our own code.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <gif_lib.h>

namespace zorva::codecs::other {

struct GifInput {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

// giflib's read callback over a GifInput (its UserData).
inline int read_gif_input(GifFileType* gif, GifByteType* buf, int n) {
    auto* in = static_cast<GifInput*>(gif->UserData);
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), in->bytes.size() - in->pos);
    // An empty file's span has no data pointer, which memcpy must not get even for no bytes.
    if (k > 0) std::memcpy(buf, in->bytes.data() + in->pos, k);
    in->pos += k;
    return static_cast<int>(k);
}

}  // namespace zorva::codecs::other
