#pragma once
// giflib's reading of a GIF's first image block, the reference our own LZW decoder is held to
// (the GIF fuzz target and the decoder's tests).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "../src/gif_input.h"

namespace zorva::codecs::other {

// giflib's codes of the first image block, in the file's order, and where its image data
// begins (its code size byte); false when giflib cannot read the whole block.
inline bool giflib_first_block(std::span<const std::uint8_t> bytes, std::vector<GifPixelType>& codes, std::size_t& data) {
    GifInput in{bytes};
    int error = 0;
    GifFileType* g = DGifOpen(&in, read_gif_input, &error);
    if (!g) return false;
    bool ok = false, reading = true;
    while (reading) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(g, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            reading = DGifGetExtension(g, &code, &block) == GIF_OK;
            while (reading && block) reading = DGifGetExtensionNext(g, &block) == GIF_OK;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(g) == GIF_ERROR) break;
        data = in.pos - 1;  // the code size byte, giflib's last read
        const std::size_t w = static_cast<std::size_t>(std::max(g->Image.Width, 0));
        const std::size_t h = static_cast<std::size_t>(std::max(g->Image.Height, 0));
        if (w * h > (std::size_t{1} << 20)) break;
        codes.assign(w * h, 0);
        ok = true;
        for (std::size_t y = 0; y < h && ok; ++y) ok = DGifGetLine(g, codes.data() + y * w, static_cast<int>(w)) == GIF_OK;
        break;
    }
    DGifCloseFile(g, &error);
    return ok;
}

}  // namespace zorva::codecs::other
