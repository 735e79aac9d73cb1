#include <algorithm>
#include <cstring>
#include <string>

#include <gif_lib.h>

#include "zorva/codecs/convert.h"
#include "zorva/codecs/other.h"

namespace zorva::codecs::other {

namespace {

constexpr std::uint64_t GIF_MAX_PIXELS = std::uint64_t{1} << 30;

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

// What the graphic control extension before an image block says of it.
struct Control {
    int transparent = NO_TRANSPARENT_COLOR;
    int delay = 0;  // hundredths of a second to wait once the block is drawn
    int disposal = DISPOSAL_UNSPECIFIED;
};

// Reads up to the next image descriptor (true) or the end of the file (false), taking the
// last graphic control extension on the way, whether a looping extension (an animation's)
// was met, and, when `icc` is given, the ICC profile of an "ICCRGBG1012" extension.
std::expected<bool, Error> to_next_image(GifFileType* g, Control& control, bool& looping,
                                         std::optional<std::vector<std::uint8_t>>* icc) {
    std::uint64_t used = 0;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(g, &type) == GIF_ERROR) return std::unexpected(reader_error(g->Error));
        if (type == IMAGE_DESC_RECORD_TYPE) return true;
        if (type == TERMINATE_RECORD_TYPE) return false;
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(g, &code, &block) == GIF_ERROR) return std::unexpected(reader_error(g->Error));
        bool profile = false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            GraphicsControlBlock gcb{};
            if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
                control = Control{gcb.TransparentColor, gcb.DelayTime, gcb.DisposalMode};
            }
        } else if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11) {
            if (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0) {
                looping = true;
            } else if (icc && std::memcmp(block + 1, "ICCRGBG1012", 11) == 0) {
                profile = true;
                icc->emplace();
            }
        }
        while (block) {
            if (DGifGetExtensionNext(g, &block) == GIF_ERROR) return std::unexpected(reader_error(g->Error));
            if (block && profile) {
                used += block[0];
                if (used > GIF_MEMORY_LIMIT) return std::unexpected(memory_error());
                (*icc)->insert((*icc)->end(), block + 1, block + 1 + block[0]);
            }
        }
    }
}

// An RGBA canvas of the logical screen.
struct Canvas {
    std::vector<std::uint8_t>& px;
    std::size_t width, height;
};

// The image block just described, drawn onto the canvas where its pixels are not transparent.
std::expected<void, Error> draw_block(GifFileType* g, const Canvas& canvas, const Control& control, std::uint64_t icc_bytes) {
    const GifImageDesc& desc = g->Image;
    const std::size_t fw = static_cast<std::size_t>(std::max(desc.Width, 0));
    const std::size_t fh = static_cast<std::size_t>(std::max(desc.Height, 0));
    if (fw * fh * 4 + icc_bytes > GIF_MEMORY_LIMIT) return std::unexpected(memory_error());
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : g->SColorMap;
    if (!map || !map->Colors) return std::unexpected(Error::malformed(Format::Gif, "no colour table for the first frame"));
    std::vector<GifPixelType> line(std::max<std::size_t>(fw, 1));
    // Interlaced blocks arrive in four passes.
    static constexpr int START[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t y = desc.Interlace ? START[pass] : 0; y < fh; y += desc.Interlace ? STEP[pass] : 1) {
            if (DGifGetLine(g, line.data(), static_cast<int>(fw)) == GIF_ERROR) return std::unexpected(reader_error(g->Error));
            const std::size_t cy = static_cast<std::size_t>(desc.Top) + y;
            if (cy >= canvas.height) continue;
            for (std::size_t x = 0; x < fw; ++x) {
                const std::size_t cx = static_cast<std::size_t>(desc.Left) + x;
                const int idx = line[x];
                if (cx >= canvas.width || idx == control.transparent || idx >= map->ColorCount) continue;
                std::uint8_t* px = canvas.px.data() + (cy * canvas.width + cx) * 4;
                const GifColorType c = map->Colors[idx];
                px[0] = c.Red;
                px[1] = c.Green;
                px[2] = c.Blue;
                px[3] = 255;
            }
        }
    }
    return {};
}

// The canvas rows of the block's rectangle (cut to the canvas): first byte and length of each.
template <class Row>
void for_block_rows(const GifImageDesc& desc, const Canvas& canvas, Row&& row) {
    const std::size_t left = std::min<std::size_t>(static_cast<std::size_t>(std::max(desc.Left, 0)), canvas.width);
    const std::size_t top = std::min<std::size_t>(static_cast<std::size_t>(std::max(desc.Top, 0)), canvas.height);
    const std::size_t right = std::min(canvas.width, left + static_cast<std::size_t>(std::max(desc.Width, 0)));
    const std::size_t bottom = std::min(canvas.height, top + static_cast<std::size_t>(std::max(desc.Height, 0)));
    for (std::size_t y = top; y < bottom; ++y) row((y * canvas.width + left) * 4, (right - left) * 4);
}

}  // namespace

// The first frame: every image block up to the first one shown for a while (a non-zero
// delay), since blocks with no delay between them make one picture (several local colour
// tables give a frame more than 256 colours). Each block is disposed of as its control says
// before the next is drawn. A later block that cannot be read ends the frame as it stands.
// A looping file is an animation, whose frames often carry no delay: there the first block
// is the frame.
std::expected<Decoded, Error> decode_gif(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    Input in{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> g(DGifOpen(&in, read_input, &error));
    if (!g) return std::unexpected(reader_error(error));
    Control control;
    bool looping = false;
    std::optional<std::vector<std::uint8_t>> icc;
    auto found = to_next_image(g.get(), control, looping, &icc);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::unexpected(Error::malformed(Format::Gif, "no image in the file"));
    if (DGifGetImageDesc(g.get()) == GIF_ERROR) return std::unexpected(reader_error(g->Error));

    const std::size_t sw = static_cast<std::size_t>(std::max(g->SWidth, 0));
    const std::size_t sh = static_cast<std::size_t>(std::max(g->SHeight, 0));
    if (auto s = convert::check_size(Format::Gif, sw, sh, options); !s) return std::unexpected(s.error());
    if (auto s = convert::check_size(Format::Gif, sw, sh, GIF_MAX_PIXELS); !s) return std::unexpected(s.error());
    const std::uint64_t icc_bytes = icc ? icc->size() : 0;
    if (auto m = convert::check_memory(sw, sh, sw * sh * 4, true); !m) return std::unexpected(m.error());
    auto pixels = convert::zeroed_bytes(Format::Gif, sw * sh * 4);
    if (!pixels) return std::unexpected(pixels.error());
    const Canvas canvas{*pixels, sw, sh};

    if (auto drawn = draw_block(g.get(), canvas, control, icc_bytes); !drawn) return std::unexpected(drawn.error());
    std::vector<std::uint8_t> before;  // the canvas a "restore previous" block goes back to
    while (control.delay == 0 && !looping) {
        const GifImageDesc shown = g->Image;
        if (control.disposal == DISPOSE_BACKGROUND) {
            for_block_rows(shown, canvas, [&](std::size_t at, std::size_t n) { std::fill_n(pixels->begin() + at, n, 0); });
        } else if (control.disposal == DISPOSE_PREVIOUS) {
            // Before the first block the canvas was clear.
            for_block_rows(shown, canvas, [&](std::size_t at, std::size_t n) {
                if (before.empty()) std::fill_n(pixels->begin() + at, n, 0);
                else std::copy_n(before.begin() + at, n, pixels->begin() + at);
            });
        }
        Control next;
        auto more = to_next_image(g.get(), next, looping, nullptr);
        if (!more || !*more || looping || DGifGetImageDesc(g.get()) == GIF_ERROR) break;
        if (next.disposal == DISPOSE_PREVIOUS) before = *pixels;
        // A later block cut short keeps the rows it drew; only the first one fails the decode.
        if (!draw_block(g.get(), canvas, next, icc_bytes)) break;
        control = next;
    }
    g.reset();

    convert::Raw raw;
    raw.buf = std::move(*pixels);
    raw.width = sw;
    raw.height = sh;
    raw.alpha = true;
    raw.layout = convert::SampleLayout::Rgb;
    convert::SourceInfo info;
    info.icc = std::move(icc);
    return convert::finish(Format::Gif, std::move(raw), std::move(info), static_cast<std::uint32_t>(sw),
                           static_cast<std::uint32_t>(sh), options);
}

}  // namespace zorva::codecs::other
