/*
 * Turns PNG bytes into a Decoded picture through the zp_ reader. decode checks size and memory
 * before it allocates pixels, reads the image whole or, for a much smaller target box, through
 * read_reduced, then gathers the metadata and hands everything to convert::finish. The reader is a
 * stream with state, so the order is header, prepare, rows, end, then the metadata queries, and it
 * is destroyed only after the wanted bytes are copied out. container_hint boils the colour chunks
 * down to one source space.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "png_chunks.h"
#include "png_shim.h"
#include "zorva/codecs/convert.h"
#include "zorva/codecs/png_codec.h"
#include "zorva/base/parallel.h"

namespace zorva::codecs::png_codec {

namespace {

using convert::Raw;
using convert::SampleLayout;
using space::SourceSpace;
using space::Trc;

// 4 GiB: caps both the limit given to the reader and the unreduced pixel buffer.
constexpr std::uint64_t BYTE_LIMIT = std::uint64_t{1} << 32;
constexpr const char* XMP_KEY = "XML:com.adobe.xmp";

struct ReaderFree {
    void operator()(zp_reader* r) const noexcept { zp_destroy(r); }
};
using Reader = std::unique_ptr<zp_reader, ReaderFree>;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Returns a view that owns nothing, so callers copy what they keep while the reader is alive. An
// absent chunk gives nullopt, which differs from a present but empty one.
std::optional<std::span<const std::uint8_t>> chunk(zp_reader* r, const char* type) {
    const unsigned char* data = nullptr;
    std::size_t n = 0;
    if (zp_chunk(r, type, &data, &n) != 0) return std::nullopt;
    return std::span<const std::uint8_t>(data, n);
}

// A chunk too short for its fields is treated as absent. For sRGB its presence is enough, and its
// content is not read.
ColourChunks colour_chunks(zp_reader* r) {
    ColourChunks c;
    if (const auto d = chunk(r, "cICP"); d && d->size() >= 4) c.cicp = std::array{(*d)[0], (*d)[1], (*d)[2], (*d)[3]};
    c.srgb = chunk(r, "sRGB").has_value();
    if (const auto d = chunk(r, "gAMA"); d && d->size() >= 4) c.gamma = be32(d->data());
    if (const auto d = chunk(r, "cHRM"); d && d->size() >= 32) {
        std::array<std::uint32_t, 8> v{};
        for (std::size_t k = 0; k < 8; ++k) v[k] = be32(d->data() + 4 * k);
        c.chrm = v;
    }
    return c;
}

// The XMP packet: the first iTXt with the XMP keyword, else the first such tEXt.
std::optional<std::vector<std::uint8_t>> xmp_packet(zp_reader* r) {
    // Holds the first matching tEXt while the search goes on, since a later iTXt still wins and
    // returns at once.
    std::optional<std::vector<std::uint8_t>> plain;
    zp_text t{};
    for (int i = 0; zp_text_at(r, i, &t) == 0; ++i) {
        if (!t.key || std::strcmp(t.key, XMP_KEY) != 0) continue;
        const auto* p = reinterpret_cast<const std::uint8_t*>(t.text);
        if (t.itxt == 1) return std::vector<std::uint8_t>(p, p + t.length);
        if (t.itxt == 0 && !plain) plain = std::vector<std::uint8_t>(p, p + t.length);
    }
    return plain;
}

// PNG stores 16-bit samples high byte first: 0x12, 0x34 becomes 0x1234 on any machine. The chunks
// write separate parts of `out`, so they can run in parallel.
std::vector<std::uint16_t> from_big_endian(const std::vector<std::uint8_t>& b) {
    std::vector<std::uint16_t> out(b.size() / 2);
    constexpr std::size_t CHUNK = 1 << 16;
    base::par_chunks(std::span<std::uint16_t>(out), CHUNK, [&](std::size_t first, std::span<std::uint16_t> part) {
        // `first` counts samples, so the byte offset is twice that.
        const std::uint8_t* s = b.data() + 2 * first;
        for (std::size_t k = 0; k < part.size(); ++k) part[k] = static_cast<std::uint16_t>((s[2 * k] << 8) | s[2 * k + 1]);
    });
    return out;
}

// A picture that takes no more than this to decode whole (at about 32 bytes a pixel) is fitted
// afterwards in linear light; a larger one is reduced as its rows are read, in its own samples.
constexpr std::uint64_t WHOLE_DECODE_BYTES = std::uint64_t{256} << 20;

// The whole-number factor an image of w x h shrinks by as it is read and still covers the box:
// 1 when there is no box, the image is no larger or small enough to decode whole.
std::uint32_t reduction(std::uint32_t w, std::uint32_t h, const DecodeOptions& options) {
    if (!options.fit_within || std::uint64_t{w} * h * 32 <= WHOLE_DECODE_BYTES) return 1;
    const auto [bw, bh] = *options.fit_within;
    if (bw == 0 || bh == 0) return 1;
    // The smaller ratio keeps both sides at least as large as the box: 12000 x 8000 into 1000 x
    // 1000 gives min(12, 8) = 8, so 1500 x 1000 is read. A side already shorter than the box gives
    // 0, raised to 1.
    return std::max<std::uint32_t>(1, std::min(w / bw, h / bh));
}

// The image read a band of `factor` rows at a time, each band averaged into one row of
// factor x factor boxes (the last ones smaller), in libpng's own sample layout: only a band
// and the reduced image are ever held.
std::expected<std::vector<std::uint8_t>, Error> read_reduced(zp_reader* r, const zp_info& info, const zp_output& out,
                                                             std::uint32_t factor, std::uint32_t out_w,
                                                             std::uint32_t out_h, std::size_t channels) {
    const bool wide = out.bit_depth == 16;
    const std::size_t bytes_per = wide ? 2 : 1;
    const std::size_t out_row = std::size_t{out_w} * channels * bytes_per;
    auto reduced = convert::zeroed_bytes(Format::Png, out_row * out_h);
    if (!reduced) return std::unexpected(reduced.error());
    std::vector<std::uint8_t> band(out.rowbytes * factor);
    std::vector<std::uint64_t> sums(std::size_t{out_w} * channels);
    for (std::uint32_t oy = 0; oy < out_h; ++oy) {
        // The last band may be short: a height of 10 with a factor of 4 gives bands of 4, 4 and 2
        // rows.
        const std::uint32_t rows = std::min(factor, info.height - oy * factor);
        if (zp_read_rows(r, band.data(), out.rowbytes, rows) != 0) return std::unexpected(Error::malformed(Format::Png, zp_message(r)));
        // The sums are reused by each band and must start from zero.
        std::fill(sums.begin(), sums.end(), 0);
        for (std::uint32_t y = 0; y < rows; ++y) {
            const std::uint8_t* row = band.data() + std::size_t{y} * out.rowbytes;
            for (std::uint32_t x = 0; x < info.width; ++x) {
                // Column x adds to box x / factor, so with a factor of 4 the columns 0 to 3 share
                // the first box.
                std::uint64_t* sum = sums.data() + std::size_t{x / factor} * channels;
                for (std::size_t c = 0; c < channels; ++c) {
                    const std::uint8_t* v = row + (std::size_t{x} * channels + c) * bytes_per;
                    sum[c] += wide ? (std::uint32_t{v[0]} << 8 | v[1]) : v[0];
                }
            }
        }
        std::uint8_t* dst = reduced->data() + std::size_t{oy} * out_row;
        for (std::uint32_t ox = 0; ox < out_w; ++ox) {
            // The true number of pixels in this box, smaller at the right and bottom edges;
            // dividing by factor squared would darken those edges.
            const std::uint64_t n = std::uint64_t{rows} * std::min(factor, info.width - ox * factor);
            for (std::size_t c = 0; c < channels; ++c) {
                // Adding half of n rounds to nearest: a sum of 11 over 4 pixels gives 13 / 4 = 3,
                // where plain division gives 2.
                const std::uint64_t mean = (sums[std::size_t{ox} * channels + c] + n / 2) / n;
                std::uint8_t* o = dst + (std::size_t{ox} * channels + c) * bytes_per;
                // Written back high byte first, so from_big_endian treats reduced and whole images
                // alike.
                if (wide) {
                    o[0] = static_cast<std::uint8_t>(mean >> 8);
                    o[1] = static_cast<std::uint8_t>(mean);
                } else {
                    o[0] = static_cast<std::uint8_t>(mean);
                }
            }
        }
    }
    return std::move(*reduced);
}

// A cHRM point is usable when y is positive and x + y stays within 1.
bool usable_point(double x, double y) { return y > 0.0001 && x + y <= 1.000001; }

// The eight values are the x, y pairs of white, red, green and blue, in units of 1/100000: 31270
// means 0.3127. Returns nullopt when the points cannot define an RGB space.
std::optional<color::RgbSpace> chromaticities(const std::array<std::uint32_t, 8>& v) {
    std::array<double, 8> c{};
    for (std::size_t k = 0; k < 8; ++k) c[k] = static_cast<double>(static_cast<float>(v[k]) / 100000.0f);
    for (std::size_t k = 0; k < 8; k += 2) {
        // Also keeps y away from zero, which the divisions below rely on.
        if (!usable_point(c[k], c[k + 1])) return std::nullopt;
    }
    // Columns (x/y, 1, (1 - x - y)/y) of red, green and blue must not be degenerate.
    double m[3][3];
    for (std::size_t p = 0; p < 3; ++p) {
        const double x = c[2 + 2 * p], y = c[3 + 2 * p];
        m[0][p] = x / y;
        m[1][p] = 1.0;
        m[2][p] = (1.0 - x - y) / y;
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A determinant near zero means the primaries lie on one line, so the matrix has no usable
    // inverse. Written as a negated >= so that NaN is rejected too.
    if (!(std::fabs(det) >= 0.000000001)) return std::nullopt;
    return color::RgbSpace{"PNG cHRM", {c[2], c[3]}, {c[4], c[5]}, {c[6], c[7]}, {c[0], c[1]}};
}

}  // namespace

// The first usable source wins: cICP, then sRGB, then gAMA with cHRM. A cICP that from_cicp does
// not recognise falls through to the next ones.
std::optional<SourceSpace> container_hint(const ColourChunks& chunks) {
    if (chunks.cicp) {
        if (auto s = SourceSpace::from_cicp((*chunks.cicp)[0], (*chunks.cicp)[1])) return s;
    }
    if (chunks.srgb) return SourceSpace::named_space(space::NamedSpace::Srgb, space::SpaceOrigin::Declared);
    std::optional<float> gamma;
    if (chunks.gamma) {
        const float g = static_cast<float>(*chunks.gamma) / 100000.0f;
        // A gAMA of zero is ignored, as its reciprocal is needed below.
        if (g > 0.0f && std::isfinite(g)) gamma = g;
    }
    const auto primaries = chunks.chrm ? chromaticities(*chunks.chrm) : std::nullopt;
    if (!gamma && !chunks.chrm) return std::nullopt;

    Trc curve = Trc::srgb();
    // gAMA holds the encoding exponent, so the decoding curve uses its reciprocal: 45455 is
    // 0.45455 and gives a gamma of about 2.2. Values within 0.001 of 1 count as linear.
    if (gamma) curve = std::fabs(*gamma - 1.0f) < 0.001f ? Trc::linear() : Trc::gamma_of(1.0f / *gamma);
    // Starts from sRGB, so whichever of gamma and primaries is missing keeps its sRGB value.
    SourceSpace s = SourceSpace::named_space(space::NamedSpace::Srgb, space::SpaceOrigin::Declared);
    s.trc = std::array<Trc, 3>{curve, curve, curve};
    if (primaries) {
        s.to_xyz_d50 = space::rgb_to_xyz_d50(*primaries);
        s.named = space::recognize(s.to_xyz_d50);
    }
    return s;
}

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    std::uint64_t limit = 0;
    // The reader's limit allows 8 bytes for each permitted pixel; a product that overflows takes
    // the fixed cap instead.
    if (__builtin_mul_overflow(options.max_pixels, std::uint64_t{8}, &limit)) limit = BYTE_LIMIT;
    limit = std::min(limit, BYTE_LIMIT);
    Reader r(zp_create(bytes.data(), bytes.size(), limit));
    if (!r) return std::unexpected(Error::out_of_memory(Format::Png, "not enough memory for the PNG decoder"));

    zp_info info{};
    if (zp_read_info(r.get(), &info) != 0) return std::unexpected(err(zp_message(r.get())));
    // Runs on the header alone, so an oversized picture is turned away before any pixel memory is
    // taken.
    if (auto ok = convert::check_size(Format::Png, info.width, info.height, options); !ok) return std::unexpected(ok.error());

    zp_output out{};
    if (zp_prepare(r.get(), &out) != 0) return std::unexpected(err(zp_message(r.get())));
    std::size_t total = 0;
    if (__builtin_mul_overflow(out.rowbytes, std::size_t{info.height}, &total)) {
        return std::unexpected(err("buffer size overflow"));
    }
    if (total > BYTE_LIMIT) return std::unexpected(Error::too_large(info.width, info.height));
    const bool alpha = out.color_type == 4 || out.color_type == 6;
    // Asked for a picture far smaller than the file's, a non-interlaced image is reduced as its
    // rows are read; an interlaced one needs them all before any row is whole.
    const std::uint32_t factor = out.passes == 1 ? reduction(info.width, info.height, options) : 1;
    // Rounded up so that a partial box at the edge keeps its pixel: a width of 10 with a factor of
    // 4 gives 13 / 4 = 3.
    const std::uint32_t width = (info.width + factor - 1) / factor, height = (info.height + factor - 1) / factor;
    const std::size_t channels = out.color_type == 6 ? 4 : out.color_type == 2 ? 3 : out.color_type == 4 ? 2 : 1;
    // From here on `total` is the size of the reduced buffer, which is what the memory check has
    // to cover.
    if (factor > 1) total = std::size_t{width} * height * channels * (out.bit_depth == 16 ? 2 : 1);
    // 16-bit rows are copied once more into samples.
    if (auto m = convert::check_memory(width, height, out.bit_depth == 16 ? 2 * total : total, alpha); !m) {
        return std::unexpected(m.error());
    }
    // A placeholder error, since std::expected needs a starting state here; both branches replace
    // it.
    std::expected<std::vector<std::uint8_t>, Error> buf = std::unexpected(Error::unrecognised());
    if (factor > 1) {
        buf = read_reduced(r.get(), info, out, factor, width, height, channels);
        if (!buf) return std::unexpected(buf.error());
    } else {
        buf = convert::zeroed_bytes(Format::Png, total);
        if (!buf) return std::unexpected(buf.error());
        if (zp_read_image(r.get(), buf->data(), out.rowbytes, info.height, out.passes) != 0) {
            return std::unexpected(err(zp_message(r.get())));
        }
    }
    (void)zp_read_end(r.get());  // text and EXIF after the image data, as far as they read

    Raw raw;
    raw.width = width;
    raw.height = height;
    switch (out.color_type) {
        case 0: raw.layout = SampleLayout::Grey; break;
        case 2: raw.layout = SampleLayout::Rgb; break;
        case 4: raw.layout = SampleLayout::Grey; raw.alpha = true; break;
        case 6: raw.layout = SampleLayout::Rgb; raw.alpha = true; break;
        // Palette images should have been expanded to colour samples by zp_prepare, so an index
        // buffer is refused rather than read as grey.
        case 3: return std::unexpected(err("palette not expanded"));
        default: return std::unexpected(err("unexpected colour type " + std::to_string(out.color_type)));
    }
    if (out.bit_depth == 16) {
        raw.buf = from_big_endian(*buf);
        raw.bit_depth = 16;
    } else {
        raw.buf = std::move(*buf);
        // The samples take one byte each, but the depth recorded is that of the header, not of the
        // prepared output.
        raw.bit_depth = static_cast<std::uint8_t>(info.bit_depth);
    }

    convert::Extras extras;
    // Read after zp_read_end, because a PNG may keep its text and EXIF behind the image data.
    extras.xmp = xmp_packet(r.get());
    if (const auto e = chunk(r.get(), "eXIf")) {
        const auto payload = exif_payload(*e);
        extras.exif = std::vector<std::uint8_t>(payload.begin(), payload.end());
    }
    const unsigned char* icc = nullptr;
    std::uint32_t icc_len = 0;
    if (zp_icc(r.get(), &icc, &icc_len) == 0) extras.icc = std::vector<std::uint8_t>(icc, icc + icc_len);
    extras.declared = container_hint(colour_chunks(r.get()));
    // The extras own their copies by now, so the reader's memory is given back before the
    // conversion.
    r.reset();
    // The size from the header goes along with the pixels, since `raw` may already be reduced.
    return convert::finish(Format::Png, std::move(raw), std::move(extras), info.width, info.height, options);
}

}  // namespace zorva::codecs::png_codec
