// JPEG XL output: the pixels prepared as 8- or 16-bit RGB(A), the settings, and libjxl with its
// thread runner.
#include "zorva/codecs/jxl_encode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include "encode_detail.h"
#include "zorva/codecs/pq.h"

namespace zorva::codecs::jxl_encode {

namespace {

using Bytes = std::vector<std::uint8_t>;
using encode::EncodeImage;
using encode::EncodeMetadata;

// Wraps a message as the error side of the results returned here. The kind defaults to Invalid, so
// a caller that means memory, unsupported input or an internal fault has to pass it.
std::unexpected<Error> failure(std::string message, base::ErrorKind kind = base::ErrorKind::Invalid) {
    return std::unexpected(Error::encode(std::move(message), kind));
}

// Interleaved RGB or RGBA of one depth; the alpha goes when every pixel is opaque.
struct Prepared {
    // One of u8 and u16 is filled. run_encoder takes the 16-bit path whenever u16 is not empty, so
    // u8 would go unread if both held data.
    std::vector<std::uint8_t> u8;
    std::vector<std::uint16_t> u16;
    // Says how the filled buffer is interleaved: 4 samples a pixel when true, 3 when false. The
    // basic info and the pixel format are both built from it, so it must match the buffer.
    bool alpha = false;
};

// Tests the last channel of each pixel and stops at the first value below `opaque`. The caller
// must know that this channel is alpha: on plain RGB it would test blue.
template <class T>
bool has_translucent(std::span<const T> px, std::size_t pixels, std::size_t channels, T opaque) {
    for (std::size_t i = 0; i < pixels; ++i) {
        if (px[i * channels + channels - 1] < opaque) return true;
    }
    return false;
}

// Grey is repeated into three equal samples: the grey and alpha pair (7, 200) becomes 7, 7, 7, 200
// with `alpha` and 7, 7, 7 without. `alpha` may be true only for 2 or 4 channels, because the
// fourth sample is taken from the last source channel.
template <class T>
std::vector<T> rgb_of(std::span<const T> px, std::size_t pixels, std::size_t channels, bool alpha) {
    const std::size_t out_channels = alpha ? 4 : 3;
    std::vector<T> out(pixels * out_channels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const T* p = &px[i * channels];
        T* o = &out[i * out_channels];
        if (channels <= 2) {
            o[0] = o[1] = o[2] = p[0];
        } else {
            o[0] = p[0], o[1] = p[1], o[2] = p[2];
        }
        if (alpha) o[3] = p[channels - 1];
    }
    return out;
}

template <class T>
void prepare_integer(std::span<const T> px, std::size_t pixels, std::size_t channels, std::vector<T>& out, bool& alpha) {
    // The channel count is tested first, so a colour sample is never taken for alpha. ~T{0} is
    // computed as an int and gives -1; the cast back to T turns it into 255 or 65535, the opaque
    // value.
    alpha = (channels == 2 || channels == 4) && has_translucent<T>(px, pixels, channels, T(~T{0}));
    out = rgb_of<T>(px, pixels, channels, alpha);
}

// A NaN or infinite alpha counts as opaque; NaN would otherwise pass through the clamp and make
// the cast undefined. The rest is clamped before scaling: 0.5 gives 32768 and 1.7 gives 65535.
std::uint16_t alpha_code(float a) {
    if (!std::isfinite(a)) return 65535;
    return static_cast<std::uint16_t>(std::round(std::clamp(a, 0.0f, 1.0f) * 65535.0f));
}

// Float samples as 16-bit PQ with 16-bit alpha.
void prepare_float(std::span<const float> px, std::size_t pixels, std::size_t channels, Prepared& p) {
    // Four channels are written at first, because only the finished loop tells whether the alpha
    // matters; rgb_of strips the fourth sample when it does not.
    std::vector<std::uint16_t> rgba(pixels * 4);
    bool translucent = false;
    for (std::size_t i = 0; i < pixels; ++i) {
        const float* s = &px[i * channels];
        std::uint16_t* o = &rgba[i * 4];
        for (std::size_t c = 0; c < 3; ++c) o[c] = encode::pq_code(encode::pq_nits(channels <= 2 ? s[0] : s[c]));
        o[3] = channels == 2 || channels == 4 ? alpha_code(s[channels - 1]) : 65535;
        // Judged on the rounded code and not on the float, so an alpha of 0.999999, which rounds
        // to 65535, still counts as opaque.
        translucent = translucent || o[3] < 65535;
    }
    p.alpha = translucent;
    p.u16 = translucent ? std::move(rgba) : rgb_of<std::uint16_t>(rgba, pixels, 4, false);
}

// Lets a unique_ptr own the C handle, so that the many early returns of run_encoder free it.
struct EncoderFree {
    void operator()(JxlEncoder* e) const noexcept { JxlEncoderDestroy(e); }
};
struct RunnerFree {
    void operator()(void* r) const noexcept { JxlThreadParallelRunnerDestroy(r); }
};

// Reads the error state the encoder holds now, so call it straight after the failing step and
// while the encoder is alive. A failed frame may read "JPEG XL: image: out of memory".
std::string jxl_error(JxlEncoder* enc, const char* step) {
    const char* why = "error";
    switch (JxlEncoderGetError(enc)) {
        case JXL_ENC_ERR_OOM: why = "out of memory"; break;
        case JXL_ENC_ERR_BAD_INPUT: why = "bad input"; break;
        case JXL_ENC_ERR_NOT_SUPPORTED: why = "not supported"; break;
        case JXL_ENC_ERR_API_USAGE: why = "wrong use of the encoder"; break;
        default: break;
    }
    return std::string("JPEG XL: ") + step + ": " + why;
}

// Both 0 and 1 use the sRGB curve, with sRGB and P3 primaries. 2 and above share the Rec. 2100
// primaries: 2 takes the 709 curve, the others PQ.
JxlColorEncoding colour_of(std::uint8_t encoding) {
    JxlColorEncoding c{};
    c.color_space = JXL_COLOR_SPACE_RGB;
    c.white_point = JXL_WHITE_POINT_D65;
    c.primaries = encoding == 0 ? JXL_PRIMARIES_SRGB : encoding == 1 ? JXL_PRIMARIES_P3 : JXL_PRIMARIES_2100;
    c.transfer_function = encoding <= 1 ? JXL_TRANSFER_FUNCTION_SRGB
                          : encoding == 2 ? JXL_TRANSFER_FUNCTION_709
                                          : JXL_TRANSFER_FUNCTION_PQ;
    c.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    return c;
}

// Drives libjxl in a fixed order: container, basic info, colour, frame settings, box contents,
// frame, output. The basic info has to come before the colour and the frame, which are checked
// against it. `px` must hold width x height pixels of `image`.
std::expected<Bytes, Error> run_encoder(const Prepared& px, const EncodeImage& image, const JxlOptions& o,
                                        const EncodeMetadata& metadata) {
    const std::unique_ptr<JxlEncoder, EncoderFree> owned(JxlEncoderCreate(nullptr));
    JxlEncoder* enc = owned.get();
    if (enc == nullptr) return failure("JPEG XL: cannot create the encoder", base::ErrorKind::TooLarge);
    const std::unique_ptr<void, RunnerFree> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (!runner || JxlEncoderSetParallelRunner(enc, JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS) {
        return failure("JPEG XL: cannot start the worker threads");
    }
    const bool sixteen = !px.u16.empty();
    const bool boxes = metadata.exif || metadata.xmp;
    // Exif and XMP live in boxes, which exist only in the container form of the format and must be
    // enabled before the first JxlEncoderAddBox.
    if (boxes && (JxlEncoderUseContainer(enc, JXL_TRUE) != JXL_ENC_SUCCESS || JxlEncoderUseBoxes(enc) != JXL_ENC_SUCCESS)) {
        return failure(jxl_error(enc, "container"));
    }
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = image.width;
    info.ysize = image.height;
    info.bits_per_sample = sixteen ? 16 : 8;
    // Zero exponent bits declare integer samples.
    info.exponent_bits_per_sample = 0;
    info.num_color_channels = 3;
    info.num_extra_channels = px.alpha ? 1 : 0;
    info.alpha_bits = px.alpha ? info.bits_per_sample : 0;
    // Lossless coding needs the samples kept in their own colour space; otherwise libjxl converts
    // them to XYB, which does not round-trip exactly.
    info.uses_original_profile = o.lossless ? JXL_TRUE : JXL_FALSE;
    // PQ codes stand for absolute luminance and reach 10000 nits at full scale, so that peak is
    // declared.
    if (o.encoding == 3) info.intensity_target = 10000.0f;
    if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS) return failure(jxl_error(enc, "basic info"));
    // The ICC profile is written for lossless output only. Lossy output, or a missing or empty
    // profile, falls back to the enumerated encoding.
    const bool icc = o.lossless && metadata.icc && !metadata.icc->empty();
    if (icc) {
        if (JxlEncoderSetICCProfile(enc, metadata.icc->data(), metadata.icc->size()) != JXL_ENC_SUCCESS) {
            return failure(jxl_error(enc, "ICC profile"));
        }
    } else {
        const JxlColorEncoding colour = colour_of(o.encoding);
        if (JxlEncoderSetColorEncoding(enc, &colour) != JXL_ENC_SUCCESS) return failure(jxl_error(enc, "colour encoding"));
    }
    JxlEncoderFrameSettings* fs = JxlEncoderFrameSettingsCreate(enc, nullptr);
    if (fs == nullptr) return failure(jxl_error(enc, "frame settings"));
    // The setting calls are chained through `ok`: the first failure skips the rest and is reported
    // once below.
    bool ok = JxlEncoderFrameSettingsSetOption(fs, JXL_ENC_FRAME_SETTING_EFFORT, o.effort == JxlEffort::Fast ? 3 : 7) ==
              JXL_ENC_SUCCESS;
    // `quality` has no effect on a lossless image.
    if (o.lossless) {
        ok = ok && JxlEncoderSetFrameLossless(fs, JXL_TRUE) == JXL_ENC_SUCCESS;
    } else {
        ok = ok && JxlEncoderSetFrameDistance(fs, distance_of(o.quality)) == JXL_ENC_SUCCESS;
    }
    if (o.progressive) {
        ok = ok && JxlEncoderFrameSettingsSetOption(fs, JXL_ENC_FRAME_SETTING_PROGRESSIVE_DC, 1) == JXL_ENC_SUCCESS &&
             JxlEncoderFrameSettingsSetOption(fs, JXL_ENC_FRAME_SETTING_PROGRESSIVE_AC, 1) == JXL_ENC_SUCCESS;
    }
    if (!ok) return failure(jxl_error(enc, "settings"));
    if (metadata.exif) {
        // The box starts with the offset of the TIFF header inside it.
        Bytes exif = {0, 0, 0, 0};
        exif.insert(exif.end(), metadata.exif->begin(), metadata.exif->end());
        if (JxlEncoderAddBox(enc, "Exif", exif.data(), exif.size(), JXL_FALSE) != JXL_ENC_SUCCESS) {
            return failure(jxl_error(enc, "EXIF box"));
        }
    }
    if (metadata.xmp && JxlEncoderAddBox(enc, "xml ", metadata.xmp->data(), metadata.xmp->size(), JXL_FALSE) != JXL_ENC_SUCCESS) {
        return failure(jxl_error(enc, "XMP box"));
    }
    if (boxes) JxlEncoderCloseBoxes(enc);
    // Native byte order fits the uint16_t values as they lie in memory, and an alignment of 0
    // means rows packed without padding.
    const JxlPixelFormat format{px.alpha ? 4u : 3u, sixteen ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const void* data = sixteen ? static_cast<const void*>(px.u16.data()) : static_cast<const void*>(px.u8.data());
    const std::size_t size = sixteen ? px.u16.size() * 2 : px.u8.size();
    if (JxlEncoderAddImageFrame(fs, &format, data, size) != JXL_ENC_SUCCESS) return failure(jxl_error(enc, "image"));
    // Tells the encoder that no frame follows, which it must know to finish the file.
    JxlEncoderCloseInput(enc);

    // A first guess of an eighth of the raw size: 1,200,000 bytes start with 150,000. The floor of
    // 4096 gives small images room and the doubling below something to grow from.
    Bytes out(std::max<std::size_t>(size / 8, 4096));
    std::uint8_t* next = out.data();
    std::size_t avail = out.size();
    for (;;) {
        const JxlEncoderStatus st = JxlEncoderProcessOutput(enc, &next, &avail);
        if (st == JXL_ENC_SUCCESS) break;
        if (st != JXL_ENC_NEED_MORE_OUTPUT) return failure(jxl_error(enc, "encoding"));
        // resize may move the storage and leave `next` dangling, so the position is kept as an
        // offset. With 4096 bytes full, the buffer grows to 8192 and 4096 are free.
        const std::size_t used = static_cast<std::size_t>(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        avail = out.size() - used;
    }
    // Cuts the unused tail, so the result holds just the bytes written.
    out.resize(static_cast<std::size_t>(next - out.data()));
    return out;
}

}  // namespace

// Ignores ASCII case but needs the whole word: "FAST" is accepted, "fast " with a space is not.
std::optional<JxlEffort> parse_effort(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "fast") return JxlEffort::Fast;
    if (lower == "normal") return JxlEffort::Normal;
    return std::nullopt;
}

std::string_view effort_name(JxlEffort e) { return e == JxlEffort::Fast ? "fast" : "normal"; }

// A larger distance means more loss. Quality 0 counts as 1 and values over 100 as 100, so 100
// gives 0.1 (still lossy) and 90 gives 1.0. The two branches nearly meet: 30 gives 6.4 and 29
// about 6.59.
float distance_of(std::uint8_t quality) {
    const int q = quality == 0 ? 1 : std::min<int>(quality, 100);
    if (q >= 30) return 0.1f + static_cast<float>(100 - q) * 0.09f;
    // Below quality 5 the curve passes 25, the largest distance libjxl takes (cjxl itself
    // fails there): the lowest qualities all get 25.
    return static_cast<float>(std::min(6.4 + std::pow(2.5, (30 - q) / 5.0) / 6.25, 25.0));
}

std::expected<std::vector<std::uint8_t>, Error> encode_jxl(const EncodeImage& image, const JxlOptions& options,
                                                           const EncodeMetadata& metadata) {
    // Comes first because the prepare functions index the samples without bounds checks of their
    // own.
    if (auto ok = image.validate(); !ok) return std::unexpected(ok.error());
    if (std::holds_alternative<encode::F32>(image.samples) && options.encoding != 3) {
        return failure("JPEG XL float samples are written as HDR (Rec. 2020 PQ) only", base::ErrorKind::Unsupported);
    }
    // libjxl is C++ inside: whatever escapes it (or our own allocations) stops here.
    try {
        // Widened before the multiplication, which would otherwise wrap in the narrower type of
        // the two sides.
        const std::size_t pixels = std::size_t{image.width} * image.height;
        Prepared px;
        std::visit(
            [&](const auto& s) {
                using T = std::remove_cvref_t<decltype(s[0])>;
                // The sample type picks the branch at compile time; 8- and 16-bit samples keep
                // their depth, and floats become 16-bit PQ.
                if constexpr (std::is_same_v<T, std::uint8_t>) prepare_integer<std::uint8_t>(s, pixels, image.channels, px.u8, px.alpha);
                else if constexpr (std::is_same_v<T, std::uint16_t>) prepare_integer<std::uint16_t>(s, pixels, image.channels, px.u16, px.alpha);
                else prepare_float(s, pixels, image.channels, px);
            },
            image.samples);
        return run_encoder(px, image, options, metadata);
    } catch (const std::bad_alloc&) {
        return std::unexpected(encode::detail::encode_failure("JPEG XL", image.width, image.height, base::ErrorKind::TooLarge, ""));
    } catch (...) {
        return failure("JPEG XL encoder panicked", base::ErrorKind::Internal);
    }
}

}  // namespace zorva::codecs::jxl_encode
