#include <algorithm>
#include <cstring>
#include <string>

#include <gif_lib.h>

#include "zorva/codecs/convert.h"
#include "zorva/codecs/other.h"

namespace zorva::codecs::other {

namespace {

constexpr std::uint64_t MAX_PIXELS_ANY = std::uint64_t{1} << 30;

struct Input {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

int read_input(GifFileType* gif, GifByteType* buf, int n) {
    auto* in = static_cast<Input*>(gif->UserData);
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), in->bytes.size() - in->pos);
    std::memcpy(buf, in->bytes.data() + in->pos, k);
    in->pos += k;
    return static_cast<int>(k);
}

struct GifCloser {
    void operator()(GifFileType* g) const noexcept {
        int e = 0;
        DGifCloseFile(g, &e);
    }
};

Error reader_error(int code) {
    const char* text = GifErrorString(code);
    return Error::malformed(Format::Gif, text ? text : "GIF reader error " + std::to_string(code));
}

Error memory_error() {
    return Error::malformed(Format::Gif, "memory limit of " + std::to_string(GIF_MEMORY_LIMIT) + " bytes exceeded");
}

// Up to the first image descriptor: the ICC profile of an "ICCRGBG1012" application
// extension and the transparent index of the last graphic control extension.
struct Prelude {
    std::optional<std::vector<std::uint8_t>> icc;
    int transparent = NO_TRANSPARENT_COLOR;
};

std::expected<Prelude, Error> read_prelude(GifFileType* g) {
    Prelude p;
    std::uint64_t used = 0;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(g, &type) == GIF_ERROR) return std::unexpected(reader_error(g->Error));
        if (type == IMAGE_DESC_RECORD_TYPE) return p;
        if (type == TERMINATE_RECORD_TYPE) return std::unexpected(Error::malformed(Format::Gif, "no image in the file"));
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(g, &code, &block) == GIF_ERROR) return std::unexpected(reader_error(g->Error));
        bool icc = false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            GraphicsControlBlock gcb{};
            if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) p.transparent = gcb.TransparentColor;
        } else if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11 &&
                   std::memcmp(block + 1, "ICCRGBG1012", 11) == 0) {
            icc = true;
            p.icc.emplace();
        }
        while (block) {
            if (DGifGetExtensionNext(g, &block) == GIF_ERROR) return std::unexpected(reader_error(g->Error));
            if (block && icc) {
                used += block[0];
                if (used > GIF_MEMORY_LIMIT) return std::unexpected(memory_error());
                p.icc->insert(p.icc->end(), block + 1, block + 1 + block[0]);
            }
        }
    }
}

}  // namespace

std::expected<Decoded, Error> decode_gif(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    Input in{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> g(DGifOpen(&in, read_input, &error));
    if (!g) return std::unexpected(reader_error(error));
    auto prelude = read_prelude(g.get());
    if (!prelude) return std::unexpected(prelude.error());
    if (DGifGetImageDesc(g.get()) == GIF_ERROR) return std::unexpected(reader_error(g->Error));

    const std::size_t sw = static_cast<std::size_t>(std::max(g->SWidth, 0));
    const std::size_t sh = static_cast<std::size_t>(std::max(g->SHeight, 0));
    if (auto s = convert::check_size(Format::Gif, sw, sh, options); !s) return std::unexpected(s.error());
    if (auto s = convert::check_size(Format::Gif, sw, sh, MAX_PIXELS_ANY); !s) return std::unexpected(s.error());

    const GifImageDesc& desc = g->Image;
    const std::size_t fw = static_cast<std::size_t>(std::max(desc.Width, 0));
    const std::size_t fh = static_cast<std::size_t>(std::max(desc.Height, 0));
    if (fw * fh * 4 + (prelude->icc ? prelude->icc->size() : 0) > GIF_MEMORY_LIMIT) return std::unexpected(memory_error());
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : g->SColorMap;
    if (!map || !map->Colors) return std::unexpected(Error::malformed(Format::Gif, "no colour table for the first frame"));

    if (auto m = convert::check_memory(sw, sh, sw * sh * 4, true); !m) return std::unexpected(m.error());
    auto canvas = convert::zeroed_bytes(Format::Gif, sw * sh * 4);
    if (!canvas) return std::unexpected(canvas.error());
    std::vector<GifPixelType> line(std::max<std::size_t>(fw, 1));
    // Interlaced frames arrive in four passes.
    static constexpr int START[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t y = desc.Interlace ? START[pass] : 0; y < fh; y += desc.Interlace ? STEP[pass] : 1) {
            if (DGifGetLine(g.get(), line.data(), static_cast<int>(fw)) == GIF_ERROR) {
                return std::unexpected(reader_error(g->Error));
            }
            const std::size_t cy = static_cast<std::size_t>(desc.Top) + y;
            if (cy >= sh) continue;
            for (std::size_t x = 0; x < fw; ++x) {
                const std::size_t cx = static_cast<std::size_t>(desc.Left) + x;
                const int idx = line[x];
                if (cx >= sw || idx == prelude->transparent || idx >= map->ColorCount) continue;
                std::uint8_t* px = canvas->data() + (cy * sw + cx) * 4;
                const GifColorType c = map->Colors[idx];
                px[0] = c.Red;
                px[1] = c.Green;
                px[2] = c.Blue;
                px[3] = 255;
            }
        }
    }
    g.reset();

    convert::Raw raw;
    raw.buf = std::move(*canvas);
    raw.width = sw;
    raw.height = sh;
    raw.alpha = true;
    raw.layout = convert::SampleLayout::Rgb;
    convert::SourceInfo info;
    info.icc = std::move(prelude->icc);
    return convert::finish(Format::Gif, std::move(raw), std::move(info), static_cast<std::uint32_t>(sw),
                           static_cast<std::uint32_t>(sh), options);
}

}  // namespace zorva::codecs::other
