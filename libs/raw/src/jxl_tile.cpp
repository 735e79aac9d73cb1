// JPEG XL tiles through libjxl, with zorva_codecs' memory allowance on what the decoder may
// allocate (tiles are decoded in parallel already, one thread each).
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/encode.h>

#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <vector>

#include "zorva/codecs/jxl_support.h"
#include "zorva/raw/jxl.h"

namespace zorva::raw::jxl {
namespace {

// An overflow gives the largest value, so a huge tile cannot wrap round to a tiny memory
// allowance.
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

Encoding encoding_of(const JxlDecoder* dec) {
    Encoding e;
    JxlColorEncoding c{};
    // Asks for the profile the stream declares, not the one the decoder will output. Failure means
    // that it has no structured description, and output_for then refuses it for XYB streams.
    if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &c) != JXL_DEC_SUCCESS) {
        e.icc = true;
        return e;
    }
    e.space = c.color_space == JXL_COLOR_SPACE_RGB    ? Encoding::Space::Rgb
              : c.color_space == JXL_COLOR_SPACE_GRAY ? Encoding::Space::Grey
              : c.color_space == JXL_COLOR_SPACE_XYB  ? Encoding::Space::Xyb
                                                      : Encoding::Space::Unknown;
    e.linear = c.transfer_function == JXL_TRANSFER_FUNCTION_LINEAR;
    e.d65 = c.white_point == JXL_WHITE_POINT_D65;
    switch (c.primaries) {
        case JXL_PRIMARIES_SRGB: e.primaries = Encoding::Primaries::Srgb; break;
        case JXL_PRIMARIES_2100: e.primaries = Encoding::Primaries::Rec2100; break;
        case JXL_PRIMARIES_P3: e.primaries = Encoding::Primaries::P3; break;
        default:
            e.primaries = Encoding::Primaries::Custom;
            // Stored as red x, y, green x, y, blue x, y in rounded millionths, the layout
            // output_for expects: 0.64 becomes 640000.
            for (int i = 0; i < 2; ++i) {
                e.custom[i] = static_cast<std::int32_t>(std::lround(c.primaries_red_xy[i] * 1e6));
                e.custom[2 + i] = static_cast<std::int32_t>(std::lround(c.primaries_green_xy[i] * 1e6));
                e.custom[4 + i] = static_cast<std::int32_t>(std::lround(c.primaries_blue_xy[i] * 1e6));
            }
    }
    return e;
}

// What the header and colour events leave behind for tile_samples: info and scale come from
// take_basic_info, output from take_colour_encoding.
struct Opened {
    JxlBasicInfo info{};
    Output output;
    float scale = 0;
};

// Looks at the IFD's description alone, so run can refuse a tile before it creates a decoder.
std::expected<void, RawError> check_shape(const TileShape& s) {
    if (s.samples != 1 && s.samples != 3)
        return std::unexpected(RawError::unsupported(fmt::format("JPEG XL with {} samples per pixel", s.samples)));
    if (s.is_float ? s.bits != 16 : (s.bits < 8 || s.bits > 16))
        return std::unexpected(
            RawError::unsupported(fmt::format("JPEG XL with {}-bit {} samples", s.bits, s.is_float ? "float" : "integer")));
    return {};
}

// The stream's header into `o`, checked against the tile the IFD describes.
std::expected<void, RawError> take_basic_info(JxlDecoder* dec, const TileShape& s, Opened& o,
                                              codecs::jxl::MemoryTracker& memory) {
    if (JxlDecoderGetBasicInfo(dec, &o.info) != JXL_DEC_SUCCESS) return std::unexpected(corrupt("no image header"));
    const JxlBasicInfo& bi = o.info;
    // Orientations from transpose upwards exchange rows and columns. The swap only serves the size
    // comparison and its message, as any orientation but identity is refused below.
    const bool swapped = bi.orientation >= JXL_ORIENT_TRANSPOSE;
    const std::size_t pw = swapped ? bi.ysize : bi.xsize, ph = swapped ? bi.xsize : bi.ysize;
    // Width and height must both match the full tile or both match the visible part. With a
    // 256x256 tile of which 100x200 is visible, 100x256 is refused.
    if (!(pw == s.width && ph == s.height) && !(pw == s.visible_width && ph == s.visible_height))
        return std::unexpected(RawError::corrupt(
            fmt::format("JPEG XL tile is {}\u00d7{}, expected {}\u00d7{} (or {}\u00d7{} at the image edge)", pw, ph,
                        s.width, s.height, s.visible_width, s.visible_height)));
    if (bi.orientation != JXL_ORIENT_IDENTITY)
        return std::unexpected(RawError::corrupt("JPEG XL tile with a non-identity orientation"));
    const std::size_t colour = bi.num_color_channels == 1 ? 1 : 3;
    if (colour != s.samples)
        return std::unexpected(RawError::corrupt(fmt::format(
            "JPEG XL tile has {} colour planes, the IFD {} samples per pixel", colour, s.samples)));
    const bool stream_float = bi.exponent_bits_per_sample > 0;
    // A float stream needs a float tile, and an integer stream an integer tile with 1 to 16 bits.
    // The integer depth need not equal the IFD's: a 10-bit stream in a 16-bit tile passes.
    if (stream_float ? !s.is_float : (s.is_float || bi.bits_per_sample < 1 || bi.bits_per_sample > 16))
        return std::unexpected(RawError::corrupt(fmt::format(
            "JPEG XL tile sample type {}-bit {} does not match the IFD", bi.bits_per_sample,
            stream_float ? "float" : "integer")));
    // The largest code of the stream's depth, 1023 for 10 bits. Zero for float streams, whose
    // samples are never scaled. The range check above keeps the shift within 32 bits.
    o.scale = stream_float ? 0.0f : static_cast<float>((std::uint32_t{1} << bi.bits_per_sample) - 1);
    // One-plane lossy frames take more working memory per pixel.
    if (s.samples == 1 && !bi.uses_original_profile) memory.raise_limit(sat_mul(sat_mul(32, s.width), s.height));
    return {};
}

// The output the stream's colour encoding asks for into `o`, with linear output asked of
// the decoder where that output converts.
std::expected<void, RawError> take_colour_encoding(JxlDecoder* dec, const TileShape& s, Opened& o) {
    // libjxl codes a frame as XYB when it does not use the original profile. This relies on
    // o.info, so the basic info event must have been handled first.
    const bool xyb = !o.info.uses_original_profile;
    auto out = output_for(xyb, encoding_of(dec), s.samples, o.info.intensity_target);
    if (!out) return std::unexpected(out.error());
    o.output = *out;
    // Both other kinds start from linear sRGB: Identity keeps it and Matrix multiplies it. The
    // request has to reach the decoder before it renders the frame.
    if (o.output.kind != Output::Kind::None) {
        JxlColorEncoding linear{};
        JxlColorEncodingSetToLinearSRGB(&linear, JXL_FALSE);
        if (JxlDecoderSetPreferredColorProfile(dec, &linear) != JXL_DEC_SUCCESS)
            return std::unexpected(corrupt("cannot ask for linear output"));
    }
    return {};
}

// The rendered frame as the tile's samples: floats as they are, integers scaled to the
// stream's bit depth.
std::expected<RawData, RawError> tile_samples(const std::vector<float>& rendered, const Opened& o, const TileShape& s) {
    const std::size_t w = o.info.xsize, h = o.info.ysize, c = s.samples;
    // The frame may be smaller than the tile but not larger, which keeps the writes below inside
    // the output.
    if (c < s.samples || h > s.height || w > s.width || w == 0 || h == 0)
        return std::unexpected(corrupt(fmt::format("rendered {}\u00d7{}\u00d7{}, expected {}\u00d7{}\u00d7{}", w, h, c,
                                                   s.width, s.height, s.samples)));
    // The output has the full tile's size. A frame of only the visible part lands at the top left,
    // and the rest stays zero.
    const std::size_t n = s.width * s.height * s.samples;
    std::vector<float> px(s.samples);
    // Leaves one converted pixel in px, which the loops read straight afterwards. The matrix
    // branch touches three entries, which exist because output_for refuses XYB streams without
    // three colour planes.
    const auto pixel = [&](std::size_t y, std::size_t x) {
        // Input rows are w pixels long and output rows s.width. With w = 100, s.width = 256 and 3
        // samples, row 1 is read from index 300 and written from 768.
        const float* in = rendered.data() + (y * w + x) * c;
        if (o.output.kind == Output::Kind::Matrix) {
            const auto& m = o.output.matrix;
            for (std::size_t i = 0; i < 3; ++i) px[i] = m[i * 3] * in[0] + m[i * 3 + 1] * in[1] + m[i * 3 + 2] * in[2];
        } else {
            for (std::size_t i = 0; i < s.samples; ++i) px[i] = in[i];
        }
    };
    if (s.is_float) {
        std::vector<float> out(n, 0.0f);
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                pixel(y, x);
                for (std::size_t i = 0; i < s.samples; ++i) out[(y * s.width + x) * s.samples + i] = px[i];
            }
        return RawData{std::move(out)};
    }
    std::vector<std::uint16_t> out(n, 0);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            pixel(y, x);
            for (std::size_t i = 0; i < s.samples; ++i) {
                // Rendered values are nominally 0 to 1, so with a scale of 1023 a sample of 0.5
                // gives 511.5, rounded to 512.
                const float v = std::round(o.scale * px[i]);
                // The comparison sends negatives and NaN to 0 before the cast, which would be
                // undefined for them. The upper cap is the 16-bit limit and not the stream's own:
                // at 10 bits, 1.1 is stored as 1125.
                out[(y * s.width + x) * s.samples + i] =
                    v > 0 ? static_cast<std::uint16_t>(std::min(v, 65535.0f)) : std::uint16_t{0};
            }
        }
    return RawData{std::move(out)};
}

// Opens the stream up to its colour encoding (check), or renders its first frame (decode).
std::expected<RawData, RawError> run(std::span<const std::uint8_t> bytes, const TileShape& s, bool render) {
    if (auto ok = check_shape(s); !ok) return std::unexpected(ok.error());
    // 16 bytes per sample plus 64 KiB: a 256x256 tile of 3 samples gets 3211264 bytes.
    // take_basic_info may raise this once the header is known.
    codecs::jxl::MemoryTracker memory(sat_add(sat_mul(sat_mul(sat_mul(16, s.width), s.height), s.samples), 65536));
    const JxlMemoryManager manager = memory.manager();
    // Declared after the tracker and therefore destroyed before it, so the decoder's last frees
    // happen while the tracker still exists.
    const JxlDecoderPtr dec = JxlDecoderMake(&manager);
    if (!dec) return std::unexpected(corrupt("cannot create a decoder within the memory allowance"));
    const int events = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE;
    // Subscriptions and the orientation setting must come before the first JxlDecoderProcessInput
    // call.
    if (JxlDecoderSubscribeEvents(dec.get(), events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(dec.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
        return std::unexpected(corrupt("cannot set up the decoder"));
    // The whole stream was handed over at once, so libjxl is told to expect no more.
    JxlDecoderCloseInput(dec.get());

    Opened o;
    std::vector<float> rendered;
    // Tightly packed native floats: the zero alignment adds no row padding, which the indexing in
    // tile_samples depends on.
    JxlPixelFormat format{static_cast<std::uint32_t>(s.samples), JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
    bool frame = false, full = false;
    for (;;) {
        const JxlDecoderStatus st = JxlDecoderProcessInput(dec.get());
        if (st == JXL_DEC_ERROR)
            return std::unexpected(corrupt(memory.used() > 0 && frame ? "decoding failed (or the memory allowance ran out)"
                                                                       : "the stream cannot be decoded"));
        if (st == JXL_DEC_NEED_MORE_INPUT) return std::unexpected(corrupt("the stream ends early"));
        // The stream can end without a full image; the tests after the loop then report what is
        // missing.
        if (st == JXL_DEC_SUCCESS) break;
        if (st == JXL_DEC_BASIC_INFO) {
            if (auto ok = take_basic_info(dec.get(), s, o, memory); !ok) return std::unexpected(ok.error());
        } else if (st == JXL_DEC_COLOR_ENCODING) {
            if (auto ok = take_colour_encoding(dec.get(), s, o); !ok) return std::unexpected(ok.error());
            // A check stops here, before any pixels are decoded. The empty vector only signals
            // success, and check drops it.
            if (!render) return RawData{std::vector<std::uint16_t>{}};
        } else if (st == JXL_DEC_FRAME) {
            frame = true;
        } else if (st == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            std::size_t size = 0;
            if (JxlDecoderImageOutBufferSize(dec.get(), &format, &size) != JXL_DEC_SUCCESS)
                return std::unexpected(corrupt("no output buffer size"));
            // size is in bytes. libjxl writes into this buffer during later JxlDecoderProcessInput
            // calls, so the vector must not be resized or moved until the frame is complete.
            rendered.assign(size / sizeof(float), 0.0f);
            if (JxlDecoderSetImageOutBuffer(dec.get(), &format, rendered.data(), size) != JXL_DEC_SUCCESS)
                return std::unexpected(corrupt("cannot set the output buffer"));
        } else if (st == JXL_DEC_FULL_IMAGE) {
            // Stops at the first complete image; any later frames are not read.
            full = true;
            break;
        }
    }
    // A successful check returns from inside the loop, so reaching this point means that the
    // stream ended before its colour encoding.
    if (!render) return std::unexpected(corrupt("no colour encoding"));
    if (!full) return std::unexpected(corrupt("no complete frame"));
    return tile_samples(rendered, o, s);
}

}  // namespace

// Success covers the header and colour encoding only; decode can still fail on the pixel data.
std::expected<void, RawError> check(std::span<const std::uint8_t> bytes, const TileShape& shape) {
    auto r = run(bytes, shape, false);
    if (!r) return std::unexpected(r.error());
    return {};
}

std::expected<RawData, RawError> decode(std::span<const std::uint8_t> bytes, const TileShape& shape) {
    return run(bytes, shape, true);
}

}  // namespace zorva::raw::jxl
