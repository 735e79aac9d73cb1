// The entropy-coded data is cut into pieces of equal length, one per worker. Each worker
// decodes its piece from its first bit as though a block started there; Huffman codes fall into
// step within a few blocks, so once the exact decode, coming from the piece before, reaches a
// block start the worker also found (same bit, same block of the MCU), the rest of the
// worker's blocks are the true ones. Only the blocks' DC differences and, for components that
// libjpeg scales up through a 2 x 2 IDCT, the few coefficients it reads are kept; the DC
// values are summed in order afterwards. Restart intervals, where present, are cut points of
// their own.

#include "jpeg_eighth.h"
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

// The rows and columns a 2 x 2 reduced IDCT reads, and each coefficient's place among them.
constexpr std::array<int, 5> ODD_TAPS = {0, 1, 3, 5, 7};
constexpr std::uint8_t NO_TAP = 255;
constexpr std::array<std::uint8_t, 64> TAP_SLOT = [] {
    std::array<std::uint8_t, 64> slot{};
    slot.fill(NO_TAP);
    for (std::size_t r = 0; r < 5; ++r)
        for (std::size_t c = 0; c < 5; ++c)
            slot[static_cast<std::size_t>(ODD_TAPS[r] * 8 + ODD_TAPS[c])] = static_cast<std::uint8_t>(r * 5 + c);
    return slot;
}();

// A bit reader over the unstuffed data, which ends in 8 zero bytes: a 64-bit window refilled
// whenever fewer than 32 bits are left in it, so one code and its extra bits need no check.
// `end_bit` is the data's length in bits.
class Bits {
public:
    Bits(const std::uint8_t* data, std::uint64_t end_bit) : data_(data), end_(end_bit) {}
    [[gnu::always_inline]] void refill() {
        if (left_ >= 32) return;
        if ((pos_ >> 3) > (end_ >> 3)) {
            // Beyond the data (a piece decoding garbage at the end): zeros, and overrun() says so.
            window_ = 0;
            left_ = 64;
            return;
        }
        std::uint64_t w;
        std::memcpy(&w, data_ + (pos_ >> 3), 8);
        window_ = __builtin_bswap64(w) << (pos_ & 7);
        left_ = 64 - static_cast<int>(pos_ & 7);
    }
    std::uint32_t peek(int n) const { return static_cast<std::uint32_t>(window_ >> (64 - n)); }
    void skip(int n) {
        window_ <<= n;
        left_ -= n;
        pos_ += static_cast<std::uint64_t>(n);
    }
    std::uint64_t pos() const { return pos_; }
    void seek(std::uint64_t p) {
        pos_ = p;
        left_ = 0;
    }
    bool overrun() const { return pos_ > end_; }
    std::uint64_t end() const { return end_; }

private:
    const std::uint8_t* data_;
    std::uint64_t pos_ = 0, end_;
    std::uint64_t window_ = 0;
    int left_ = 0;
};

// The next code's symbol, -1 for a code the table does not have. The window holds at least 32
// bits.
[[gnu::always_inline]] inline int symbol(Bits& in, const Huffman& t) {
    const std::uint32_t v = in.peek(16);
    if (const std::uint16_t f = t.fast[v >> (16 - FAST_BITS)]) {
        in.skip(f >> 8);
        return f & 0xFF;
    }
    for (int len = FAST_BITS + 1; len <= 16; ++len) {
        const auto code = static_cast<std::int32_t>(v >> (16 - len));
        if (code <= t.maxcode[len]) {
            in.skip(len);
            return t.values[static_cast<std::size_t>(code + t.offset[len])];
        }
    }
    return -1;
}

[[gnu::always_inline]] inline int extend(Bits& in, int s) {
    const auto v = static_cast<int>(in.peek(s));
    in.skip(s);
    return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
}

// What is kept of one block: where it starts, which block of its MCU it is, its DC difference
// and, for a 2 x 2 component, the index of its coefficients.
struct Block {
    std::uint32_t bit;
    std::int16_t dc;
    std::uint8_t q;
    std::uint32_t taps;
};
using Taps = std::array<std::int16_t, 25>;

struct Layout {
    std::vector<std::uint8_t> comp_of;  // per block of an MCU
    std::uint32_t mcus_x = 0, mcus_y = 0;
    std::uint64_t blocks = 0;
};

struct Decoder {
    const Header& h;
    const Layout& l;
    std::vector<const Huffman*> dc, ac;

    // One block at the reader's position; false on a code no table has.
    // The reader is copied in and out so that its state stays in registers.
    bool block(Bits& reader, std::uint8_t q, Block& out, std::vector<Taps>& taps) const {
        Bits in = reader;
        const bool ok = block_at(in, q, out, taps);
        reader = in;
        return ok;
    }

    [[gnu::always_inline]] bool block_at(Bits& in, std::uint8_t q, Block& out, std::vector<Taps>& taps) const {
        const std::size_t c = l.comp_of[q];
        out.bit = static_cast<std::uint32_t>(in.pos());
        out.q = q;
        in.refill();
        const int s = symbol(in, *dc[c]);
        if (s < 0 || s > 15) return false;
        out.dc = static_cast<std::int16_t>(s ? extend(in, s) : 0);
        const Huffman& a = *ac[c];
        // Only the DC is used at one sample a block: the AC codes are then read past.
        const bool keep = h.comps[c].scaled == 2;
        if (!keep) {
            for (int k = 1; k < 64;) {
                in.refill();
                if (const std::uint16_t e = a.skip[in.peek(SKIP_BITS)]) {
                    in.skip(e & 31);
                    k += e >> 5;
                    continue;
                }
                const int rs = symbol(in, a);
                if (rs < 0) return false;
                const int r = rs >> 4, z = rs & 15;
                if (!z && r != 15) break;
                in.skip(z);
                k += z ? r + 1 : 16;
            }
            return true;
        }
        Taps t{};
        for (int k = 1; k < 64; ++k) {
            in.refill();
            const int rs = symbol(in, a);
            if (rs < 0) return false;
            const int r = rs >> 4, z = rs & 15;
            if (!z) {
                if (r != 15) break;
                k += 15;
                continue;
            }
            k += r;
            const int v = extend(in, z);
            if (const std::uint8_t slot = TAP_SLOT[NATURAL[static_cast<std::size_t>(k)]]; slot != NO_TAP)
                t[slot] = static_cast<std::int16_t>(v);
        }
        out.taps = static_cast<std::uint32_t>(taps.size());
        taps.push_back(t);
        return true;
    }
};

// One piece's blocks, decoded from `start` as though a block of MCU position `q` began there.
struct Piece {
    std::vector<Block> blocks;
    std::vector<Taps> taps;
    std::uint64_t end_bit = 0;  // where the block after the last one starts
    std::uint8_t end_q = 0;
    bool failed = false;
};

Piece run_piece(const Decoder& d, const Unstuffed& u, std::uint64_t start, std::uint64_t stop, std::uint8_t q,
                std::uint64_t most) {
    Piece p;
    Bits in(u.bytes.data(), (u.bytes.size() - 8) * 8);
    in.seek(start);
    const auto per_mcu = static_cast<std::uint8_t>(d.l.comp_of.size());
    // Room for a share of the blocks a little above the piece's share of the data.
    const std::uint64_t share = (stop - start) * d.l.blocks / std::max<std::uint64_t>(in.end(), 1);
    p.blocks.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(most, share + share / 4 + 64)));
    // And for the coefficients of the blocks kept at two samples, their share of those blocks.
    const auto kept = static_cast<std::uint64_t>(std::count_if(
        d.l.comp_of.begin(), d.l.comp_of.end(), [&](std::uint8_t c) { return d.h.comps[c].scaled == 2; }));
    p.taps.reserve(static_cast<std::size_t>(p.blocks.capacity() * kept / per_mcu));
    while (in.pos() < stop && p.blocks.size() < most) {
        Block b{};
        const std::uint64_t at = in.pos();
        if (!d.block(in, q, b, p.taps) || in.overrun()) {
            p.failed = true;
            in.seek(at);
            break;
        }
        p.blocks.push_back(b);
        q = static_cast<std::uint8_t>((q + 1) % per_mcu);
    }
    p.end_bit = in.pos();
    p.end_q = q;
    return p;
}

// The value libjpeg's range-limit table gives for an IDCT output x (before the +128).
std::uint8_t idct_limit(int x) {
    const int j = x & 1023;
    if (j < 128) return static_cast<std::uint8_t>(j + 128);
    if (j < 512) return 255;
    if (j < 896) return 0;
    return static_cast<std::uint8_t>(j - 896);
}

// libjpeg's reduced 2 x 2 IDCT. A column whose odd coefficients are all zero gives its
// dequantised DC times 4 in both rows, as libjpeg's shortcut does; the sums give the same.
void idct_2x2(const Taps& t, std::int32_t dc, const std::array<std::uint16_t, 64>& q, std::uint8_t out[4]) {
    constexpr std::int64_t F0720 = 5906, F0850 = 6967, F1272 = 10426, F3624 = 29692;
    const auto descale = [](std::int64_t x, int n) { return static_cast<std::int32_t>((x + (std::int64_t{1} << (n - 1))) >> n); };
    std::int32_t ws[2][5];
    for (std::size_t col = 0; col < 5; ++col) {
        const std::size_t qc = static_cast<std::size_t>(ODD_TAPS[col]);
        const std::int64_t c0 = std::int64_t{col == 0 ? dc : t[col]} * q[qc];
        const std::int16_t a1 = t[5 + col], a3 = t[10 + col], a5 = t[15 + col], a7 = t[20 + col];
        if ((a1 | a3 | a5 | a7) == 0) {
            ws[0][col] = ws[1][col] = static_cast<std::int32_t>(c0 * 4);
            continue;
        }
        const std::int64_t even = c0 * (std::int64_t{1} << 15);
        const std::int64_t odd = -std::int64_t{a7} * q[56 + qc] * F0720 + std::int64_t{a5} * q[40 + qc] * F0850 -
                                 std::int64_t{a3} * q[24 + qc] * F1272 + std::int64_t{a1} * q[8 + qc] * F3624;
        ws[0][col] = descale(even + odd, 13);
        ws[1][col] = descale(even - odd, 13);
    }
    for (std::size_t r = 0; r < 2; ++r) {
        const std::int32_t* w = ws[r];
        const std::int64_t even = std::int64_t{w[0]} * (std::int64_t{1} << 15);
        const std::int64_t odd = -std::int64_t{w[4]} * F0720 + std::int64_t{w[3]} * F0850 -
                                 std::int64_t{w[2]} * F1272 + std::int64_t{w[1]} * F3624;
        out[r * 2] = idct_limit(descale(even + odd, 20));
        out[r * 2 + 1] = idct_limit(descale(even - odd, 20));
    }
}

std::uint8_t clamp255(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

std::optional<convert::Raw> decode_eighth(Bytes bytes, std::size_t pieces) {
    auto parsed = parse(bytes);
    if (!parsed) return std::nullopt;
    Header& h = *parsed;
    if (h.width == 0 || h.height == 0) return std::nullopt;
    const bool colour = h.comps.size() == 3;
    if (colour) {
        // The components are YCbCr exactly when libjpeg would take them so.
        if (!h.jfif && h.adobe && h.adobe_transform != 1) return std::nullopt;
        if (!h.jfif && !h.adobe && h.comps[0].id == 'R' && h.comps[1].id == 'G' && h.comps[2].id == 'B')
            return std::nullopt;
    }
    std::vector<const Huffman*> dc_tables, ac_tables;
    std::uint8_t max_h = 1, max_v = 1;
    for (const Component& c : h.comps) max_h = std::max(max_h, c.h), max_v = std::max(max_v, c.v);
    for (Component& c : h.comps) {
        if (!h.quant_present[c.tq] || !h.dc[c.td].present || !h.ac[c.ta].present) return std::nullopt;
        // libjpeg refuses a DC table of the scan with a symbol above 15, used or not.
        const auto& dc_values = h.dc[c.td].values;
        if (std::any_of(dc_values.begin(), dc_values.end(), [](std::uint8_t v) { return v > 15; })) return std::nullopt;
        int s = 1;
        while (s < 8 && max_h % (c.h * s * 2) == 0 && max_v % (c.v * s * 2) == 0) s *= 2;
        if (s > 2) return std::nullopt;
        c.scaled = s;
        if (max_h % (c.h * s) != 0 || max_v % (c.v * s) != 0) return std::nullopt;
        dc_tables.push_back(&h.dc[c.td]);
        ac_tables.push_back(&h.ac[c.ta]);
    }
    Layout layout;
    if (colour) {
        layout.mcus_x = (h.width + 8u * max_h - 1) / (8u * max_h);
        layout.mcus_y = (h.height + 8u * max_v - 1) / (8u * max_v);
        for (std::size_t c = 0; c < 3; ++c)
            for (int k = 0; k < h.comps[c].h * h.comps[c].v; ++k) layout.comp_of.push_back(static_cast<std::uint8_t>(c));
        if (layout.comp_of.size() > 10) return std::nullopt;
    } else {
        // A one-component scan has no MCU padding: the component's own blocks.
        const Component& c = h.comps[0];
        layout.mcus_x = (h.width * c.h + 8u * max_h - 1) / (8u * max_h);
        layout.mcus_y = (h.height * c.v + 8u * max_v - 1) / (8u * max_v);
        layout.comp_of = {0};
    }
    layout.blocks = std::uint64_t{layout.mcus_x} * layout.mcus_y * layout.comp_of.size();
    const Decoder dec{h, layout, dc_tables, ac_tables};

    const Unstuffed u = unstuff(bytes, h.data);
    if (!u.ends_cleanly) return std::nullopt;
    const std::uint64_t data_bits = (u.bytes.size() - 8) * 8;
    if (data_bits >= (std::uint64_t{1} << 32)) return std::nullopt;
    // Every block takes at least two bits (a DC code and an AC one): a header claiming more
    // blocks than the data holds is a file cut short, and must not size the buffers below.
    if (layout.blocks > data_bits / 2) return std::nullopt;
    const std::size_t per_mcu = layout.comp_of.size();

    // Cut points: restart intervals are exact starts; otherwise pieces of equal length.
    struct Start {
        std::uint64_t bit;
        std::uint64_t first_block;  // known for restart intervals, else unknown
        bool exact;
    };
    std::vector<Start> starts;
    if (h.restart) {
        const std::uint64_t interval = std::uint64_t{h.restart} * per_mcu;
        const std::uint64_t intervals = (layout.blocks + interval - 1) / interval;
        if (u.restarts.size() + 1 != intervals) return std::nullopt;
        // Markers out of turn make libjpeg resynchronise, with a warning.
        for (std::size_t k = 0; k < u.restart_numbers.size(); ++k)
            if (u.restart_numbers[k] != k % 8) return std::nullopt;
        starts.push_back({0, 0, true});
        for (std::size_t k = 0; k < u.restarts.size(); ++k)
            starts.push_back({std::uint64_t{u.restarts[k]} * 8, (k + 1) * interval, true});
    } else {
        // Without restart intervals a restart marker ends the data early for libjpeg.
        if (!u.restarts.empty()) return std::nullopt;
        std::size_t n = pieces ? pieces : std::clamp<std::size_t>(u.bytes.size() / BYTES_PER_PIECE, 1, MOST_PIECES);
        n = std::min<std::size_t>(n, std::max<std::uint64_t>(data_bits / 64, 1));
        for (std::size_t k = 0; k < n; ++k) starts.push_back({data_bits * k / n, 0, k == 0});
    }

    std::vector<Piece> done(starts.size());
    (void)base::par_for(starts.size(), [&](std::size_t k) {
        const std::uint64_t stop = k + 1 < starts.size() ? starts[k + 1].bit : data_bits;
        const std::uint64_t most =
            starts[k].exact && h.restart ? std::min<std::uint64_t>(std::uint64_t{h.restart} * per_mcu,
                                                                   layout.blocks - starts[k].first_block)
                                         : layout.blocks;
        done[k] = run_piece(dec, u, starts[k].bit, stop, 0, most);
    });

    // The blocks in stream order: spans of the pieces' own blocks and of the ones decoded again
    // where a piece had not yet fallen into step.
    struct Span {
        Piece* piece;
        std::size_t from, to;
    };
    std::vector<Span> order;
    std::vector<Piece> redone;
    redone.reserve(starts.size() + 1);  // the spans point into it
    std::uint64_t count = 0;
    if (h.restart) {
        for (std::size_t k = 0; k < done.size(); ++k) {
            Piece& p = done[k];
            const std::uint64_t want = std::min<std::uint64_t>(std::uint64_t{h.restart} * per_mcu,
                                                               layout.blocks - starts[k].first_block);
            // Each interval ends in the byte before its marker, as libjpeg expects.
            const std::uint64_t stop = k + 1 < starts.size() ? starts[k + 1].bit : data_bits;
            if (p.failed || p.blocks.size() != want || (p.end_bit + 7) / 8 * 8 != stop) return std::nullopt;
            order.push_back({&p, 0, p.blocks.size()});
            count += want;
        }
    } else {
        Bits in(u.bytes.data(), data_bits);
        std::uint64_t pos = 0;
        std::uint8_t q = 0;
        // The block at the true position, into `into`; false on damage.
        const auto exact = [&](Piece& into) {
            in.seek(pos);
            Block b{};
            if (!dec.block(in, q, b, into.taps) || in.overrun()) return false;
            into.blocks.push_back(b);
            pos = in.pos();
            q = static_cast<std::uint8_t>((q + 1) % per_mcu);
            return true;
        };
        for (std::size_t k = 0; k < done.size() && count < layout.blocks; ++k) {
            Piece& p = done[k];
            if (k == 0) {
                if (p.failed && p.blocks.size() < layout.blocks) return std::nullopt;
            } else {
                // Decode on from the true position until it meets a block start of this piece.
                Piece& again = redone.emplace_back();
                auto it = p.blocks.begin();
                bool met = false;
                while (count + again.blocks.size() < layout.blocks) {
                    it = std::lower_bound(it, p.blocks.end(), pos,
                                          [](const Block& b, std::uint64_t at) { return b.bit < at; });
                    if (it != p.blocks.end() && it->bit == pos && it->q == q) {
                        met = true;
                        break;
                    }
                    if (pos >= p.end_bit) break;
                    if (!exact(again)) return std::nullopt;
                }
                again.end_bit = pos;
                order.push_back({&again, 0, again.blocks.size()});
                count += again.blocks.size();
                if (!met) continue;
                const std::size_t from = static_cast<std::size_t>(it - p.blocks.begin());
                const std::size_t take = static_cast<std::size_t>(
                    std::min<std::uint64_t>(p.blocks.size() - from, layout.blocks - count));
                if (p.failed && count + take < layout.blocks) return std::nullopt;
                order.push_back({&p, from, from + take});
                count += take;
                pos = p.end_bit;
                q = p.end_q;
                continue;
            }
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(p.blocks.size(), layout.blocks));
            order.push_back({&p, 0, take});
            count += take;
            pos = p.end_bit;
            q = p.end_q;
        }
        // The last piece may stop short of the last block when its data ran into the next
        // piece's start; finish on one thread.
        if (count < layout.blocks) {
            Piece& tail = redone.emplace_back();
            while (count + tail.blocks.size() < layout.blocks)
                if (!exact(tail)) return std::nullopt;
            tail.end_bit = pos;
            order.push_back({&tail, 0, tail.blocks.size()});
            count += tail.blocks.size();
        }
        // The last block ends in the data's last byte: more data before the end marker is
        // damage that libjpeg reports.
        if (!order.empty()) {
            const Span& last = order.back();
            const std::uint64_t end = last.to < last.piece->blocks.size() ? last.piece->blocks[last.to].bit : last.piece->end_bit;
            if ((end + 7) / 8 * 8 != data_bits) return std::nullopt;
        }
    }
    if (count != layout.blocks) return std::nullopt;

    // Component planes of reduced samples, the DC values summed in stream order.
    struct Plane {
        std::size_t width = 0, height = 0;
        std::vector<std::uint8_t> samples;
    };
    std::vector<Plane> planes(h.comps.size());
    for (std::size_t c = 0; c < h.comps.size(); ++c) {
        const Component& comp = h.comps[c];
        const std::size_t bw = colour ? std::size_t{layout.mcus_x} * comp.h : layout.mcus_x;
        const std::size_t bh = colour ? std::size_t{layout.mcus_y} * comp.v : layout.mcus_y;
        planes[c].width = bw * static_cast<std::size_t>(comp.scaled);
        planes[c].height = bh * static_cast<std::size_t>(comp.scaled);
        planes[c].samples.assign(planes[c].width * planes[c].height, 0);
    }
    // Each MCU position's block offset within its component's part of the MCU.
    std::vector<std::size_t> across(per_mcu, 0), down(per_mcu, 0);
    for (std::size_t q = 0, first = 0; q < per_mcu; ++q) {
        if (q > 0 && layout.comp_of[q] != layout.comp_of[q - 1]) first = q;
        const Component& comp = h.comps[layout.comp_of[q]];
        across[q] = colour ? (q - first) % comp.h : 0;
        down[q] = colour ? (q - first) / comp.h : 0;
    }
    // The DC values are running sums in stream order, per component and restarting with each
    // restart interval; libjpeg keeps the sum whole and stores each block's DC as a 16-bit
    // value. Runs of blocks are summed apart, then each run starts from the sums before it.
    const std::uint64_t interval = std::uint64_t{h.restart} * per_mcu;
    struct Run {
        const Span* span;
        std::size_t from, to;
        std::uint64_t first;  // stream index of the block at `from`
        std::array<std::int64_t, 3> delta{};  // the run's own sum, from its last restart if any
        bool restarts = false;
        std::array<std::int64_t, 3> pred{};  // the sums before the run
    };
    constexpr std::size_t RUN = 8192;
    std::vector<Run> runs;
    std::uint64_t g = 0;
    for (const Span& s : order)
        for (std::size_t i = s.from; i < s.to; i += RUN) {
            const std::size_t to = std::min(s.to, i + RUN);
            runs.push_back({&s, i, to, g});
            g += to - i;
        }
    // Where block `at` sits: its place in the MCU and its countdown to the next restart.
    const auto mcu_place = [&](std::uint64_t at) { return static_cast<std::size_t>(at % per_mcu); };
    const auto to_restart = [&](std::uint64_t at) { return interval ? interval - at % interval : ~std::uint64_t{0}; };
    (void)base::par_for(runs.size(), [&](std::size_t k) {
        Run& run = runs[k];
        std::size_t q = mcu_place(run.first);
        std::uint64_t left = to_restart(run.first);
        for (std::size_t i = run.from; i < run.to; ++i) {
            if (left == interval) {
                run.delta = {};
                run.restarts = true;
            }
            run.delta[layout.comp_of[q]] += run.span->piece->blocks[i].dc;
            if (++q == per_mcu) q = 0;
            if (--left == 0) left = interval;
        }
    });
    for (std::size_t k = 1; k < runs.size(); ++k) {
        const Run& before = runs[k - 1];
        for (std::size_t c = 0; c < 3; ++c)
            runs[k].pred[c] = before.delta[c] + (before.restarts ? 0 : before.pred[c]);
    }
    std::atomic<bool> beyond{false};
    (void)base::par_for(runs.size(), [&](std::size_t k) {
        Run& run = runs[k];
        std::array<std::int64_t, 3> pred = run.pred;
        std::size_t q = mcu_place(run.first);
        std::uint64_t left = to_restart(run.first);
        const std::uint64_t mcu = run.first / per_mcu;
        std::size_t mx = static_cast<std::size_t>(mcu % layout.mcus_x), my = static_cast<std::size_t>(mcu / layout.mcus_x);
        for (std::size_t i = run.from; i < run.to; ++i) {
            Block& b = run.span->piece->blocks[i];
            if (left == interval) pred = {};
            const std::size_t c = layout.comp_of[q];
            pred[c] += b.dc;
            // libjpeg refuses a sum beyond its integer's range.
            if (pred[c] > std::numeric_limits<std::int32_t>::max() || pred[c] < std::numeric_limits<std::int32_t>::min()) {
                beyond = true;
                return;
            }
            const auto dc = static_cast<std::int16_t>(pred[c]);
            const Component& comp = h.comps[c];
            std::size_t bx = mx, by = my;
            if (colour) {
                bx = bx * comp.h + across[q];
                by = by * comp.v + down[q];
            }
            Plane& pl = planes[c];
            const auto& quant = h.quant[comp.tq];
            if (comp.scaled == 1) {
                const std::int32_t v = std::int32_t{dc} * static_cast<std::int32_t>(quant[0]);
                pl.samples[by * pl.width + bx] = idct_limit((v + 4) >> 3);
            } else {
                std::uint8_t out[4];
                idct_2x2(run.span->piece->taps[b.taps], dc, quant, out);
                std::uint8_t* row = pl.samples.data() + 2 * by * pl.width + 2 * bx;
                row[0] = out[0], row[1] = out[1];
                row[pl.width] = out[2], row[pl.width + 1] = out[3];
            }
            if (--left == 0) left = interval;
            if (++q == per_mcu) {
                q = 0;
                if (++mx == layout.mcus_x) mx = 0, ++my;
            }
        }
    });
    if (beyond) return std::nullopt;

    convert::Raw r;
    r.width = (h.width + 7) / 8;
    r.height = (h.height + 7) / 8;
    r.bit_depth = 8;
    r.layout = colour ? convert::SampleLayout::Rgb : convert::SampleLayout::Grey;
    const std::size_t channels = colour ? 3 : 1;
    std::vector<std::uint8_t> out(r.width * r.height * channels);
    if (!colour) {
        for (std::size_t y = 0; y < r.height; ++y)
            std::memcpy(out.data() + y * r.width, planes[0].samples.data() + y * planes[0].width, r.width);
        r.buf = std::move(out);
        return r;
    }
    // libjpeg's YCbCr tables, 16-bit fixed point; chroma repeated where it is upsampled.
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
    std::array<std::size_t, 3> up_h{}, up_v{};
    for (std::size_t c = 0; c < 3; ++c) {
        up_h[c] = max_h / (h.comps[c].h * static_cast<std::size_t>(h.comps[c].scaled));
        up_v[c] = max_v / (h.comps[c].v * static_cast<std::size_t>(h.comps[c].scaled));
    }
    (void)base::par_chunks(r.height, 16, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const std::uint8_t* ys = planes[0].samples.data() + (y / up_v[0]) * planes[0].width;
            const std::uint8_t* cb = planes[1].samples.data() + (y / up_v[1]) * planes[1].width;
            const std::uint8_t* cr = planes[2].samples.data() + (y / up_v[2]) * planes[2].width;
            std::uint8_t* o = out.data() + y * r.width * 3;
            for (std::size_t x = 0; x < r.width; ++x) {
                const int yy = ys[x / up_h[0]];
                const std::uint8_t b = cb[x / up_h[1]], rr = cr[x / up_h[2]];
                o[3 * x] = clamp255(yy + cr_r[rr]);
                o[3 * x + 1] = clamp255(yy + static_cast<int>((cb_g[b] + cr_g[rr]) >> SCALE));
                o[3 * x + 2] = clamp255(yy + cb_b[b]);
            }
        }
    });
    r.buf = std::move(out);
    return r;
}

}  // namespace zorva::codecs::jpeg
