// Restart intervals, where present, are pieces of their own, and so is all the data when one
// worker is at hand: their first blocks are known, so they are decoded straight into the
// component planes. Otherwise the entropy-coded data is cut into pieces of equal length, one per
// worker. Each worker decodes its piece from its first bit as though a block started there;
// Huffman codes fall into step within a few blocks, so once the exact decode, coming from the
// piece before, reaches a block start the worker also found (same bit, same block of the MCU),
// the rest of the worker's blocks are the true ones. Only the blocks' DC differences and, for
// components that libjpeg scales up through a 2 x 2 IDCT, the few coefficients it reads are
// kept; the DC values are summed in order afterwards.

#include "jpeg_eighth.h"
#include "jpeg_eighth_block.h"
#include "jpeg_eighth_stream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

#include "zorva/base/parallel.h"

namespace zorva::codecs::jpeg {

namespace {

using namespace eighth;

// Data below this goes to one piece: the workers' start costs more than they save.
constexpr std::size_t BYTES_PER_PIECE = 96 * 1024;
constexpr std::size_t MOST_PIECES = 64;

// What is kept of one block: where it starts, which block of its MCU it is, its DC difference
// and, for a 2 x 2 component, the index of its coefficients.
struct Block {
    std::uint32_t bit;
    std::int16_t dc;
    std::uint8_t q;
    std::uint32_t taps;
};

struct Layout {
    std::vector<std::uint8_t> comp_of;  // per block of an MCU
    std::uint32_t mcus_x = 0, mcus_y = 0;
    std::uint64_t blocks = 0;
};

constexpr std::size_t MOST_PER_MCU = 10;  // blocks in an MCU, as baseline JPEG allows

// Each block of an MCU by its place there: its tables, and whether its taps are read.
struct Decoder {
    std::array<const Huffman*, MOST_PER_MCU> dc{}, ac{};
    std::array<bool, MOST_PER_MCU> kept{};
    std::size_t per_mcu = 0;

    [[gnu::always_inline]] bool read(Bits& in, std::size_t q, std::int16_t& diff, Taps& taps) const {
        return read_block(in, *dc[q], *ac[q], kept[q], diff, taps);
    }
};

// Component planes of reduced samples, and where each block of an MCU puts its samples.
struct Planes {
    struct Plane {
        std::size_t width = 0, height = 0;
        std::vector<std::uint8_t> samples;
    };
    std::vector<Plane> planes;
    std::vector<IdctQuant> idct;  // per component
    struct Place {
        std::uint8_t* samples = nullptr;
        std::size_t width = 0;        // of its plane
        std::size_t per_x = 1, per_y = 1;  // blocks of its component across and down an MCU
        std::size_t across = 0, down = 0;  // its offset among them
        const std::array<std::uint16_t, 64>* quant = nullptr;
        const IdctQuant* idct = nullptr;  // kept ones
        bool kept = false;
        std::uint8_t comp = 0;
    };
    std::array<Place, MOST_PER_MCU> places{};

    // The samples of the block at MCU place `q` of MCU (mx, my), of DC value `dc`.
    [[gnu::always_inline]] void put(std::size_t q, std::size_t mx, std::size_t my, std::int16_t dc, const Taps& taps) const {
        const Place& p = places[q];
        const std::size_t bx = mx * p.per_x + p.across, by = my * p.per_y + p.down;
        if (!p.kept) {
            p.samples[by * p.width + bx] = idct_1x1(dc, (*p.quant)[0]);
            return;
        }
        std::uint8_t out[4];
        if (only_dc(taps)) out[0] = out[1] = out[2] = out[3] = idct_1x1(dc, (*p.quant)[0]);
        else idct_2x2(taps, dc, *p.idct, out);
        std::uint8_t* row = p.samples + 2 * by * p.width + 2 * bx;
        row[0] = out[0], row[1] = out[1];
        row[p.width] = out[2], row[p.width + 1] = out[3];
    }
};

// libjpeg keeps each component's DC sum whole and refuses one beyond its integer's range.
bool dc_in_range(std::int64_t sum) {
    return sum <= std::numeric_limits<std::int32_t>::max() && sum >= std::numeric_limits<std::int32_t>::min();
}

// A piece whose first block is known, from the start of its restart interval (or of the data),
// decoded straight into the planes: true when it holds exactly `want` blocks, the last ending in
// the byte before `stop`, as libjpeg expects.
bool run_exact(const Decoder& d, const Planes& planes, const Unstuffed& u, std::uint64_t start, std::uint64_t stop,
               std::uint64_t first_block, std::uint64_t want, std::uint32_t mcus_x) {
    Bits in(u.bytes.data(), (u.bytes.size() - 8) * 8);
    in.seek(start);
    std::array<std::int64_t, 3> pred{};
    std::size_t q = static_cast<std::size_t>(first_block % d.per_mcu);
    const std::uint64_t mcu = first_block / d.per_mcu;
    std::size_t mx = static_cast<std::size_t>(mcu % mcus_x), my = static_cast<std::size_t>(mcu / mcus_x);
    Taps taps{};
    for (std::uint64_t n = 0; n < want; ++n) {
        if (in.pos() >= stop) return false;
        std::int16_t diff = 0;
        if (!d.read(in, q, diff, taps) || in.overrun()) return false;
        std::int64_t& sum = pred[planes.places[q].comp];
        sum += diff;
        if (!dc_in_range(sum)) return false;
        planes.put(q, mx, my, static_cast<std::int16_t>(sum), taps);
        if (++q == d.per_mcu) {
            q = 0;
            if (++mx == mcus_x) mx = 0, ++my;
        }
    }
    return (in.pos() + 7) / 8 * 8 == stop;
}

// One piece's blocks, decoded from `start` as though a block of MCU position `q` began there.
struct Piece {
    std::vector<Block> blocks;
    std::vector<Taps> taps;
    std::uint64_t end_bit = 0;  // where the block after the last one starts
    std::uint8_t end_q = 0;
    bool failed = false;
};

// The block at the reader's position into `into`; false, the reader left where it was, on a
// code no table has or on reading past the data.
bool take_block(const Decoder& d, Bits& in, std::uint8_t q, Piece& into) {
    Block b{};
    b.bit = static_cast<std::uint32_t>(in.pos());
    b.q = q;
    Taps taps;
    if (!d.read(in, q, b.dc, taps) || in.overrun()) {
        in.seek(b.bit);
        return false;
    }
    if (d.kept[q]) {
        b.taps = static_cast<std::uint32_t>(into.taps.size());
        into.taps.push_back(taps);
    }
    into.blocks.push_back(b);
    return true;
}

Piece run_piece(const Decoder& d, const Layout& l, const Unstuffed& u, std::uint64_t start, std::uint64_t stop,
                std::uint8_t q, std::uint64_t most) {
    Piece p;
    Bits in(u.bytes.data(), (u.bytes.size() - 8) * 8);
    in.seek(start);
    // Room for a share of the blocks a little above the piece's share of the data.
    const std::uint64_t share = (stop - start) * l.blocks / std::max<std::uint64_t>(in.end(), 1);
    p.blocks.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(most, share + share / 4 + 64)));
    // And for the coefficients of the blocks kept at two samples, their share of those blocks.
    const auto kept = static_cast<std::uint64_t>(std::count(d.kept.begin(), d.kept.begin() + static_cast<std::ptrdiff_t>(d.per_mcu), true));
    p.taps.reserve(static_cast<std::size_t>(p.blocks.capacity() * kept / d.per_mcu));
    while (in.pos() < stop && p.blocks.size() < most) {
        if (!take_block(d, in, q, p)) {
            p.failed = true;
            break;
        }
        q = static_cast<std::uint8_t>(q + 1u == d.per_mcu ? 0 : q + 1);
    }
    p.end_bit = in.pos();
    p.end_q = q;
    return p;
}

// The blocks in stream order: spans of the pieces' own blocks and of the ones decoded again
// where a piece had not yet fallen into step.
struct Span {
    Piece* piece;
    std::size_t from, to;
};

// Joins the pieces in stream order, keeping the exact decode's position between them.
struct Joiner {
    const Decoder& d;
    const Layout& layout;
    Bits in;
    std::uint64_t data_bits;
    std::vector<Span> order{};
    std::vector<Piece> redone{};
    std::uint64_t count = 0;
    std::uint64_t pos = 0;
    std::uint8_t q = 0;

    Joiner(const Decoder& dec, const Layout& l, const Unstuffed& u, std::size_t n)
        : d(dec), layout(l), in(u.bytes.data(), (u.bytes.size() - 8) * 8), data_bits((u.bytes.size() - 8) * 8) {
        redone.reserve(n + 1);  // the spans point into it
    }

    // The block at the true position, into `into`; false on damage.
    bool exact(Piece& into) {
        in.seek(pos);
        if (!take_block(d, in, q, into)) return false;
        pos = in.pos();
        q = static_cast<std::uint8_t>(q + 1u == d.per_mcu ? 0 : q + 1);
        return true;
    }

    // The first piece starts at the true position: all of it is taken.
    bool first(Piece& p) {
        if (p.failed && p.blocks.size() < layout.blocks) return false;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(p.blocks.size(), layout.blocks));
        order.push_back({&p, 0, take});
        count += take;
        pos = p.end_bit;
        q = p.end_q;
        return true;
    }

    // Decode on from the true position until it meets a block start of `p`, then take the rest
    // of `p`'s blocks.
    bool join(Piece& p) {
        Piece& again = redone.emplace_back();
        auto it = p.blocks.begin();
        bool met = false;
        while (count + again.blocks.size() < layout.blocks) {
            it = std::lower_bound(it, p.blocks.end(), pos, [](const Block& b, std::uint64_t at) { return b.bit < at; });
            if (it != p.blocks.end() && it->bit == pos && it->q == q) {
                met = true;
                break;
            }
            if (pos >= p.end_bit) break;
            if (!exact(again)) return false;
        }
        again.end_bit = pos;
        order.push_back({&again, 0, again.blocks.size()});
        count += again.blocks.size();
        if (!met) return true;
        const std::size_t from = static_cast<std::size_t>(it - p.blocks.begin());
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(p.blocks.size() - from, layout.blocks - count));
        if (p.failed && count + take < layout.blocks) return false;
        order.push_back({&p, from, from + take});
        count += take;
        pos = p.end_bit;
        q = p.end_q;
        return true;
    }

    // The last piece may stop short of the last block when its data ran into the next piece's
    // start; finish on one thread.
    bool finish() {
        if (count < layout.blocks) {
            Piece& tail = redone.emplace_back();
            while (count + tail.blocks.size() < layout.blocks)
                if (!exact(tail)) return false;
            tail.end_bit = pos;
            order.push_back({&tail, 0, tail.blocks.size()});
            count += tail.blocks.size();
        }
        // The last block ends in the data's last byte: more data before the end marker is damage
        // that libjpeg reports.
        if (!order.empty()) {
            const Span& last = order.back();
            const std::uint64_t end = last.to < last.piece->blocks.size() ? last.piece->blocks[last.to].bit : last.piece->end_bit;
            if ((end + 7) / 8 * 8 != data_bits) return false;
        }
        return count == layout.blocks;
    }
};

// The DC values are running sums in stream order, per component. Runs of blocks are summed
// apart, then each run starts from the sums before it.
struct Run {
    const Span* span;
    std::size_t from, to;
    std::uint64_t first;                 // stream index of the block at `from`
    std::array<std::int64_t, 3> delta{};  // the run's own sum
    std::array<std::int64_t, 3> pred{};   // the sums before the run
};

// The spans cut into runs, each run's own DC sums, and the sums before each run.
std::vector<Run> summed_runs(const std::vector<Span>& order, const Layout& layout) {
    constexpr std::size_t RUN = 8192;
    const std::size_t per_mcu = layout.comp_of.size();
    std::vector<Run> runs;
    std::uint64_t g = 0;
    for (const Span& s : order)
        for (std::size_t i = s.from; i < s.to; i += RUN) {
            const std::size_t to = std::min(s.to, i + RUN);
            runs.push_back({&s, i, to, g});
            g += to - i;
        }
    (void)base::par_for(runs.size(), [&](std::size_t k) {
        Run& run = runs[k];
        std::size_t at = static_cast<std::size_t>(run.first % per_mcu);
        for (std::size_t i = run.from; i < run.to; ++i) {
            run.delta[layout.comp_of[at]] += run.span->piece->blocks[i].dc;
            if (++at == per_mcu) at = 0;
        }
    });
    for (std::size_t k = 1; k < runs.size(); ++k)
        for (std::size_t c = 0; c < 3; ++c) runs[k].pred[c] = runs[k - 1].delta[c] + runs[k - 1].pred[c];
    return runs;
}

// Each run's blocks put in the planes from its DC sums; false when a sum leaves libjpeg's range.
bool put_runs(const Decoder& d, const Layout& layout, const Planes& planes, const std::vector<Run>& runs) {
    const std::size_t per_mcu = d.per_mcu;
    std::atomic<bool> beyond{false};
    (void)base::par_for(runs.size(), [&](std::size_t k) {
        const Run& run = runs[k];
        std::array<std::int64_t, 3> pred = run.pred;
        std::size_t at = static_cast<std::size_t>(run.first % per_mcu);
        const std::uint64_t mcu = run.first / per_mcu;
        std::size_t mx = static_cast<std::size_t>(mcu % layout.mcus_x), my = static_cast<std::size_t>(mcu / layout.mcus_x);
        const Piece& piece = *run.span->piece;
        for (std::size_t i = run.from; i < run.to; ++i) {
            const Block& b = piece.blocks[i];
            std::int64_t& sum = pred[layout.comp_of[at]];
            sum += b.dc;
            if (!dc_in_range(sum)) {
                beyond = true;
                return;
            }
            static const Taps none{};
            planes.put(at, mx, my, static_cast<std::int16_t>(sum), d.kept[at] ? piece.taps[b.taps] : none);
            if (++at == per_mcu) {
                at = 0;
                if (++mx == layout.mcus_x) mx = 0, ++my;
            }
        }
    });
    return !beyond;
}

// The pieces cut at equal lengths, decoded at once and joined: each is taken from the first
// block where the exact decode, coming from the piece before, meets one of its own; their DC
// values are then summed in stream order and their samples put in the planes.
bool run_pieces(const Decoder& d, const Layout& layout, const Planes& planes, const Unstuffed& u, std::size_t n) {
    const std::uint64_t data_bits = (u.bytes.size() - 8) * 8;
    std::vector<Piece> done(n);
    (void)base::par_for(n, [&](std::size_t k) {
        done[k] = run_piece(d, layout, u, data_bits * k / n, k + 1 < n ? data_bits * (k + 1) / n : data_bits, 0, layout.blocks);
    });
    Joiner join(d, layout, u, n);
    for (std::size_t k = 0; k < done.size() && join.count < layout.blocks; ++k)
        if (!(k == 0 ? join.first(done[k]) : join.join(done[k]))) return false;
    if (!join.finish()) return false;
    return put_runs(d, layout, planes, summed_runs(join.order, layout));
}

std::uint8_t clamp255(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// The components are YCbCr exactly when libjpeg would take them so.
bool read_as_ycbcr(const Header& h) {
    if (!h.jfif && h.adobe && h.adobe_transform != 1) return false;
    if (!h.jfif && !h.adobe && h.comps[0].id == 'R' && h.comps[1].id == 'G' && h.comps[2].id == 'B') return false;
    return true;
}

struct Sampling {
    std::uint8_t max_h = 1, max_v = 1;
    bool colour = false;
};

// Each component's samples per block side at scale 1/8 into its `scaled`; false where a table
// is missing or the sampling is one libjpeg reduces other than through a 1 x 1 or 2 x 2 IDCT.
bool scale_components(Header& h, const Sampling& s) {
    for (Component& c : h.comps) {
        if (!h.quant_present[c.tq] || !h.dc[c.td].present || !h.ac[c.ta].present) return false;
        // libjpeg refuses a DC table of the scan with a symbol above 15, used or not.
        const auto& dc_values = h.dc[c.td].values;
        if (std::any_of(dc_values.begin(), dc_values.end(), [](std::uint8_t v) { return v > 15; })) return false;
        int k = 1;
        while (k < 8 && s.max_h % (c.h * k * 2) == 0 && s.max_v % (c.v * k * 2) == 0) k *= 2;
        if (k > 2) return false;
        c.scaled = k;
        if (s.max_h % (c.h * k) != 0 || s.max_v % (c.v * k) != 0) return false;
    }
    return true;
}

std::optional<Layout> make_layout(const Header& h, const Sampling& s) {
    Layout layout;
    if (s.colour) {
        layout.mcus_x = (h.width + 8u * s.max_h - 1) / (8u * s.max_h);
        layout.mcus_y = (h.height + 8u * s.max_v - 1) / (8u * s.max_v);
        for (std::size_t c = 0; c < 3; ++c)
            for (int k = 0; k < h.comps[c].h * h.comps[c].v; ++k) layout.comp_of.push_back(static_cast<std::uint8_t>(c));
        if (layout.comp_of.size() > MOST_PER_MCU) return std::nullopt;
    } else {
        // A one-component scan has no MCU padding: the component's own blocks.
        const Component& c = h.comps[0];
        layout.mcus_x = (h.width * c.h + 8u * s.max_h - 1) / (8u * s.max_h);
        layout.mcus_y = (h.height * c.v + 8u * s.max_v - 1) / (8u * s.max_v);
        layout.comp_of = {0};
    }
    layout.blocks = std::uint64_t{layout.mcus_x} * layout.mcus_y * layout.comp_of.size();
    return layout;
}

Decoder make_decoder(const Header& h, const Layout& layout) {
    Decoder dec;
    dec.per_mcu = layout.comp_of.size();
    for (std::size_t q = 0; q < dec.per_mcu; ++q) {
        const Component& c = h.comps[layout.comp_of[q]];
        dec.dc[q] = &h.dc[c.td];
        dec.ac[q] = &h.ac[c.ta];
        dec.kept[q] = c.scaled == 2;
    }
    return dec;
}

// The component planes, and where each block of an MCU puts its samples in them. The places
// point into `planes` and `h`, so both are filled where they live.
void make_planes(Planes& planes, const Header& h, const Layout& layout, bool colour) {
    planes.planes.resize(h.comps.size());
    for (const Component& comp : h.comps) planes.idct.push_back(idct_quant(h.quant[comp.tq]));
    for (std::size_t c = 0; c < h.comps.size(); ++c) {
        const Component& comp = h.comps[c];
        const std::size_t bw = colour ? std::size_t{layout.mcus_x} * comp.h : layout.mcus_x;
        const std::size_t bh = colour ? std::size_t{layout.mcus_y} * comp.v : layout.mcus_y;
        auto& plane = planes.planes[c];
        plane.width = bw * static_cast<std::size_t>(comp.scaled);
        plane.height = bh * static_cast<std::size_t>(comp.scaled);
        plane.samples.assign(plane.width * plane.height, 0);
    }
    for (std::size_t q = 0, first = 0; q < layout.comp_of.size(); ++q) {
        if (q > 0 && layout.comp_of[q] != layout.comp_of[q - 1]) first = q;
        const std::uint8_t c = layout.comp_of[q];
        const Component& comp = h.comps[c];
        Planes::Place& place = planes.places[q];
        place.samples = planes.planes[c].samples.data();
        place.width = planes.planes[c].width;
        place.per_x = colour ? comp.h : 1;
        place.per_y = colour ? comp.v : 1;
        place.across = colour ? (q - first) % comp.h : 0;
        place.down = colour ? (q - first) / comp.h : 0;
        place.quant = &h.quant[comp.tq];
        place.idct = &planes.idct[c];
        place.kept = comp.scaled == 2;
        place.comp = c;
    }
}

// Each restart interval is a piece of its own, its first block known.
bool run_intervals(const Decoder& dec, const Layout& layout, const Planes& planes, const Unstuffed& u, std::uint32_t restart) {
    const std::uint64_t data_bits = (u.bytes.size() - 8) * 8;
    const std::uint64_t interval = std::uint64_t{restart} * dec.per_mcu;
    const std::uint64_t intervals = (layout.blocks + interval - 1) / interval;
    if (u.restarts.size() + 1 != intervals) return false;
    // Markers out of turn make libjpeg resynchronise, with a warning.
    for (std::size_t k = 0; k < u.restart_numbers.size(); ++k)
        if (u.restart_numbers[k] != k % 8) return false;
    std::atomic<bool> damaged{false};
    (void)base::par_for(static_cast<std::size_t>(intervals), [&](std::size_t k) {
        const std::uint64_t start = k == 0 ? 0 : std::uint64_t{u.restarts[k - 1]} * 8;
        const std::uint64_t stop = k < u.restarts.size() ? std::uint64_t{u.restarts[k]} * 8 : data_bits;
        const std::uint64_t first = k * interval;
        if (!run_exact(dec, planes, u, start, stop, first, std::min(interval, layout.blocks - first), layout.mcus_x))
            damaged = true;
    });
    return !damaged;
}

// Data without restart intervals: on one worker in one go, otherwise in pieces.
bool run_whole(const Decoder& dec, const Layout& layout, const Planes& planes, const Unstuffed& u, std::size_t pieces) {
    const std::uint64_t data_bits = (u.bytes.size() - 8) * 8;
    // Without restart intervals a restart marker ends the data early for libjpeg.
    if (!u.restarts.empty()) return false;
    // With one worker the pieces would only be decoded twice where they join.
    std::size_t n = pieces                      ? pieces
                    : base::concurrency() == 1 ? 1
                                               : std::clamp<std::size_t>(u.bytes.size() / BYTES_PER_PIECE, 1, MOST_PIECES);
    n = std::min<std::size_t>(n, std::max<std::uint64_t>(data_bits / 64, 1));
    return n == 1 ? run_exact(dec, planes, u, 0, data_bits, 0, layout.blocks, layout.mcus_x)
                  : run_pieces(dec, layout, planes, u, n);
}

// The grey plane cropped to the picture.
void grey_pixels(convert::Raw& r, const Planes& planes) {
    std::vector<std::uint8_t> out(r.width * r.height);
    for (std::size_t y = 0; y < r.height; ++y)
        std::memcpy(out.data() + y * r.width, planes.planes[0].samples.data() + y * planes.planes[0].width, r.width);
    r.buf = std::move(out);
}

// libjpeg's YCbCr tables, 16-bit fixed point; chroma repeated where it is upsampled.
void rgb_pixels(convert::Raw& r, const Header& h, const Sampling& s, const Planes& planes) {
    std::vector<std::uint8_t> out(r.width * r.height * 3);
    constexpr int SCALE = 16;
    constexpr std::int64_t HALF = std::int64_t{1} << (SCALE - 1);
    const auto fix = [](double x) { return static_cast<std::int64_t>(x * (1 << SCALE) + 0.5); };
    std::array<int, 256> cr_r{}, cb_b{};
    std::array<std::int64_t, 256> cr_g{}, cb_g{};
    for (int i = 0; i < 256; ++i) {
        const std::int64_t x = i - 128;
        cr_r[static_cast<std::size_t>(i)] = static_cast<int>((fix(1.40200) * x + HALF) >> SCALE);
        cb_b[static_cast<std::size_t>(i)] = static_cast<int>((fix(1.77200) * x + HALF) >> SCALE);
        cr_g[static_cast<std::size_t>(i)] = -fix(0.71414) * x;
        cb_g[static_cast<std::size_t>(i)] = -fix(0.34414) * x + HALF;
    }
    std::array<std::size_t, 3> up_v{};
    std::array<std::vector<std::uint32_t>, 3> column;  // each output column's sample in a row
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t up_h = s.max_h / (h.comps[c].h * static_cast<std::size_t>(h.comps[c].scaled));
        up_v[c] = s.max_v / (h.comps[c].v * static_cast<std::size_t>(h.comps[c].scaled));
        column[c].resize(r.width);
        for (std::size_t x = 0; x < r.width; ++x) column[c][x] = static_cast<std::uint32_t>(x / up_h);
    }
    const auto& pl = planes.planes;
    (void)base::par_chunks(r.height, 16, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const std::uint8_t* ys = pl[0].samples.data() + (y / up_v[0]) * pl[0].width;
            const std::uint8_t* cb = pl[1].samples.data() + (y / up_v[1]) * pl[1].width;
            const std::uint8_t* cr = pl[2].samples.data() + (y / up_v[2]) * pl[2].width;
            std::uint8_t* o = out.data() + y * r.width * 3;
            for (std::size_t x = 0; x < r.width; ++x) {
                const int yy = ys[column[0][x]];
                const std::uint8_t b = cb[column[1][x]], rr = cr[column[2][x]];
                o[3 * x] = clamp255(yy + cr_r[rr]);
                o[3 * x + 1] = clamp255(yy + static_cast<int>((cb_g[b] + cr_g[rr]) >> SCALE));
                o[3 * x + 2] = clamp255(yy + cb_b[b]);
            }
        }
    });
    r.buf = std::move(out);
}

}  // namespace

std::optional<convert::Raw> decode_eighth(Bytes bytes, std::size_t pieces) {
    auto parsed = parse(bytes);
    if (!parsed) return std::nullopt;
    Header& h = *parsed;
    if (h.width == 0 || h.height == 0) return std::nullopt;
    Sampling s;
    s.colour = h.comps.size() == 3;
    if (s.colour && !read_as_ycbcr(h)) return std::nullopt;
    for (const Component& c : h.comps) s.max_h = std::max(s.max_h, c.h), s.max_v = std::max(s.max_v, c.v);
    if (!scale_components(h, s)) return std::nullopt;
    const auto layout = make_layout(h, s);
    if (!layout) return std::nullopt;
    const Decoder dec = make_decoder(h, *layout);

    const Unstuffed u = unstuff(bytes, h.data);
    if (!u.ends_cleanly) return std::nullopt;
    const std::uint64_t data_bits = (u.bytes.size() - 8) * 8;
    if (data_bits >= (std::uint64_t{1} << 32)) return std::nullopt;
    // Every block takes at least two bits (a DC code and an AC one): a header claiming more
    // blocks than the data holds is a file cut short, and must not size the buffers below.
    if (layout->blocks > data_bits / 2) return std::nullopt;

    Planes planes;
    make_planes(planes, h, *layout, s.colour);
    if (!(h.restart ? run_intervals(dec, *layout, planes, u, h.restart) : run_whole(dec, *layout, planes, u, pieces)))
        return std::nullopt;

    convert::Raw r;
    r.width = (h.width + 7) / 8;
    r.height = (h.height + 7) / 8;
    r.bit_depth = 8;
    r.layout = s.colour ? convert::SampleLayout::Rgb : convert::SampleLayout::Grey;
    if (s.colour) rgb_pixels(r, h, s, planes);
    else grey_pixels(r, planes);
    return r;
}

}  // namespace zorva::codecs::jpeg
