#include <algorithm>
#include <limits>
#include <optional>

#include <jxl/decode.h>

#include "jxl_colour.h"
#include "zorva/codecs/jxl_support.h"
#include "utf8_lossy.h"
#include "zorva/codecs/convert.h"
#include "zorva/codecs/jxl.h"

namespace zorva::codecs::jxl {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t MIN_MEMORY = std::uint64_t{64} << 20;
constexpr std::uint64_t MAX_BUFFER = std::uint64_t{1} << 32;
// Metadata boxes beyond this are left out (damaged metadata never fails a decode).
constexpr std::size_t MAX_BOX = std::size_t{32} << 20;
constexpr std::size_t BOX_CHUNK = 65536;

struct DecoderDeleter {
    void operator()(JxlDecoder* d) const noexcept { JxlDecoderDestroy(d); }
};

// A metadata box being read into a growing buffer.
struct Box {
    enum class Kind { None, Exif, Xml } kind = Kind::None;
    Bytes data;
    bool too_big = false;
};

struct State {
    JxlBasicInfo info{};
    bool have_info = false;
    bool have_image = false;
    std::uint32_t width = 0;  // as displayed
    std::uint32_t height = 0;
    std::size_t colours = 3;
    bool alpha = false;
    std::optional<Bytes> icc;
    std::optional<JxlColorEncoding> linearise;  // the encoding of the rendered samples
    std::vector<float> pixels;
    std::optional<Bytes> exif;
    std::optional<Bytes> xml;
    Box box;
};

// The EXIF box holds a 4-byte offset to the TIFF header, then the data.
std::optional<Bytes> exif_of(const Bytes& box) {
    if (box.size() < 4) return std::nullopt;
    const std::uint64_t offset = std::uint64_t{box[0]} << 24 | std::uint64_t{box[1]} << 16 | std::uint64_t{box[2]} << 8 | box[3];
    if (offset >= box.size() - 4) return std::nullopt;
    return Bytes(box.begin() + 4 + static_cast<std::ptrdiff_t>(offset), box.end());
}

void finish_box(JxlDecoder* dec, State& s) {
    if (s.box.kind == Box::Kind::None) return;
    const std::size_t unused = JxlDecoderReleaseBoxBuffer(dec);
    s.box.data.resize(s.box.data.size() - std::min(unused, s.box.data.size()));
    if (!s.box.too_big) {
        if (s.box.kind == Box::Kind::Exif && !s.exif) s.exif = exif_of(s.box.data);
        if (s.box.kind == Box::Kind::Xml && !s.xml) s.xml = std::move(s.box.data);
    }
    s.box = Box{};
}

// More room for the box being read; false when it outgrows the limit.
bool grow_box(JxlDecoder* dec, State& s) {
    const std::size_t unused = JxlDecoderReleaseBoxBuffer(dec);
    const std::size_t filled = s.box.data.size() - unused;
    if (s.box.data.size() + BOX_CHUNK > MAX_BOX) {
        s.box.too_big = true;
        s.box.data.assign(BOX_CHUNK, 0);
        JxlDecoderSetBoxBuffer(dec, s.box.data.data(), s.box.data.size());
        return false;
    }
    s.box.data.resize(s.box.data.size() + BOX_CHUNK);
    JxlDecoderSetBoxBuffer(dec, s.box.data.data() + filled, s.box.data.size() - filled);
    return true;
}

void start_box(JxlDecoder* dec, State& s) {
    JxlBoxType type{};
    if (JxlDecoderGetBoxType(dec, type, JXL_TRUE) != JXL_DEC_SUCCESS) return;
    const std::string t(type, 4);
    const bool exif = t == "Exif" && !s.exif, xml = t == "xml " && !s.xml;
    if (!exif && !xml) return;
    s.box.kind = exif ? Box::Kind::Exif : Box::Kind::Xml;
    s.box.data.resize(BOX_CHUNK);
    JxlDecoderSetBoxBuffer(dec, s.box.data.data(), s.box.data.size());
}

Error memory_error(const MemoryTracker& memory) {
    return err("the decoder needed more than the " + std::to_string(memory.limit()) + " bytes of memory it may use");
}

std::expected<void, Error> on_basic_info(JxlDecoder* dec, State& s, const DecodeOptions& options,
                                         const MemoryTracker& memory) {
    if (JxlDecoderGetBasicInfo(dec, &s.info) != JXL_DEC_SUCCESS) return std::unexpected(err("cannot read the image header"));
    s.have_info = true;
    const bool turned = s.info.orientation >= JXL_ORIENT_TRANSPOSE;
    s.width = turned ? s.info.ysize : s.info.xsize;
    s.height = turned ? s.info.xsize : s.info.ysize;
    if (auto c = convert::check_size(Format::Jxl, s.width, s.height, options); !c) return std::unexpected(c.error());
    s.colours = s.info.num_color_channels == 1 ? 1 : 3;
    for (std::uint32_t i = 0; i < s.info.num_extra_channels; ++i) {
        JxlExtraChannelInfo e{};
        if (JxlDecoderGetExtraChannelInfo(dec, i, &e) == JXL_DEC_SUCCESS && e.type == JXL_CHANNEL_ALPHA) s.alpha = true;
    }
    const std::uint64_t channels = s.colours + s.info.num_extra_channels;
    const std::uint64_t buffer = std::uint64_t{s.width} * s.height * channels * 4;
    if (buffer > MAX_BUFFER) return std::unexpected(Error::too_large(s.width, s.height));
    // libjxl 0.7 takes little of its memory through the manager: its frame buffers, about the
    // size of the output twice over, are counted against the limit here.
    if (2 * buffer > memory.limit()) return std::unexpected(memory_error(memory));
    const std::uint64_t output = std::uint64_t{s.width} * s.height * (s.colours + (s.alpha ? 1 : 0)) * 4;
    if (auto m = convert::check_memory(s.width, s.height, 2 * buffer + output, s.alpha); !m) return std::unexpected(m.error());
    return {};
}

// A genuine embedded profile describes the samples. Otherwise the samples come in an
// encoding we make linear ourselves: an image stored as it is arrives in its own encoding,
// and an XYB-coded one is asked for its original encoding too, so that both forms of a file
// give the same light (libjxl's own linear output of PQ and HLG would follow the file's
// intensity target instead of the system's reference white). Only an XYB image whose
// original colour is an ICC profile is asked for linear sRGB.
void on_colour(JxlDecoder* dec, State& s) {
    JxlColorEncoding original{};
    const bool encoded =
        JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &original) == JXL_DEC_SUCCESS;
    if (!encoded) {
        std::size_t size = 0;
        if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &size) == JXL_DEC_SUCCESS &&
            size > 0) {
            Bytes icc(size);
            if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, icc.data(), size) ==
                JXL_DEC_SUCCESS) {
                s.icc = std::move(icc);
            }
        }
    }
    if (!s.info.uses_original_profile) {
        JxlColorEncoding want = original;
        if (!encoded) {
            want = JxlColorEncoding{};
            want.color_space = s.colours == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
            want.white_point = JXL_WHITE_POINT_D65;
            want.primaries = JXL_PRIMARIES_SRGB;
            want.transfer_function = JXL_TRANSFER_FUNCTION_LINEAR;
            want.rendering_intent = JXL_RENDERING_INTENT_RELATIVE;
        }
        JxlDecoderSetPreferredColorProfile(dec, &want);
    }
    JxlColorEncoding data{};
    if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &data) == JXL_DEC_SUCCESS) {
        s.linearise = data;
    }
}

std::expected<void, Error> on_out_buffer(JxlDecoder* dec, State& s) {
    const JxlPixelFormat format{static_cast<std::uint32_t>(s.colours + (s.alpha ? 1 : 0)), JXL_TYPE_FLOAT,
                                JXL_NATIVE_ENDIAN, 0};
    std::size_t size = 0;
    if (JxlDecoderImageOutBufferSize(dec, &format, &size) != JXL_DEC_SUCCESS) return std::unexpected(err("cannot size the image"));
    const std::size_t want = std::size_t{s.width} * s.height * format.num_channels * sizeof(float);
    if (size != want) return std::unexpected(err("unexpected image buffer size"));
    try {
        s.pixels.assign(want / sizeof(float), 0.0f);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::too_large(s.width, s.height));
    }
    if (JxlDecoderSetImageOutBuffer(dec, &format, s.pixels.data(), size) != JXL_DEC_SUCCESS) {
        return std::unexpected(err("cannot set the image buffer"));
    }
    return {};
}

std::expected<void, Error> run(JxlDecoder* dec, State& s, const DecodeOptions& options, const MemoryTracker& memory) {
    for (;;) {
        const JxlDecoderStatus st = JxlDecoderProcessInput(dec);
        switch (st) {
            case JXL_DEC_ERROR:
                if (memory.refused()) return std::unexpected(memory_error(memory));
                return std::unexpected(err(s.have_info ? "invalid JPEG XL data" : "invalid JPEG XL header"));
            case JXL_DEC_NEED_MORE_INPUT:
                // The input is never closed, so that a cut file asks for more instead of failing;
                // after the first frame that only means that no more boxes follow.
                if (s.have_image) {
                    s.box = Box{};
                    return {};
                }
                return std::unexpected(err(s.have_info ? "truncated JPEG XL data" : "truncated JPEG XL header"));
            case JXL_DEC_BASIC_INFO:
                if (auto r = on_basic_info(dec, s, options, memory); !r) return r;
                break;
            case JXL_DEC_COLOR_ENCODING:
                on_colour(dec, s);
                break;
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
                if (auto r = on_out_buffer(dec, s); !r) return r;
                break;
            case JXL_DEC_FULL_IMAGE:
                // Only the first frame is rendered: the frames of an animation after it are
                // passed over (libjxl would otherwise render each into the same buffer, leaving
                // the last), while the boxes after them are still read.
                s.have_image = true;
                JxlDecoderSkipFrames(dec, std::numeric_limits<std::size_t>::max());
                break;
            case JXL_DEC_BOX:
                finish_box(dec, s);
                start_box(dec, s);
                break;
            case JXL_DEC_BOX_NEED_MORE_OUTPUT:
                grow_box(dec, s);
                break;
            case JXL_DEC_SUCCESS:
                finish_box(dec, s);
                if (!s.have_image) return std::unexpected(err("no frame in the file"));
                return {};
            default:
                break;
        }
    }
}

}  // namespace

Error err(std::string text) { return Error::malformed(Format::Jxl, std::move(text)); }

std::expected<Decoded, Error> decode_with_memory_limit(std::span<const std::uint8_t> bytes,
                                                       const DecodeOptions& options, std::uint64_t memory_limit) {
    MemoryTracker memory(memory_limit);
    const JxlMemoryManager manager = memory.manager();
    std::unique_ptr<JxlDecoder, DecoderDeleter> dec(JxlDecoderCreate(&manager));
    if (!dec) return std::unexpected(err("cannot create the decoder"));
    const int events = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE | JXL_DEC_BOX;
    if (JxlDecoderSubscribeEvents(dec.get(), events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(dec.get(), run_parallel, cancel_opaque(options.cancel)) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS) {
        return std::unexpected(err("cannot set up the decoder"));
    }
    JxlDecoderSetDecompressBoxes(dec.get(), JXL_TRUE);

    State s;
    if (auto r = run(dec.get(), s, options, memory); !r) {
        if (base::is_cancelled(options.cancel)) return std::unexpected(Error::cancelled());
        return std::unexpected(r.error());
    }
    dec.reset();

    const std::size_t stride = s.colours + (s.alpha ? 1 : 0);
    convert::SourceInfo info;
    info.icc = std::move(s.icc);
    if (s.linearise) {
        to_linear_rec2020(s.pixels, stride, s.colours, *s.linearise);
        auto linear = space::SourceSpace::named_space(space::NamedSpace::Rec2020, space::SpaceOrigin::Declared);
        linear.trc = std::array{space::Trc::linear(), space::Trc::linear(), space::Trc::linear()};
        info.linear = linear;
    }
    info.exif = std::move(s.exif);
    if (s.xml) {
        const std::string text = detail::packet_text(*s.xml);
        info.xmp.emplace(text.begin(), text.end());
    }
    info.orientation = base::Orientation::Normal;  // libjxl renders in the image's orientation

    convert::Raw raw;
    raw.buf = std::move(s.pixels);
    raw.width = s.width;
    raw.height = s.height;
    raw.alpha = s.alpha;
    raw.layout = s.colours == 1 ? convert::SampleLayout::Grey : convert::SampleLayout::Rgb;
    raw.bit_depth = static_cast<std::uint8_t>(std::min<std::uint32_t>(s.info.bits_per_sample, 255));
    auto d = convert::finish(Format::Jxl, std::move(raw), std::move(info), s.width, s.height, options);
    if (d) d->float_samples = s.info.exponent_bits_per_sample > 0;
    return d;
}

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    std::uint64_t limit = 0;
    if (__builtin_mul_overflow(options.max_pixels, std::uint64_t{128}, &limit)) limit = std::numeric_limits<std::uint64_t>::max();
    return decode_with_memory_limit(bytes, options, std::max(limit, MIN_MEMORY));
}

}  // namespace zorva::codecs::jxl
