// DC Huffman decoding tables and the two entropy readers (JPEG byte stream with stuffing
// and markers; Hasselblad little-endian words).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <vector>

#include "zorva/ljpeg/error.h"

namespace zorva::ljpeg::detail {

inline std::unexpected<Error> corrupt(const char* text) {
    return std::unexpected(Error::corrupt(std::string("lossless JPEG: ") + text));
}

// The 64-bit bit buffer both readers share: the most significant bit is the next bit.
template <class Reader>
class BitBuffer {
public:
    std::uint64_t buffer() const { return buf_; }
    int bits() const { return bits_; }
    std::uint64_t fill() const { return fill_; }
    [[gnu::always_inline]] void ensure(int n) {
        if (bits_ < n) static_cast<Reader*>(this)->refill();
    }
    std::uint32_t peek(int n) const { return static_cast<std::uint32_t>(buf_ >> (64 - n)); }
    void skip(int n) {
        buf_ <<= n;
        bits_ -= n;
    }
    std::uint32_t get(int n) {
        const std::uint32_t v = peek(n);
        skip(n);
        return v;
    }

protected:
    std::uint64_t buf_ = 0;
    int bits_ = 0;
    std::uint64_t fill_ = 0;  // zero bits supplied beyond the data
};

// Reads JPEG entropy-coded bytes: 0xFF 0x00 is a data 0xFF, 0xFF and another byte a marker
// that stops reading. Past a marker or the end, zero bytes are supplied and counted.
class BitReader : public BitBuffer<BitReader> {
public:
    BitReader(std::span<const std::uint8_t> data, std::size_t pos) : data_(data.data()), size_(data.size()), pos_(pos) {}

    // At least 57 bits held afterwards. Inlined whole so that a reader copied into a local
    // stays in registers in the decoding loops.
    [[gnu::always_inline]] void refill() {
        if (!marker_ && pos_ + 8 <= size_) {
            std::uint64_t w;
            std::memcpy(&w, data_ + pos_, 8);
            w = __builtin_bswap64(w);
            constexpr std::uint64_t lo = 0x0101010101010101ull, hi = 0x8080808080808080ull;
            const std::uint64_t inv = ~w;
            if (((inv - lo) & w & hi) == 0) {  // no 0xFF byte among the eight
                const int n = (64 - bits_) >> 3;
                if (n == 0) return;
                buf_ |= (w >> (64 - 8 * n)) << (64 - bits_ - 8 * n);
                bits_ += 8 * n;
                pos_ += static_cast<std::size_t>(n);
                return;
            }
        }
        while (bits_ <= 56) {
            std::uint8_t b = 0;
            if (marker_ || pos_ >= size_) {
                fill_ += 8;
            } else if (data_[pos_] != 0xFF) {
                b = data_[pos_++];
            } else if (pos_ + 1 >= size_) {
                b = 0xFF;  // a lone last 0xFF is data
                ++pos_;
            } else if (data_[pos_ + 1] == 0x00) {
                b = 0xFF;
                pos_ += 2;
            } else {
                marker_ = true;
                fill_ += 8;
            }
            buf_ |= std::uint64_t{b} << (56 - bits_);
            bits_ += 8;
        }
    }
    // Drops the held bits and continues after the next RSTn marker; false when none follows.
    bool restart() {
        buf_ = 0;
        bits_ = 0;
        fill_ = 0;
        marker_ = false;
        for (; pos_ + 1 < size_; ++pos_) {
            if (data_[pos_] == 0xFF && (data_[pos_ + 1] & 0xF8) == 0xD0) {
                pos_ += 2;
                return true;
            }
        }
        pos_ = size_;
        return false;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_;
    bool marker_ = false;
};

// Hasselblad data: 32-bit little-endian words, each consumed from its top bit.
class WordBits : public BitBuffer<WordBits> {
public:
    WordBits(std::span<const std::uint8_t> data, std::size_t pos) : data_(data.data()), size_(data.size()), pos_(pos) {}

    void refill() {
        while (bits_ <= 32) {
            std::uint32_t w = 0;
            if (pos_ + 4 <= size_) {
                std::memcpy(&w, data_ + pos_, 4);  // little-endian host
                pos_ += 4;
            } else {
                pos_ = size_;
                fill_ += 32;
            }
            buf_ |= std::uint64_t{w} << (32 - bits_);
            bits_ += 32;
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_;
};

struct Huffman {
    std::array<std::uint16_t, 1024> lookup{};  // (length << 8) | symbol; length 0: longer code
    // Whole differences of at most 10 bits, code and value together: (difference << 16) |
    // bits used; 0 where the next 10 bits do not hold one.
    std::array<std::int32_t, 1024> whole{};
    std::vector<std::uint8_t> symbols;
    std::array<std::int32_t, 18> maxcode{};    // by length; -1 none; [17] never reached
    std::array<std::int32_t, 17> mincode{};
    std::array<std::int32_t, 17> valptr{};

    static std::expected<Huffman, Error> make(std::span<const std::uint8_t, 16> counts,
                                                 std::span<const std::uint8_t> symbols);

    // The next symbol, or -1 for a code that matches nothing. The reader must hold 16 bits.
    template <class Reader>
    [[gnu::always_inline]] int decode(Reader& r) const {
        const std::uint16_t e = lookup[r.peek(10)];
        if (e >> 8) {
            r.skip(e >> 8);
            return e & 0xFF;
        }
        const std::uint32_t found = decode_long(r.peek(16));
        if (found == 0) return -1;
        r.skip(static_cast<int>(found >> 8));
        return static_cast<int>(found & 0xFF);
    }

    // Codes of 11 to 16 bits, given the next 16 bits: (length << 8) | symbol, 0 for none.
    std::uint32_t decode_long(std::uint32_t next16) const;
};

// Sign extension of `n` bits (1 to 16) into a difference.
inline std::int32_t extend(std::uint32_t v, int n) {
    return v >= (1u << (n - 1)) ? static_cast<std::int32_t>(v) : static_cast<std::int32_t>(v) - ((1 << n) - 1);
}

}  // namespace zorva::ljpeg::detail
