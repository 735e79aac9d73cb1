// The T.81 lossless decoder: rows top to bottom, the seven predictors, restart intervals.
#include <algorithm>

#include "header.h"
#include "output.h"
#include "zorva/ljpeg/ljpeg.h"

namespace zorva::ljpeg {

namespace {

using detail::BitReader;
using detail::Header;
using detail::Huffman;

// The most that br.fill() may show at the end of a row before decode_rows reports the entropy data
// as exhausted.
constexpr std::uint64_t kFillLimit = 512;

// One difference: the category's code, then its bits. `bad` records an invalid code.
// Categories 0 to 15 take one branch-free path; 0 reads no bits.
[[gnu::always_inline]] inline std::int32_t difference(BitReader& br, const Huffman& table, bool& bad) {
    // A code has at most 16 bits and its difference at most 16 more, so this one refill serves the
    // whole symbol.
    br.ensure(32);
    // An entry found by the next 10 bits packs a whole symbol: the difference in the upper 16
    // bits, the bits used in the low byte. With -3 in 5 bits, skip(5) is called and the arithmetic
    // shift returns -3. Zero can mark "no entry" because a real one uses at least one bit.
    if (const std::int32_t w = table.whole[br.peek(10)]; w != 0) [[likely]] {
        br.skip(w & 0xFF);
        return w >> 16;
    }
    int n = table.decode(br);
    if (n >= 16 || n < 0) [[unlikely]] {
        // The 0 returned is only a filler. `bad` stays set, and decode_rows turns it into an error
        // at the end of the row.
        if (n < 0) {
            bad = true;
            return 0;
        }
        // Category 16 has no further bits; its one value is 32768. The sign does not matter, since
        // samples wrap at 65536.
        if (n == 16) return 32768;
        return detail::extend(br.get(16), 16);
    }
    // Two shifts, because n = 0 would otherwise need a shift by 64, which is undefined. For n = 3
    // they add up to 61 and leave the top three bits.
    const auto v = static_cast<std::int32_t>((br.buffer() >> (63 - n)) >> 1);
    br.skip(n);
    const std::int32_t full = (1 << n) - 1;
    // The lower half of the range stands for negative differences. With n = 3, full is 7: v = 5
    // stays 5, v = 2 becomes -5. With n = 0 both are 0 and so is the result.
    return v <= (full >> 1) ? v - full : v;
}

// `ra` is the sample to the left, `rb` the one above, `rc` the one above and to the left, all of
// the same component.
template <int Pred>
inline std::int32_t predict(std::int32_t ra, std::int32_t rb, std::int32_t rc) {
    if constexpr (Pred == 0) return 0;
    if constexpr (Pred == 1) return ra;
    if constexpr (Pred == 2) return rb;
    if constexpr (Pred == 3) return rc;
    if constexpr (Pred == 4) return ra + rb - rc;
    // The shift rounds down, also for negative values, and a division would not: with ra = 10, rb
    // = 4, rc = 7 it gives 10 + (-3 >> 1) = 8, not 9.
    if constexpr (Pred == 5) return ra + ((rb - rc) >> 1);
    if constexpr (Pred == 6) return rb + ((ra - rc) >> 1);
    if constexpr (Pred == 7) return (ra + rb) >> 1;
    return 0;
}

// Chooses the predictor at run time, for the first pixel of a segment only; the rest of the
// segment goes through run(), where it is fixed at compile time.
std::int32_t predict_any(std::uint32_t ss, std::int32_t ra, std::int32_t rb, std::int32_t rc) {
    switch (ss) {
        case 1: return predict<1>(ra, rb, rc);
        case 2: return predict<2>(ra, rb, rc);
        case 3: return predict<3>(ra, rb, rc);
        case 4: return predict<4>(ra, rb, rc);
        case 5: return predict<5>(ra, rb, rc);
        case 6: return predict<6>(ra, rb, rc);
        case 7: return predict<7>(ra, rb, rc);
        default: return 0;
    }
}

struct Scan {
    BitReader br;
    // These point into the Header's tables, so the Header must outlive the Scan.
    std::array<const Huffman*, 4> tables{};
    bool bad = false;
};

// Pixels [x0, x1) of one row, none of them the first of a row or of a restart; with Pred 1
// for the row of the last (re)start.
template <int NC, int Pred>
void run(Scan& s, std::uint16_t* row, const std::uint16_t* above, std::size_t x0, std::size_t x1) {
    // Local copies keep the reader's state in registers.
    BitReader br = s.br;
    bool bad = false;
    std::array<const Huffman*, NC> tables;
    for (int c = 0; c < NC; ++c) tables[c] = s.tables[c];
    for (std::size_t x = x0; x < x1; ++x) {
        std::uint16_t* px = row + x * NC;
        for (int c = 0; c < NC; ++c) {
            // Reads the pixel to the left, which is why x0 must be at least 1.
            const std::int32_t ra = px[c - NC];
            std::int32_t p;
            // Predictor 1 must not touch `above`, which is null in the first row; going through
            // predict<1> would still index it for the arguments.
            if constexpr (Pred == 1) {
                p = ra;
            } else {
                p = predict<Pred>(ra, above[x * NC + c], above[(x - 1) * NC + c]);
            }
            // The cast wraps the sum modulo 65536, so 65535 + 2 is stored as 1.
            px[c] = static_cast<std::uint16_t>(p + difference(br, *tables[c], bad));
        }
    }
    // Hands the position back, so that the next segment goes on where this one stopped.
    s.br = br;
    s.bad |= bad;
}

template <int NC>
using RunFn = void (*)(Scan&, std::uint16_t*, const std::uint16_t*, std::size_t, std::size_t);

template <int NC>
RunFn<NC> run_for(std::uint32_t pred) {
    constexpr RunFn<NC> fns[] = {run<NC, 0>, run<NC, 1>, run<NC, 2>, run<NC, 3>,
                                 run<NC, 4>, run<NC, 5>, run<NC, 6>, run<NC, 7>};
    // `pred` must be 0 to 7. Selection 8 never gets here, as decode() sends it to hasselblad_image
    // first.
    return fns[pred];
}

template <int NC>
std::expected<void, Error> decode_rows(const Header& h, Scan& s, std::uint16_t* out) {
    const std::size_t width = h.width;
    // Half the range of the coded samples: 8192 for 14 bits without a point transform, 512 for 12
    // bits with one of 2. The precision must exceed the point transform, or the shift count is
    // negative.
    const std::int32_t init = 1 << (h.precision - h.point_transform - 1);
    const RunFn<NC> row_run = run_for<NC>(h.selection);
    const RunFn<NC> start_run = run_for<NC>(1);
    const std::uint32_t interval = h.restart_interval;
    std::uint64_t counter = interval;
    // The row of the last start or restart. The rest of that row is predicted from the left only.
    std::size_t start_row = 0;
    bool fresh = true;  // the next pixel is the first after the start or a restart
    for (std::size_t y = 0; y < h.height; ++y) {
        std::uint16_t* row = out + y * width * NC;
        const std::uint16_t* above = y ? row - width * NC : nullptr;
        std::size_t x = 0;
        while (x < width) {
            // Checked before a pixel is decoded, not after one, so no marker is demanded behind
            // the last pixel of the image.
            if (interval && counter == 0) {
                if (!s.br.restart()) return detail::corrupt("missing restart marker");
                counter = interval;
                start_row = y;
                fresh = true;
            }
            // A segment ends with the row or the restart interval, whichever comes first. With
            // width 10 and interval 4, row 0 splits into [0,4), [4,8) and [8,10), and 2 pixels are
            // left for the start of row 1.
            const std::size_t end = interval ? std::min<std::uint64_t>(width, x + counter) : width;
            // The segment's first pixel.
            for (int c = 0; c < NC; ++c) {
                std::int32_t p;
                // The order of the tests matters. In the start row, x is 0 only when `fresh` is
                // set, so x - 1 is valid in the next branch, and `above` is not used until a later
                // row, where it is not null.
                if (fresh) p = init;
                else if (y == start_row) p = row[(x - 1) * NC + c];
                else if (x == 0) p = h.selection == 0 ? 0 : above[c];
                else p = predict_any(h.selection, row[(x - 1) * NC + c], above[x * NC + c], above[(x - 1) * NC + c]);
                row[x * NC + c] = static_cast<std::uint16_t>(p + difference(s.br, *s.tables[c], s.bad));
            }
            fresh = false;
            (y == start_row ? start_run : row_run)(s, row, above, x + 1, end);
            if (interval) counter -= end - x;
            x = end;
        }
        // Tested once per row to keep the pixel loop free of exits. The samples of a failed row
        // are wrong, but decode() then returns no image.
        if (s.bad) return detail::corrupt("invalid Huffman code");
        if (s.br.fill() > kFillLimit) return detail::corrupt("entropy data exhausted");
    }
    return {};
}

std::expected<void, Error> check_tables(const Header& h, Scan& s) {
    for (std::size_t c = 0; c < h.components(); ++c) {
        // A reference, not a copy: the address stored below must be that of the Header's own
        // table.
        const auto& t = h.tables[h.scan_tables[c]];
        if (!t) return detail::corrupt("scan uses an undefined Huffman table");
        s.tables[c] = &*t;
    }
    return {};
}

std::expected<LosslessImage, Error> hasselblad_image(const Header& h, std::span<const std::uint8_t> bytes,
                                                         std::uint64_t max_samples) {
    auto r = detail::decode_hasselblad(h, bytes, max_samples);
    if (!r) return std::unexpected(r.error());
    LosslessImage img;
    img.samples = std::move(*r);
    img.width = h.width;
    img.height = h.height;
    // Set here, not taken from the header, and the same as what frame_info reports for selection
    // 8: one component of 16 bits.
    img.components = 1;
    img.precision = 16;
    img.selection = 8;
    img.point_transform = 0;
    return img;
}

}  // namespace

std::expected<Frame, Error> frame_info(std::span<const std::uint8_t> bytes) {
    const auto h = detail::parse_header(bytes);
    if (!h) return std::unexpected(h.error());
    // The upper four bits are the horizontal factor, the lower four the vertical one, so 0x11
    // means full resolution. A component with 0x21 is refused here and belongs to the subsampled
    // functions.
    for (const std::uint8_t s : h->sampling)
        if (s != 0x11) return std::unexpected(Error::unsupported("lossless JPEG with subsampled components"));
    if (h->selection == 8) {
        if (auto ok = detail::hasselblad_frame(*h); !ok) return std::unexpected(ok.error());
        return Frame{h->width, h->height, 1, 16};
    }
    return Frame{h->width, h->height, static_cast<std::uint32_t>(h->components()), h->precision};
}

std::expected<LosslessImage, Error> decode(std::span<const std::uint8_t> bytes, std::uint64_t max_samples) {
    const auto parsed = detail::parse_header(bytes);
    if (!parsed) return std::unexpected(parsed.error());
    const Header& h = *parsed;
    for (const std::uint8_t s : h.sampling)
        if (s != 0x11) return std::unexpected(Error::unsupported("lossless JPEG with subsampled components"));
    // Leaves before the size checks below, so the sample limit is passed along for
    // decode_hasselblad to receive.
    if (h.selection == 8) return hasselblad_image(h, bytes, max_samples);
    if (h.width == 0 || h.height == 0) return detail::corrupt("zero frame size");
    // Multiplied in 64 bits: 65535 x 65535 x 4 is 17,179,344,900, which does not fit in 32.
    const std::uint64_t total = std::uint64_t{h.width} * h.height * h.components();
    // Has to come before zeroed_samples, which allocates by `total`.
    if (auto ok = detail::check_size(h, bytes.size(), total, max_samples); !ok) return std::unexpected(ok.error());

    Scan s{BitReader(bytes, h.data_start), {}, false};
    if (auto ok = check_tables(h, s); !ok) return std::unexpected(ok.error());
    LosslessImage img;
    img.samples = detail::zeroed_samples(total);
    std::expected<void, Error> rows;
    // The component count becomes a template argument, so the inner loops have a fixed length. The
    // default case handles four, the size of Scan::tables.
    switch (h.components()) {
        case 1: rows = decode_rows<1>(h, s, img.samples.data()); break;
        case 2: rows = decode_rows<2>(h, s, img.samples.data()); break;
        case 3: rows = decode_rows<3>(h, s, img.samples.data()); break;
        default: rows = decode_rows<4>(h, s, img.samples.data()); break;
    }
    if (!rows) return std::unexpected(rows.error());
    // Done only when all rows are decoded, because prediction works on the reduced samples. With a
    // point transform of 2, a decoded 1000 becomes 4000.
    if (h.point_transform)
        for (std::uint16_t& v : img.samples) v = static_cast<std::uint16_t>(v << h.point_transform);
    img.width = h.width;
    img.height = h.height;
    img.components = static_cast<std::uint32_t>(h.components());
    img.precision = h.precision;
    img.selection = h.selection;
    img.point_transform = h.point_transform;
    return img;
}

}  // namespace zorva::ljpeg
