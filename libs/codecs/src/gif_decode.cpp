#include <algorithm>
#include <cstring>
#include <string>

#include "gif_input.h"
#include "gif_lzw.h"
#include "zorva/codecs/convert.h"
#include "zorva/codecs/other.h"

namespace zorva::codecs::other {

namespace {

constexpr std::uint64_t GIF_MAX_PIXELS = std::uint64_t{1} << 30;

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

// What the graphic control extension before an image block says of it, and whether there was one.
struct Control {
    int transparent = NO_TRANSPARENT_COLOR;
    int delay = 0;  // hundredths of a second to wait once the block is drawn
    int disposal = DISPOSAL_UNSPECIFIED;
    bool given = false;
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
                control = Control{gcb.TransparentColor, gcb.DelayTime, gcb.DisposalMode, true};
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

// An image block as its descriptor gives it. giflib reads the file's structure and
// extensions; the blocks are ours from their descriptor on, as its reader refuses LZW code
// sizes above 8.
struct ImageBlock {
    std::size_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::span<const std::uint8_t> colours;  // three bytes a colour: the local table, else the global one
    std::size_t data = 0;                   // where its image data begins
};

// The descriptor after the separator giflib has just read.
std::expected<ImageBlock, Error> read_block(const GifInput& in, std::span<const std::uint8_t> global) {
    const auto b = in.bytes;
    std::size_t p = in.pos;
    const auto cut = [] { return std::unexpected(Error::malformed(Format::Gif, "the file ends inside an image descriptor")); };
    if (b.size() - p < 9) return cut();
    const auto u16 = [&](std::size_t at) { return std::size_t{b[at]} | std::size_t{b[at + 1]} << 8; };
    ImageBlock block{u16(p), u16(p + 2), u16(p + 4), u16(p + 6), (b[p + 8] & 0x40) != 0, global, 0};
    const std::uint8_t flags = b[p + 8];
    p += 9;
    if (flags & 0x80) {
        const std::size_t n = std::size_t{3} << ((flags & 7) + 1);
        if (b.size() - p < n) return cut();
        block.colours = b.subspan(p, n);
        p += n;
    }
    block.data = p;
    return block;
}

// The canvas row of the block's row `y` in the file's order: interlaced blocks come in four
// passes.
std::size_t image_block_row(const ImageBlock& block, std::size_t y) {
    if (!block.interlaced) return y;
    static constexpr std::size_t START[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const std::size_t n = block.height > START[pass] ? (block.height - START[pass] + STEP[pass] - 1) / STEP[pass] : 0;
        if (y < n) return START[pass] + y * STEP[pass];
        y -= n;
    }
    return block.height;
}

// An RGBA canvas of the logical screen.
struct Canvas {
    std::vector<std::uint8_t>& px;
    std::size_t width, height;
};

// The block, drawn onto the canvas where its pixels are not transparent; the reading goes on
// after its data. A block cut short keeps the rows it drew.
std::expected<void, Error> draw_block(GifInput& in, const ImageBlock& block, const Canvas& canvas, const Control& control,
                                      std::uint64_t icc_bytes) {
    const std::size_t fw = block.width, fh = block.height;
    if (fw * fh * 4 + icc_bytes > GIF_MEMORY_LIMIT) return std::unexpected(memory_error());
    if (block.colours.empty()) return std::unexpected(Error::malformed(Format::Gif, "no colour table for the first frame"));
    const std::size_t colours = block.colours.size() / 3;
    std::vector<std::uint16_t> indices(fw * fh);
    const LzwDecoded decoded = decode_lzw(in.bytes, block.data, indices);
    in.pos = decoded.end;
    const std::size_t rows = fw ? decoded.pixels / fw : 0;
    for (std::size_t y = 0; y < rows; ++y) {
        const std::size_t cy = block.top + image_block_row(block, y);
        if (cy >= canvas.height) continue;
        for (std::size_t x = 0; x < fw; ++x) {
            const std::size_t cx = block.left + x;
            const int idx = indices[y * fw + x];
            if (cx >= canvas.width || idx == control.transparent || static_cast<std::size_t>(idx) >= colours) continue;
            std::uint8_t* px = canvas.px.data() + (cy * canvas.width + cx) * 4;
            std::copy_n(block.colours.begin() + 3 * idx, 3, px);
            px[3] = 255;
        }
    }
    if (decoded.error) return std::unexpected(Error::malformed(Format::Gif, *decoded.error));
    return {};
}

// The canvas rows of the block's rectangle (cut to the canvas): first byte and length of each.
template <class Row>
void for_block_rows(const ImageBlock& block, const Canvas& canvas, Row&& row) {
    const std::size_t left = std::min(block.left, canvas.width), top = std::min(block.top, canvas.height);
    const std::size_t right = std::min(canvas.width, left + block.width);
    const std::size_t bottom = std::min(canvas.height, top + block.height);
    for (std::size_t y = top; y < bottom; ++y) row((y * canvas.width + left) * 4, (right - left) * 4);
}

bool covers_screen(const ImageBlock& block, const Canvas& canvas) {
    return block.left == 0 && block.top == 0 && block.width >= canvas.width && block.height >= canvas.height;
}

}  // namespace

// The first frame: every image block up to the first one shown for a while (a non-zero
// delay), since blocks with no delay between them make one picture (several local colour
// tables give a frame more than 256 colours). Each block is disposed of as its control says
// before the next is drawn. A later block that cannot be read ends the frame as it stands.
// A looping file is an animation, whose frames often carry no delay: there the first block
// is the frame; so is it when the next block covers the whole screen with no control
// extension of its own (an animation written without any).
std::expected<Decoded, Error> decode_gif(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    GifInput in{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> g(DGifOpen(&in, read_gif_input, &error));
    if (!g) return std::unexpected(reader_error(error));
    std::vector<std::uint8_t> global;  // the global colour table, three bytes a colour
    if (const ColorMapObject* map = g->SColorMap; map && map->Colors && map->ColorCount > 0)
        for (int i = 0; i < map->ColorCount; ++i) global.insert(global.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    Control control;
    bool looping = false;
    std::optional<std::vector<std::uint8_t>> icc;
    auto found = to_next_image(g.get(), control, looping, &icc);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::unexpected(Error::malformed(Format::Gif, "no image in the file"));
    auto block = read_block(in, global);
    if (!block) return std::unexpected(block.error());

    const std::size_t sw = static_cast<std::size_t>(std::max(g->SWidth, 0));
    const std::size_t sh = static_cast<std::size_t>(std::max(g->SHeight, 0));
    if (auto s = convert::check_size(Format::Gif, sw, sh, options); !s) return std::unexpected(s.error());
    if (auto s = convert::check_size(Format::Gif, sw, sh, GIF_MAX_PIXELS); !s) return std::unexpected(s.error());
    const std::uint64_t icc_bytes = icc ? icc->size() : 0;
    if (auto m = convert::check_memory(sw, sh, sw * sh * 4, true); !m) return std::unexpected(m.error());
    auto pixels = convert::zeroed_bytes(Format::Gif, sw * sh * 4);
    if (!pixels) return std::unexpected(pixels.error());
    const Canvas canvas{*pixels, sw, sh};

    if (auto drawn = draw_block(in, *block, canvas, control, icc_bytes); !drawn) return std::unexpected(drawn.error());
    std::vector<std::uint8_t> before;  // the canvas a "restore previous" block goes back to
    while (control.delay == 0 && !looping) {
        if (control.disposal == DISPOSE_BACKGROUND) {
            for_block_rows(*block, canvas, [&](std::size_t at, std::size_t n) { std::fill_n(pixels->begin() + at, n, 0); });
        } else if (control.disposal == DISPOSE_PREVIOUS) {
            // Before the first block the canvas was clear.
            for_block_rows(*block, canvas, [&](std::size_t at, std::size_t n) {
                if (before.empty()) std::fill_n(pixels->begin() + at, n, 0);
                else std::copy_n(before.begin() + at, n, pixels->begin() + at);
            });
        }
        Control next;
        auto more = to_next_image(g.get(), next, looping, nullptr);
        if (!more || !*more || looping) break;
        auto next_block = read_block(in, global);
        if (!next_block || (!next.given && covers_screen(*next_block, canvas))) break;
        if (next.disposal == DISPOSE_PREVIOUS) before = *pixels;
        // A later block cut short keeps the rows it drew; only the first one fails the decode.
        if (!draw_block(in, *next_block, canvas, next, icc_bytes)) break;
        control = next;
        block = next_block;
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
