// The parallel baseline JPEG encoder: colour planes by rows, tokens and statistics by
// stripes, tables once, entropy coding by stripes, then the file.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <limits>
#include <string>

#include "encode_detail.h"
#include "jpeg_par_detail.h"
#include "zorva/base/guard.h"
#include "zorva/base/parallel.h"
#include "zorva/codecs/jpeg_par.h"

namespace zorva::codecs::jpeg_par {

namespace {

struct Stripe {
    explicit Stripe(TokenPool& pool) : tokens(pool) {}
    TokenList tokens;
    TableStats stats{};
};

void put16(Bytes& out, std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Y, Cb and Cr are rounded to whole 8-bit samples, as the file's precision says they are: the
// decoder rounds its samples again, so at fine quantisation the coefficients' rounding mostly
// undoes itself instead of adding to a fraction the decoder cannot keep. The rounding is to
// nearest (halves to even, by adding and taking away 1.5 × 2^23, which vectorises); a chroma
// of +127.5 stays at 127 so that every sample fits eight bits.
inline float luma_sample(float v) {
    return (v + 12582912.0f) - 12582912.0f;
}
inline float chroma_sample(float v) {
    return std::min((v + 12582912.0f) - 12582912.0f, 127.0f);
}

// Row y of the colour planes from the pixel bytes: Y alone, or Y, Cb and Cr. The channel
// count and the chroma choice are fixed per loop so that the compiler can vectorise it.
template <std::size_t C, bool CHROMA>
void convert_rgb(const std::uint8_t* px, std::size_t width, float* y, float* cb, float* cr) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* p = px + x * C;
        const float r = p[0], g = p[1], b = p[2];
        y[x] = luma_sample(((r * 0.299f + g * 0.587f) + b * 0.114f) + (-128.0f));
        if constexpr (CHROMA) {
            cb[x] = chroma_sample((r * (-0.168736f) + g * (-0.331264f)) + b * 0.5f);
            cr[x] = chroma_sample((r * 0.5f + g * (-0.418688f)) + b * (-0.081312f));
        }
    }
}

void convert_row(const std::uint8_t* px, std::size_t width, std::size_t channels, float* y, float* cb, float* cr) {
    if (channels == 3) {
        cb != nullptr ? convert_rgb<3, true>(px, width, y, cb, cr) : convert_rgb<3, false>(px, width, y, cb, cr);
    } else {
        cb != nullptr ? convert_rgb<4, true>(px, width, y, cb, cr) : convert_rgb<4, false>(px, width, y, cb, cr);
    }
}

// Chroma row j of a picture halved both ways: each sample from the mean of up to four pixels.
void subsample_row(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height, std::size_t channels,
                   std::size_t j, std::size_t chroma_width, float* cb, float* cr) {
    const std::uint8_t* row0 = pixels.data() + 2 * j * width * channels;
    const std::uint8_t* row1 = pixels.data() + std::min(height - 1, 2 * j + 1) * width * channels;
    for (std::size_t i = 0; i < chroma_width; ++i) {
        const std::size_t x0 = 2 * i * channels, x1 = std::min(width - 1, 2 * i + 1) * channels;
        float m[3];
        for (int c = 0; c < 3; ++c) {
            m[c] = (((static_cast<float>(row0[x0 + c]) + static_cast<float>(row0[x1 + c])) +
                     static_cast<float>(row1[x0 + c])) +
                    static_cast<float>(row1[x1 + c])) *
                   0.25f;
        }
        cb[i] = chroma_sample((m[0] * (-0.168736f) + m[1] * (-0.331264f)) + m[2] * 0.5f);
        cr[i] = chroma_sample((m[0] * 0.5f + m[1] * (-0.418688f)) + m[2] * (-0.081312f));
    }
}

// The bits of one stripe, most significant first, into exactly the room they need; the zero
// bytes that must follow 0xFF are added when the file is assembled.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out_(out) {}
    void put(std::uint32_t value, std::uint32_t count) {
        acc_ = (acc_ << count) | value;
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            const auto byte = static_cast<std::uint8_t>(acc_ >> pending_);
            *out_++ = byte;
            ff_ += byte == 0xFF;
        }
    }
    // Fills the last byte with 1-bits.
    void finish() {
        if (pending_ > 0) put((1u << (8 - pending_)) - 1, 8 - pending_);
    }
    std::uint8_t* end() const { return out_; }
    std::size_t ff() const { return ff_; }

private:
    std::uint8_t* out_;
    std::uint64_t acc_ = 0;
    std::uint32_t pending_ = 0;
    std::size_t ff_ = 0;
};

// Appends `bytes` with a zero byte after every 0xFF.
void append_stuffed(Bytes& out, const std::uint8_t* p, std::size_t n) {
    const std::uint8_t* end = p + n;
    while (p < end) {
        const auto* ff = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, static_cast<std::size_t>(end - p)));
        if (ff == nullptr) {
            out.insert(out.end(), p, end);
            return;
        }
        out.insert(out.end(), p, ff + 1);
        out.push_back(0x00);
        p = ff + 1;
    }
}

Error broken_promise() {
    return Error::encode("the JPEG encoder was handed a picture or segment it cannot take", base::ErrorKind::Internal);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The picture being encoded, and how its chroma is sampled.
struct Source {
    std::span<const std::uint8_t> pixels;
    std::size_t width, height;
    std::uint8_t channels;
    bool grey;
    std::size_t f;  // 2 where chroma is halved both ways
};

// The colour planes of luma rows [y0, y1) and the chroma rows under them, for one stripe:
// made where its blocks are taken, so they are read while in cache. A grey picture's blocks
// are taken from its bytes, which hold the plane already but for the level shift.
std::vector<Plane> colour_band(const Source& src, std::size_t y0, std::size_t y1) {
    const auto [pixels, width, height, channels, grey, f] = src;
    std::vector<Plane> planes;
    if (grey) return planes;
    const std::size_t cw = f == 2 ? (width + 1) / 2 : width;
    const std::size_t c0 = y0 / f, c1 = f == 2 ? (y1 + 1) / 2 : y1;
    planes.push_back(Plane::sized(width, y1 - y0));
    planes.push_back(Plane::sized(cw, c1 - c0));
    planes.push_back(Plane::sized(cw, c1 - c0));
    const bool full_chroma = f == 1;
    for (std::size_t y = y0; y < y1; ++y) {
        const std::size_t at = (y - y0) * width;
        convert_row(pixels.data() + y * width * channels, width, channels, &planes[0].data[at],
                    full_chroma ? &planes[1].data[at] : nullptr, full_chroma ? &planes[2].data[at] : nullptr);
    }
    if (f == 2)
        for (std::size_t j = c0; j < c1; ++j)
            subsample_row(pixels, width, height, channels, j, cw, &planes[1].data[(j - c0) * cw],
                          &planes[2].data[(j - c0) * cw]);
    return planes;
}

// The tokens and statistics of stripe `s`'s MCU rows.
void tokenize_stripe(const Source& src, const Geometry& g, const Divisors& luma_div, const Divisors& chroma_div,
                     std::size_t s, Stripe& st) {
    const auto [pixels, width, height, channels, grey, f] = src;
    const std::size_t luma_cols = (width + 7) / 8, luma_rows = (height + 7) / 8;
    const std::size_t first = s * g.rows_per_stripe, last = std::min(first + g.rows_per_stripe, g.mcu_rows);
    // Block rows of the band from the stripe's first.
    const std::size_t luma_by0 = first * f;
    const std::vector<Plane> planes = colour_band(src, 8 * luma_by0, std::min(8 * f * last, height));
    std::int32_t pred[3] = {0, 0, 0};
    // A flat block (much of a gain map, a smooth sky's chroma) needs no transform.
    const auto code = [&](const Block& block, const Divisors& div, std::int32_t& predictor, bool chroma) {
        if (is_flat(block)) {
            tokenize_dc_only(flat_dc(block[0], div), predictor, chroma, st.tokens, st.stats);
        } else {
            tokenize_block(fdct_quant(block, div), predictor, chroma, st.tokens, st.stats);
        }
    };
    for (std::size_t i = first; i < last; ++i) {
        for (std::size_t j = 0; j < g.mcu_cols; ++j) {
            for (std::size_t k = 0; k < f; ++k) {
                for (std::size_t l = 0; l < f; ++l) {
                    const std::size_t bx = j * f + l, by = i * f + k;
                    if (grey && detail::grey_flat(pixels.data(), width, height, bx, by)) {
                        const float sample = static_cast<float>(pixels[8 * (by * width + bx)]) - 128.0f;
                        tokenize_dc_only(flat_dc(sample, luma_div), pred[0], false, st.tokens, st.stats);
                    } else if (bx < luma_cols && by < luma_rows) {
                        code(grey ? detail::grey_block(pixels.data(), width, height, bx, by) : planes[0].block(bx, by - luma_by0),
                             luma_div, pred[0], false);
                    } else {
                        // A luma block wholly past the picture, there only to fill the MCU, is
                        // never seen: it is written as libjpeg writes it, flat at the DC of the
                        // block before, which costs two codes.
                        tokenize_dc_only(static_cast<std::int16_t>(pred[0]), pred[0], false, st.tokens, st.stats);
                    }
                }
            }
            if (!grey) {
                code(planes[1].block(j, i - first), chroma_div, pred[1], true);
                code(planes[2].block(j, i - first), chroma_div, pred[2], true);
            }
        }
    }
}

using Lookup = std::array<std::uint32_t, 1024>;  // by table and symbol: code, length << 16

// The optimal tables of the stripes' statistics merged, into `specs`; their codes by symbol.
Lookup optimal_tables(const std::vector<Stripe>& stripes, std::array<HuffSpec, 4>& specs) {
    TableStats merged{};
    for (const Stripe& st : stripes) {
        for (std::size_t t = 0; t < 4; ++t) {
            for (std::size_t s = 0; s < 256; ++s) merged[t][s] = saturating_add(merged[t][s], st.stats[t][s]);
        }
    }
    Lookup lookup{};
    for (std::size_t t = 0; t < 4; ++t) {
        specs[t] = optimal_table(merged[t]);
        const Huff h = Huff::build(specs[t]);
        for (std::size_t s = 0; s < 256; ++s) {
            lookup[t * 256 + s] = (std::uint32_t{h.code[s]} & ((1u << h.length[s]) - 1)) | (std::uint32_t{h.length[s]} << 16);
        }
    }
    return lookup;
}

// Each stripe's exact length from its counts: a code and its extra bits per symbol (the
// size category, the low four bits of an AC symbol). Returns the length of them all.
std::size_t place_stripes(const std::vector<Stripe>& stripes, const Lookup& lookup, std::vector<detail::Scan::Stripe>& places) {
    std::size_t coded_total = 0;
    places.resize(stripes.size());
    for (std::size_t i = 0; i < stripes.size(); ++i) {
        const Stripe& st = stripes[i];
        detail::Scan::Stripe& place = places[i];
        std::uint64_t bits = 0;
        for (std::size_t t = 0; t < 4; ++t) {
            for (std::size_t s = 0; s < 256; ++s) {
                const std::uint64_t extra = t % 2 == 0 ? s : (s & 0xF);
                bits += st.stats[t][s] * ((lookup[t * 256 + s] >> 16) + extra);
            }
        }
        place.offset = coded_total;
        place.bytes = (bits + 7) / 8;
        coded_total += place.bytes;
    }
    return coded_total;
}

// Entropy coding by stripes, each into its place.
void code_stripes(const std::vector<Stripe>& stripes, const Lookup& lookup, detail::Scan& out) {
    auto& coded = out.coded;
    base::par_for(stripes.size(), [&](std::size_t s) {
        const Stripe& st = stripes[s];
        detail::Scan::Stripe& place = out.stripes[s];
        BitWriter bits(coded.data() + place.offset);
        for (const auto run : st.tokens.runs()) {
            for (const Token t : run) {
                const std::uint32_t code = lookup[t & 0x3FF];
                const std::uint32_t n = (t >> 10) & 0xF;
                bits.put(((code & 0xFFFF) << n) | ((t >> 14) & 0xFFFF), (code >> 16) + n);
            }
        }
        bits.finish();
        if (bits.end() != coded.data() + place.offset + place.bytes) throw std::logic_error("stripe length miscounted");
        place.ff = bits.ff();
    });
}

detail::Scan scan_unguarded(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height,
                            std::uint8_t channels, std::uint8_t quality, std::uint8_t subsample) {
    const bool grey = channels == 1;
    const std::size_t f = subsample != 0 && !grey ? 2 : 1;
    const Source src{pixels, width, height, channels, grey, f};

    const auto tables = quant_tables(quality);
    const Divisors luma_div = divisors(tables[0]), chroma_div = divisors(tables[1]);
    const Geometry g = geometry(width, height, f == 2);

    // Tokens and statistics by stripes.
    const std::size_t blocks_per_mcu = f * f + (grey ? 0 : 2);
    std::vector<std::size_t> blocks(g.stripes);
    for (std::size_t s = 0; s < g.stripes; ++s) {
        blocks[s] = (std::min((s + 1) * g.rows_per_stripe, g.mcu_rows) - s * g.rows_per_stripe) * g.mcu_cols * blocks_per_mcu;
    }
    TokenPool pool(blocks);
    std::vector<Stripe> stripes;
    stripes.reserve(g.stripes);
    for (std::size_t s = 0; s < g.stripes; ++s) stripes.emplace_back(pool);
    base::par_for(g.stripes, [&](std::size_t s) { tokenize_stripe(src, g, luma_div, chroma_div, s, stripes[s]); });

    detail::Scan out;
    out.width = width;
    out.height = height;
    out.grey = grey;
    out.sampling = f;
    out.tables = tables;
    out.restart_interval = g.stripes > 1 ? g.restart_interval : 0;
    const Lookup lookup = optimal_tables(stripes, out.specs);
    out.coded.resize(place_stripes(stripes, lookup, out.stripes));
    code_stripes(stripes, lookup, out);
    return out;
}

Bytes file_unguarded(const detail::Scan& scan, std::span<const AppSegment> segments, std::size_t room_after) {
    const bool grey = scan.grey;
    const std::size_t f = scan.sampling;
    const auto& tables = scan.tables;
    const auto& specs = scan.specs;
    const auto& stripes = scan.stripes;
    std::size_t total = 4096 + room_after;
    for (const auto& st : stripes) total += st.bytes + st.ff + 2;
    for (const auto& [marker, payload] : segments) total += payload.size() + 4;
    Bytes out;
    out.reserve(total);
    out.insert(out.end(), {0xFF, 0xD8});
    if (std::none_of(segments.begin(), segments.end(), [](const AppSegment& a) { return a.first == 0xE0; })) {
        out.insert(out.end(), {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x02, 0x00, 0x00, 0x01, 0x00, 0x01,
                               0x00, 0x00});
    }
    for (const auto& [marker, payload] : segments) {
        out.insert(out.end(), {0xFF, marker});
        put16(out, payload.size() + 2);
        out.insert(out.end(), payload.begin(), payload.end());
    }
    for (std::uint8_t t = 0; t < (grey ? 1 : 2); ++t) {
        out.insert(out.end(), {0xFF, 0xDB, 0x00, 0x43, t});
        for (const std::uint8_t n : detail::ZIGZAG) out.push_back(static_cast<std::uint8_t>(tables[t][n]));
    }
    out.insert(out.end(), {0xFF, 0xC0});
    put16(out, grey ? 11 : 17);
    out.push_back(8);
    put16(out, scan.height);
    put16(out, scan.width);
    if (grey) {
        out.insert(out.end(), {0x01, 0x01, 0x11, 0x00});
    } else {
        out.insert(out.end(), {0x03, 0x01, static_cast<std::uint8_t>(f * 16 + f), 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});
    }
    dht(out, 0x00, specs[0]);
    dht(out, 0x10, specs[1]);
    if (!grey) {
        dht(out, 0x01, specs[2]);
        dht(out, 0x11, specs[3]);
    }
    if (stripes.size() > 1) {
        out.insert(out.end(), {0xFF, 0xDD, 0x00, 0x04});
        put16(out, scan.restart_interval);
    }
    if (grey) {
        out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    } else {
        out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});
    }
    for (std::size_t s = 0; s < stripes.size(); ++s) {
        if (s > 0) out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(0xD0 + (s - 1) % 8)});
        append_stuffed(out, scan.coded.data() + stripes[s].offset, stripes[s].bytes);
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

}  // namespace

Geometry geometry(std::size_t width, std::size_t height, bool subsampled) {
    const std::size_t mcu = subsampled ? 16 : 8;
    Geometry g;
    g.mcu_cols = (width + mcu - 1) / mcu;
    g.mcu_rows = (height + mcu - 1) / mcu;
    g.rows_per_stripe = g.mcu_rows < 64 ? 1
                                        : std::min(g.mcu_rows / 64, std::max<std::size_t>(65535 / std::max<std::size_t>(g.mcu_cols, 1), 1));
    g.stripes = (g.mcu_rows + g.rows_per_stripe - 1) / g.rows_per_stripe;
    g.restart_interval = g.rows_per_stripe * g.mcu_cols;
    return g;
}

namespace detail {

std::expected<Scan, Error> scan(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height,
                                std::uint8_t channels, std::uint8_t quality, std::uint8_t subsample) {
    // The callers promise all of this; a broken promise is refused rather than read past.
    const bool sound = width >= 1 && height >= 1 && width <= 65535 && height <= 65535 &&
                       (channels == 1 || channels == 3 || channels == 4) && pixels.size() / channels / width >= height;
    if (!sound) return std::unexpected(broken_promise());
    return base::guarded([&]() -> std::expected<Scan, Error> { return scan_unguarded(pixels, width, height, channels, quality, subsample); },
                         [&](base::ErrorKind kind, std::string_view what) {
                             return encode::detail::encode_failure("JPEG", width, height, kind, what);
                         });
}

std::expected<Bytes, Error> file(const Scan& scan, std::span<const AppSegment> segments, std::size_t room_after) {
    if (!std::all_of(segments.begin(), segments.end(), [](const AppSegment& a) { return a.second.size() <= 65533; })) {
        return std::unexpected(broken_promise());
    }
    return base::guarded([&]() -> std::expected<Bytes, Error> { return file_unguarded(scan, segments, room_after); },
                         [&](base::ErrorKind kind, std::string_view what) {
                             return encode::detail::encode_failure("JPEG", scan.width, scan.height, kind, what);
                         });
}

}  // namespace detail

std::expected<Bytes, Error> encode(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height,
                                   std::uint8_t channels, std::uint8_t quality, std::uint8_t subsample,
                                   std::span<const AppSegment> segments) {
    if (!std::all_of(segments.begin(), segments.end(), [](const AppSegment& a) { return a.second.size() <= 65533; })) {
        return std::unexpected(broken_promise());
    }
    auto coded = detail::scan(pixels, width, height, channels, quality, subsample);
    if (!coded) return std::unexpected(coded.error());
    return detail::file(*coded, segments);
}

}  // namespace zorva::codecs::jpeg_par
