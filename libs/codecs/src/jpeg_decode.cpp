/*
 * Decodes JPEG data into samples and passes them on for colour conversion. The parsed markers and
 * the requested size choose the route: 8-bit grey or RGB at full size is streamed in bands, while
 * reduced, CMYK, lossless and split-scan images are decoded whole first. The DCT routes share one
 * order: open the decoder and read its header, check the planned memory, start, read the rows, and
 * only then, where it is reported, ask about damage. Lossless frames go to a separate decoder.
 * Limits are checked before the large allocations they guard.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "banded.h"
#include "jpeg_eighth.h"
#include "jpeg_shim.h"
#include "zorva/codecs/jpeg.h"
#include "zorva/base/parallel.h"
#include "zorva/ljpeg/ljpeg.h"

namespace zorva::codecs::jpeg {

namespace {

using convert::Raw;
using convert::SampleLayout;

// 4 GiB, the most that decoded samples may take up.
constexpr std::uint64_t OUTPUT_BYTE_LIMIT = std::uint64_t{1} << 32;
constexpr std::size_t CHUNK = 1 << 16;

std::unexpected<Error> malformed(std::string detail) { return std::unexpected(Error::malformed(Format::Jpeg, std::move(detail))); }

// Ties zj_destroy to the owning pointer, so the many early error returns need no cleanup of their
// own.
struct DecoderFree {
    void operator()(zj_decoder* d) const noexcept { zj_destroy(d); }
};
using Decoder = std::unique_ptr<zj_decoder, DecoderFree>;

// libjpeg's own buffers stay within a few bytes per declared sample; beyond that it
// reports an error instead of allocating.
long libjpeg_memory_cap(const zj_info& info) {
    const std::uint64_t samples = std::uint64_t{info.width} * info.height * static_cast<std::uint64_t>(info.components);
    // Four bytes for each sample plus 64 MiB: 4000 x 3000 in 3 components has 36,000,000 samples
    // and gets 211,108,864 bytes.
    const std::uint64_t cap = samples * 4 + (std::uint64_t{64} << 20);
    // Where long has 32 bits a large cap can't be expressed, and 0 is returned in its place.
    return cap > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ? 0 : static_cast<long>(cap);
}

// What the decode will take, checked against the allowance before any scan is read: on
// starting, libjpeg reads every scan of a multi-scan file into its coefficient buffer.
std::expected<void, Error> check_before_start(zj_decoder* d, const zj_info& info, int space, unsigned min_width,
                                              unsigned min_height) {
    // The space and minimum sizes must be the same as those later given to zj_start, or the check
    // would cover a different output.
    zj_output planned{};
    if (zj_plan(d, space, min_width, min_height, &planned) != 0) return malformed(zj_message(d));
    const std::uint64_t samples = std::uint64_t{planned.width} * planned.height * static_cast<std::uint64_t>(planned.components);
    // Counts the coefficient buffer and the output together, as both exist during the decode. The
    // error names the file's full size, not the planned one.
    if (!convert::check_memory(planned.width, planned.height, info.coefficient_bytes + samples, false)) {
        return std::unexpected(Error::too_large(info.width, info.height));
    }
    return {};
}

// What the data said on the way, in the user's words.
std::optional<std::string> damage_of(const zj_decoder* d) {
    // Gives a final answer only after the rows have been read, since damage in the scan data comes
    // to light while decoding.
    switch (zj_damage(d)) {
        case ZJ_TRUNCATED:
            return std::string(CUT_SHORT);
        case ZJ_CORRUPT:
            return std::string(DAMAGED) + " (" + zj_damage_message(d) + ")";
        default:
            return std::nullopt;
    }
}

// Leaves the decoder with its header read but not started, so that callers can still check memory
// and choose a scale. A null decoder is reported as lack of memory, a failed header as malformed
// data.
std::expected<std::pair<Decoder, zj_info>, Error> open(std::span<const std::uint8_t> bytes) {
    Decoder d(zj_create(bytes.data(), bytes.size()));
    if (!d) return std::unexpected(Error::out_of_memory(Format::Jpeg, "not enough memory for the JPEG decoder"));
    zj_info info{};
    if (zj_read_header(d.get(), &info) != 0) return malformed(zj_message(d.get()));
    return std::pair{std::move(d), info};
}

std::expected<std::vector<std::uint8_t>, Error> decode_into(zj_decoder* d, const zj_output& out) {
    std::size_t stride = 0, total = 0;
    // The sizes are multiplied with overflow checks because `total` sets the allocation and
    // `stride` steps through it; a wrapped value would make the buffer too small.
    if (__builtin_mul_overflow(std::size_t{out.width}, static_cast<std::size_t>(out.components), &stride) ||
        __builtin_mul_overflow(stride, std::size_t{out.height}, &total)) {
        return malformed("buffer size overflow");
    }
    // The fixed limit comes first, then the memory allowance, and only then the allocation.
    if (total > OUTPUT_BYTE_LIMIT) return std::unexpected(Error::too_large(out.width, out.height));
    if (auto m = convert::check_memory(out.width, out.height, total, false); !m) return std::unexpected(m.error());
    auto buf = convert::zeroed_bytes(Format::Jpeg, total);
    if (!buf) return std::unexpected(buf.error());
    if (zj_read(d, buf->data(), stride) != 0) return malformed(zj_message(d));
    return buf;
}

// Shifts `precision`-bit values up to fill 16 bits.
void fill_16(std::span<std::uint16_t> s, unsigned precision) {
    // At 12 bits the shift is 4, so 4095 becomes 65520. The low bits stay zero, and values already
    // 16 bits wide are left alone.
    const unsigned shift = precision >= 16 ? 0 : 16 - precision;
    if (shift == 0) return;
    base::par_chunks(s, CHUNK, [&](std::size_t, std::span<std::uint16_t> part) {
        for (auto& v : part) v = static_cast<std::uint16_t>(v << shift);
    });
}

// Lossless (SOF3) frames, which the DCT library does not read.
std::expected<Raw, Error> decode_lossless(std::span<const std::uint8_t> bytes, const Markers& m) {
    // The caller has checked the frame's size against the pixel limit.
    const std::uint64_t max_samples = std::uint64_t{m.width} * m.height * std::max<std::uint8_t>(m.components, 1);
    // The sample limit is based on the size in the markers, so a frame that decodes to more than
    // they declared can be refused.
    auto img = ljpeg::decode(bytes, max_samples);
    // Its kind is kept; the text stays that of malformed data, whatever the kind.
    if (!img) {
        return std::unexpected(
            Error::malformed(Format::Jpeg, img.error().message()).because(base::ErrorCause::of(img.error())));
    }
    // Two components, or more than four, have no layout here. Four are taken as CMYK.
    if (img->components != 1 && img->components != 3 && img->components != 4) {
        return malformed(std::to_string(img->components) + " colour components");
    }
    Raw r;
    r.width = img->width;
    r.height = img->height;
    r.layout = img->components == 1 ? SampleLayout::Grey : img->components == 3 ? SampleLayout::Rgb : SampleLayout::Cmyk;
    // Records the file's own precision, although the stored samples are shifted to fill 8 or 16
    // bits.
    r.bit_depth = static_cast<std::uint8_t>(img->precision);
    if (img->precision > 8) {
        fill_16(img->samples, img->precision);
        r.buf = std::vector<std::uint16_t>(img->samples.begin(), img->samples.end());
        return r;
    }
    // 2 to 8 bits: into 8-bit samples, shifted to fill the range as 16-bit ones are.
    const unsigned shift = 8 - img->precision;
    // At 5 bits the shift is 3 and the top value 31 becomes 248; at 8 bits the shift is 0 and this
    // is a plain narrowing copy.
    std::vector<std::uint8_t> out(img->samples.size());
    const auto& in = img->samples;
    base::par_chunks(std::span<std::uint8_t>(out), CHUNK, [&](std::size_t first, std::span<std::uint8_t> part) {
        // `first` is the part's offset in the output, and input and output have one sample for
        // each other, so it serves for both.
        const std::uint16_t* src = in.data() + first;
        for (std::size_t k = 0; k < part.size(); ++k) part[k] = static_cast<std::uint8_t>(src[k] << shift);
    });
    r.buf = std::move(out);
    return r;
}

// Adobe's CMYK JPEGs (Photoshop, ImageMagick, lcms' jpgicc) store inverted ink values.
void invert(std::vector<std::uint8_t>& s) {
    base::par_chunks(std::span<std::uint8_t>(s), CHUNK, [](std::size_t, std::span<std::uint8_t> part) {
        for (auto& v : part) v = static_cast<std::uint8_t>(255 - v);
    });
}

// The common case, 8-bit grey or RGB at full size: rows are made linear band by band while
// libjpeg decodes the next ones.
std::expected<Decoded, Error> decode_banded(std::span<const std::uint8_t> bytes, const Markers& m, convert::Extras extras,
                                            const DecodeOptions& options) {
    auto opened = open(bytes);
    if (!opened) return std::unexpected(opened.error());
    auto& [d, info] = *opened;
    // Three components are the only other case, as decode_with_fallback sends four elsewhere.
    const bool grey = m.components == 1;
    if (auto ok = check_before_start(d.get(), info, grey ? ZJ_GREY : ZJ_RGB, 0, 0); !ok) return std::unexpected(ok.error());
    zj_output out{};
    if (zj_start(d.get(), grey ? ZJ_GREY : ZJ_RGB, 0, 0, libjpeg_memory_cap(info), &out) != 0) return malformed(zj_message(d.get()));
    if (out.width == 0 || out.height == 0) return malformed("no info");
    // The earlier limit was applied to the size from the markers; this one applies to the size the
    // decoder reports.
    if (std::uint64_t{out.width} * out.height * (grey ? 1 : 3) > OUTPUT_BYTE_LIMIT) {
        return std::unexpected(Error::too_large(out.width, out.height));
    }
    // Handed to finish_banded to pull rows on demand. It returns how many rows were read, which
    // may be fewer than asked, and refers to the decoder in `opened`, which must stay alive until
    // finish_banded returns.
    const auto read = [&](std::uint8_t* dst, std::size_t stride, std::size_t max_rows) -> std::expected<std::size_t, Error> {
        unsigned rows = 0;
        if (zj_read_rows(d.get(), dst, stride, static_cast<unsigned>(max_rows), &rows) != 0) return malformed(zj_message(d.get()));
        return rows;
    };
    auto decoded = convert::finish_banded(Format::Jpeg, grey ? SampleLayout::Grey : SampleLayout::Rgb, out.width,
                                          out.height, std::move(extras), m.width, m.height, options, read);
    // Comes after finish_banded because the decoder has by then been through the rows. A damaged
    // image is still returned, with a note.
    if (decoded) decoded->damage = damage_of(d.get());
    return decoded;
}

// A whole decoded image with the note about damage, if any, which has to be taken before the
// decoder is destroyed.
struct Secondary {
    Raw raw;
    std::optional<std::string> damage;
};

// Decodes everything that isn't streamed. `box`, if given, permits a smaller result but doesn't
// promise one: the lossless branch ignores it and returns full size.
std::expected<Secondary, Error> decode_secondary_part(std::span<const std::uint8_t> bytes, const Markers& m,
                                          std::optional<std::pair<std::uint32_t, std::uint32_t>> box) {
    // 0xC3 marks a lossless frame. It must be tested before the precision, because the lossless
    // decoder accepts more than 8 bits and the DCT route doesn't.
    if (m.sof == 0xC3) {
        auto lossless = decode_lossless(bytes, m);
        if (!lossless) return std::unexpected(lossless.error());
        return Secondary{std::move(*lossless), std::nullopt};
    }
    if (m.precision > 8) {
        return malformed(std::to_string(m.precision) +
                         "-bit DCT JPEG: this build's JPEG library decodes only 8-bit DCT data");
    }
    auto opened = open(bytes);
    if (!opened) return std::unexpected(opened.error());
    auto& [d, info] = *opened;

    unsigned min_w = 0, min_h = 0;
    if (box) {
        // The smaller ratio keeps the shape of the image, and the 1.0 prevents enlarging. For 4000
        // x 3000 in a box of 1000 x 1000 the ratios are 0.25 and 0.33, so f is 0.25 and the
        // minimum size is 1000 x 750.
        const double f = std::fmin(std::fmin(static_cast<double>(box->first) / info.width,
                                             static_cast<double>(box->second) / info.height),
                                   1.0);
        // Rounds up so the decode isn't smaller than wanted, and keeps a thin side at 1 or more:
        // 10000 x 10 in a box of 100 x 100 gives a height of 0.1, raised to 1.
        const auto side = [](double v) { return static_cast<unsigned>(std::fmin(std::fmax(std::ceil(v), 1.0), 65535.0)); };
        min_w = side(f * info.width);
        min_h = side(f * info.height);
    }
    // Two components would fall through to RGB here, but the test just below refuses them before
    // the value is used.
    const int space = info.components == 1 ? ZJ_GREY : info.components == 4 ? ZJ_CMYK : ZJ_RGB;
    if (info.components != 1 && info.components != 3 && info.components != 4) {
        return malformed(std::to_string(info.components) + " colour components");
    }
    if (auto ok = check_before_start(d.get(), info, space, min_w, min_h); !ok) return std::unexpected(ok.error());
    // An eighth of the size is a reduced decode whose time is all in the entropy-coded data,
    // which the workers share there (within the same memory check as libjpeg's).
    if (min_w > 0 && min_h > 0 && (info.width + 7) / 8 >= min_w && (info.height + 7) / 8 >= min_h) {
        // A box of 200 x 200 on 4000 x 3000 needs 200 x 150, and an eighth is 500 x 375, so it
        // qualifies. If decode_eighth gives nothing, the ordinary decode below takes over; the
        // decoder opened above hasn't been started yet.
        if (auto eighth = decode_eighth(bytes)) return Secondary{std::move(*eighth), std::nullopt};
    }
    zj_output out{};
    if (zj_start(d.get(), space, min_w, min_h, libjpeg_memory_cap(info), &out) != 0) return malformed(zj_message(d.get()));
    if (out.width == 0 || out.height == 0) return malformed("no info");
    auto buf = decode_into(d.get(), out);
    if (!buf) return std::unexpected(buf.error());
    Raw r;
    r.width = out.width;
    r.height = out.height;
    // The layout follows the components actually delivered, not those named in the header.
    r.layout = out.components == 1 ? SampleLayout::Grey : out.components == 4 ? SampleLayout::Cmyk : SampleLayout::Rgb;
    r.bit_depth = 8;
    // Only files with the Adobe marker are inverted; other CMYK data is taken as it stands. This
    // must happen before the buffer is moved into the result.
    if (r.layout == SampleLayout::Cmyk && m.adobe) invert(*buf);
    r.buf = std::move(*buf);
    return Secondary{std::move(r), damage_of(d.get())};
}

}  // namespace

// Joins byte pairs, low byte first, into samples and scales them up: 34 0F at 12 bits is 0x0F34
// and becomes 0xF340. An odd last byte is dropped.
std::vector<std::uint16_t> lossless_samples(std::span<const std::uint8_t> bytes, std::uint8_t precision) {
    std::vector<std::uint16_t> out(bytes.size() / 2);
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k] = static_cast<std::uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    }
    fill_16(out, precision);
    return out;
}

// Decodes a whole image at full size into one 8-bit buffer, without streaming and without
// reporting damage. The caller's component count decides between grey and RGB: 1 gives grey,
// anything else asks for RGB.
std::expected<Raw, Error> decode_primary(std::span<const std::uint8_t> bytes, std::uint8_t components) {
    auto opened = open(bytes);
    if (!opened) return std::unexpected(opened.error());
    auto& [d, info] = *opened;
    const bool grey = components == 1;
    if (auto ok = check_before_start(d.get(), info, grey ? ZJ_GREY : ZJ_RGB, 0, 0); !ok) return std::unexpected(ok.error());
    zj_output out{};
    if (zj_start(d.get(), grey ? ZJ_GREY : ZJ_RGB, 0, 0, libjpeg_memory_cap(info), &out) != 0) return malformed(zj_message(d.get()));
    if (out.width == 0 || out.height == 0) return malformed("no info");
    auto buf = decode_into(d.get(), out);
    if (!buf) return std::unexpected(buf.error());
    const std::size_t needed = std::size_t{out.width} * out.height * (grey ? 1 : 3);
    // The decoder chooses its own component count, so the buffer is compared with what the layout
    // below implies before it gets that label.
    if (buf->size() < needed) return malformed("short output");
    Raw r;
    r.width = out.width;
    r.height = out.height;
    r.layout = grey ? SampleLayout::Grey : SampleLayout::Rgb;
    r.bit_depth = 8;
    r.buf = std::move(*buf);
    return r;
}

// Writes straight into the caller's memory, so the sizes must match exactly. On a failure during
// reading, part of `out` may already have been overwritten.
std::expected<void, Error> decode_rgba8_into(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                             std::uint32_t height, std::span<std::uint8_t> out) {
    // Divides rather than multiplying width, height and 4, which could overflow. For 1920 x 1080
    // the buffer needs 8,294,400 bytes: a quarter of that, divided by 1920, is 1080. A width of 0
    // is divided as 1.
    if (out.size() / 4 / std::max<std::uint32_t>(width, 1) < height) return malformed("output buffer too small");
    auto opened = open(bytes);
    if (!opened) return std::unexpected(opened.error());
    auto& [d, info] = *opened;
    if (info.components != 1 && info.components != 3) {
        return malformed(std::to_string(info.components) + " colour components");
    }
    if (auto ok = check_before_start(d.get(), info, ZJ_RGBA, 0, 0); !ok) return std::unexpected(ok.error());
    zj_output o{};
    if (zj_start(d.get(), ZJ_RGBA, 0, 0, libjpeg_memory_cap(info), &o) != 0) return malformed(zj_message(d.get()));
    // Has to come before zj_read, which is given the caller's width as its stride and no buffer
    // length; a larger image would run past the end of `out`.
    if (o.width != width || o.height != height || o.components != 4) return malformed("size differs from the header's");
    if (zj_read(d.get(), out.data(), std::size_t{width} * 4) != 0) return malformed(zj_message(d.get()));
    return {};
}

// Same decode, but the note about damage is dropped, so a caller can't tell a cut-off image from a
// whole one.
std::expected<Raw, Error> decode_secondary(std::span<const std::uint8_t> bytes, const Markers& m,
                                           std::optional<std::pair<std::uint32_t, std::uint32_t>> box) {
    auto r = decode_secondary_part(bytes, m, box);
    if (!r) return std::unexpected(r.error());
    return std::move(r->raw);
}

// Runs the cheap checks on markers and size first, then picks the route. Both routes end in the
// shared finishing step, which also gets the full size from the markers, even when the samples are
// a reduced decode.
std::expected<Decoded, Error> decode_with_fallback(std::span<const std::uint8_t> bytes, const DecodeOptions& options,
                                                   std::optional<space::NamedSpace> default_space) {
    auto parsed = parse_markers(bytes);
    if (!parsed) return malformed(markers_fault(bytes));
    Markers& m = *parsed;
    if (m.components == 0) return malformed("no frame header");
    if (m.width == 0 || m.height == 0) return malformed("zero dimension");
    if (auto ok = convert::check_size(Format::Jpeg, m.width, m.height, options); !ok) return std::unexpected(ok.error());
    // Grey is counted as three components, so the limit is stricter than its own samples need. RGB
    // above 8 bits counts as 6 bytes a pixel.
    const std::uint64_t per_pixel = std::uint64_t{std::max<std::uint8_t>(m.components, 3)} * (m.precision > 8 ? 2 : 1);
    if (std::uint64_t{m.width} * m.height * per_pixel > OUTPUT_BYTE_LIMIT) {
        return std::unexpected(Error::too_large(m.width, m.height));
    }
    if (auto r = readable(bytes, m); !r) return std::unexpected(r.error());

    std::optional<std::pair<std::uint32_t, std::uint32_t>> box;
    if (options.fit_within && options.fit_within->first > 0 && options.fit_within->second > 0) {
        // Doubling stops at the largest 32-bit value; wrapping would turn a huge box into a tiny
        // one and reduce images that already fit.
        const auto twice = [](std::uint32_t v) {
            return v > std::numeric_limits<std::uint32_t>::max() / 2 ? std::numeric_limits<std::uint32_t>::max() : 2 * v;
        };
        // A reduced decode is requested only if one side is at least twice the box. For a box of
        // 1000 x 1000, 2000 x 1500 qualifies and 1999 x 1500 is decoded in full.
        if (m.width >= twice(options.fit_within->first) || m.height >= twice(options.fit_within->second)) {
            box = options.fit_within;
        }
    }
    // Any one of these rules out streaming. The last covers sequential frames, 0xC0 and 0xC1,
    // whose scan holds fewer components than the frame.
    const bool secondary = m.precision > 8 || m.components == 4 || m.sof == 0xC3 || box ||
                           ((m.sof == 0xC0 || m.sof == 0xC1) && m.scan_components < m.components);

    convert::Extras extras;
    // The caller's default applies only if the file has neither an ICC profile nor EXIF data.
    if (!m.icc && !m.exif && default_space) {
        extras.declared = space::SourceSpace::named_space(*default_space, space::SpaceOrigin::Declared);
    }
    extras.icc = std::move(m.icc);
    extras.exif = std::move(m.exif);
    if (m.xmp) extras.xmp = std::vector<std::uint8_t>(m.xmp->begin(), m.xmp->end());
    if (!secondary) return decode_banded(bytes, m, std::move(extras), options);

    auto part = decode_secondary_part(bytes, m, box);
    if (!part) return std::unexpected(part.error());
    auto decoded = convert::finish(Format::Jpeg, std::move(part->raw), std::move(extras), m.width, m.height, options);
    // Carried over by hand, because finish() is given only the raw samples and not the note.
    if (decoded) decoded->damage = std::move(part->damage);
    return decoded;
}

}  // namespace zorva::codecs::jpeg
