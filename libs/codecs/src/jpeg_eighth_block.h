#pragma once
// One block of the eighth-size JPEG decode: the bit reader over the unstuffed data, the
// Huffman reading of a block's DC difference and of the coefficients its reduced IDCT needs, and
// the reduced IDCTs as libjpeg computes them.

#include <array>
#include <cstdint>
#include <cstring>

#include "jpeg_eighth_stream.h"

namespace zorva::codecs::jpeg::eighth {

// The rows and columns a 2 x 2 reduced IDCT reads, and each coefficient's place among them.
constexpr std::array<int, 5> ODD_TAPS = {0, 1, 3, 5, 7};
// The taps in rows of five, and a scratch place last.
using Taps = std::array<std::int16_t, 26>;

// Where each coefficient, in stream order, goes among the taps (a scratch place, TAP_UNUSED,
// for the ones the IDCT does not read), the overrun entries included.
constexpr std::uint8_t TAP_UNUSED = 25;
constexpr std::array<std::uint8_t, 80> TAP_OF = [] {
    std::array<std::uint8_t, 64> slot{};
    slot.fill(TAP_UNUSED);
    for (std::size_t r = 0; r < 5; ++r)
        for (std::size_t c = 0; c < 5; ++c)
            slot[static_cast<std::size_t>(ODD_TAPS[r] * 8 + ODD_TAPS[c])] = static_cast<std::uint8_t>(r * 5 + c);
    std::array<std::uint8_t, 80> of{};
    for (std::size_t k = 0; k < of.size(); ++k) of[k] = slot[NATURAL[k]];
    return of;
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

// One block at the reader's position: its DC difference and, when `kept` (a component scaled up
// through a 2 x 2 IDCT), the coefficients that IDCT reads, into `taps`; the other coefficients
// are read past. False on a code its table does not have.
[[gnu::always_inline]] inline bool read_block(Bits& in, const Huffman& dc_table, const Huffman& ac, bool kept,
                                              std::int16_t& dc, Taps& taps) {
    in.refill();
    if (const std::uint32_t e = dc_table.value[in.peek(VALUE_BITS)]) {
        in.skip(static_cast<int>(e & 31));
        dc = static_cast<std::int16_t>(e >> 16);
    } else {
        const int s = symbol(in, dc_table);
        if (s < 0 || s > 15) return false;
        dc = static_cast<std::int16_t>(s ? extend(in, s) : 0);
    }
    if (!kept) {
        // Several codes at a step while they keep within the block, else the first alone.
        for (int k = 1;;) {
            in.refill();
            if (const std::uint32_t e = ac.skip[in.peek(SKIP_BITS)]) {
                const auto move = static_cast<int>((e >> 5) & 127);
                if (k + move < 64) {
                    in.skip(static_cast<int>(e & 31));
                    if (e & (1u << 12)) return true;
                    k += move;
                    continue;
                }
                in.skip(static_cast<int>((e >> 16) & 31));
                k += static_cast<int>(e >> 21);
                if (k >= 64) return true;
                continue;
            }
            const int rs = symbol(in, ac);
            if (rs < 0) return false;
            const int r = rs >> 4, z = rs & 15;
            if (!z && r != 15) return true;
            in.skip(z);
            k += z ? r + 1 : 16;
            if (k >= 64) return true;
        }
    }
    // A coefficient lands at k + run; corrupt runs go past 63 into the overrun entries, which
    // libjpeg stores at 63.
    taps.fill(0);
    for (int k = 1; k < 64;) {
        in.refill();
        if (const std::uint32_t e = ac.value[in.peek(VALUE_BITS)]) {
            in.skip(static_cast<int>(e & 31));
            k += static_cast<int>((e >> 8) & 127);
            taps[(e & 0x8000) ? TAP_OF[static_cast<std::size_t>(k - 1)] : TAP_UNUSED] = static_cast<std::int16_t>(e >> 16);
            continue;
        }
        const int rs = symbol(in, ac);
        if (rs < 0) return false;
        const int r = rs >> 4, z = rs & 15;
        if (!z) {
            if (r != 15) break;
            k += 16;
            continue;
        }
        k += r;
        taps[TAP_OF[static_cast<std::size_t>(k)]] = static_cast<std::int16_t>(extend(in, z));
        ++k;
    }
    return true;
}

// The value libjpeg's range-limit table gives for an IDCT output x (before the +128), by x's
// low 10 bits.
constexpr std::array<std::uint8_t, 1024> IDCT_LIMIT = [] {
    std::array<std::uint8_t, 1024> t{};
    for (int j = 0; j < 1024; ++j)
        t[static_cast<std::size_t>(j)] =
            static_cast<std::uint8_t>(j < 128 ? j + 128 : j < 512 ? 255 : j < 896 ? 0 : j - 896);
    return t;
}();
inline std::uint8_t idct_limit(int x) { return IDCT_LIMIT[static_cast<std::size_t>(x & 1023)]; }

// libjpeg's 1 x 1 IDCT of a dequantised DC.
inline std::uint8_t idct_1x1(std::int16_t dc, std::uint16_t q) {
    return idct_limit((std::int32_t{dc} * static_cast<std::int32_t>(q) + 4) >> 3);
}

// Whether the taps beside the DC are all zero: the 2 x 2 IDCT then gives the 1 x 1 one's sample
// in all four places.
inline bool only_dc(const Taps& t) {
    std::array<std::uint64_t, 6> w;
    static_assert(sizeof(w) == 24 * sizeof(std::int16_t));
    std::memcpy(w.data(), t.data() + 1, sizeof(w));
    return (w[0] | w[1] | w[2] | w[3] | w[4] | w[5]) == 0;
}

// A quantisation table as the 2 x 2 IDCT uses it, by tap: the DC row's quantisers, and the odd
// rows' times their constants (signs included).
using IdctQuant = std::array<std::int64_t, 25>;

inline IdctQuant idct_quant(const std::array<std::uint16_t, 64>& q) {
    constexpr std::array<std::int64_t, 5> ROW = {1, 29692, -10426, 6967, -5906};
    IdctQuant m{};
    for (std::size_t r = 0; r < 5; ++r)
        for (std::size_t c = 0; c < 5; ++c)
            m[r * 5 + c] = std::int64_t{q[static_cast<std::size_t>(ODD_TAPS[r] * 8 + ODD_TAPS[c])]} * ROW[r];
    return m;
}

// libjpeg's reduced 2 x 2 IDCT, rows of two samples into `out`. libjpeg takes a column whose odd
// coefficients are all zero as its dequantised DC times 4 in both rows; the sums give the same.
inline void idct_2x2(const Taps& t, std::int32_t dc, const IdctQuant& m, std::uint8_t out[4]) {
    constexpr std::int64_t F0720 = 5906, F0850 = 6967, F1272 = 10426, F3624 = 29692;
    const auto descale = [](std::int64_t x, int n) {
        return static_cast<std::int32_t>((x + (std::int64_t{1} << (n - 1))) >> n);
    };
    std::int32_t ws[2][5];
    for (std::size_t col = 0; col < 5; ++col) {
        const std::int64_t even = std::int64_t{col == 0 ? dc : t[col]} * m[col] * (std::int64_t{1} << 15);
        const std::int64_t odd = t[5 + col] * m[5 + col] + t[10 + col] * m[10 + col] + t[15 + col] * m[15 + col] +
                                 t[20 + col] * m[20 + col];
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

}  // namespace zorva::codecs::jpeg::eighth
