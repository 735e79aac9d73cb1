#pragma once

// SipHash, the one implementation of the program: C compression rounds, D finalisation
// rounds, 64- or 128-bit output. Hash128 (SipHash-1-3, 128-bit output, the program's fixed
// key) keys every cache and names files on disk: its key and its text never change.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace zorva::base {

struct SipKey {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

// The program's own key, for Hash128 and the display-profile fingerprint.
inline constexpr SipKey ZORVA_SIP_KEY{0x7a6f7276612d6b30ULL, 0x7a6f7276612d6b31ULL};

// A streaming SipHash state: write() any number of times, then finish() once. The result
// equals SipHash over all written bytes concatenated. OutBits is 64 or 128; a 128-bit result
// is two words in output order (the first 8 output bytes are the first word, little-endian).
template <int C, int D, int OutBits>
class SipHasher {
    static_assert(C > 0 && D > 0 && (OutBits == 64 || OutBits == 128));

public:
    using Result = std::array<std::uint64_t, OutBits / 64>;

    constexpr explicit SipHasher(SipKey key) noexcept
        : v0_(key.k0 ^ 0x736f6d6570736575ULL),
          v1_(key.k1 ^ 0x646f72616e646f6dULL),
          v2_(key.k0 ^ 0x6c7967656e657261ULL),
          v3_(key.k1 ^ 0x7465646279746573ULL) {
        if constexpr (OutBits == 128) v1_ ^= 0xee;
    }

    constexpr void write(std::span<const std::uint8_t> bytes) noexcept {
        std::size_t i = 0;
        while (i < bytes.size() && length_ % 8 != 0) add(bytes[i++]);
        // Whole words straight from the bytes: files are hashed whole, so this is most of the
        // work. The state lives in locals meanwhile: the bytes may alias the members, which
        // would be stored and reloaded every word.
        if (i + 8 <= bytes.size()) {
            std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
            const std::uint8_t* p = bytes.data();
            const std::size_t words = (bytes.size() - i) / 8;
            for (std::size_t w = 0; w < words; ++w, i += 8) {
                const std::uint64_t m = word_at(p + i);
                v3 ^= m;
                for (int r = 0; r < C; ++r) round(v0, v1, v2, v3);
                v0 ^= m;
            }
            v0_ = v0;
            v1_ = v1;
            v2_ = v2;
            v3_ = v3;
            length_ += 8 * words;
        }
        while (i < bytes.size()) add(bytes[i++]);
    }

    // The value as 8 little-endian bytes.
    constexpr void write_u64(std::uint64_t v) noexcept {
        std::array<std::uint8_t, 8> b{};
        for (std::size_t i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        write(b);
    }

    constexpr Result finish() const noexcept {
        SipHasher s = *this;
        s.compress(s.tail_ | (std::uint64_t{s.length_ & 0xff} << 56));
        s.v2_ ^= OutBits == 128 ? 0xee : 0xff;
        s.rounds(D);
        Result out{};
        out[0] = s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
        if constexpr (OutBits == 128) {
            s.v1_ ^= 0xdd;
            s.rounds(D);
            out[1] = s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
        }
        return out;
    }

private:
    // Eight bytes as a little-endian word: one load where it runs, not eight.
    static constexpr std::uint64_t word_at(const std::uint8_t* p) noexcept {
        if (std::is_constant_evaluated()) {
            std::uint64_t m = 0;
            for (std::size_t k = 0; k < 8; ++k) m |= std::uint64_t{p[k]} << (8 * k);
            return m;
        }
        std::uint64_t m;
        std::memcpy(&m, p, 8);
        if constexpr (std::endian::native == std::endian::big) m = std::byteswap(m);
        return m;
    }

    constexpr void add(std::uint8_t b) noexcept {
        tail_ |= std::uint64_t{b} << (8 * (length_ % 8));
        ++length_;
        if (length_ % 8 == 0) {
            compress(tail_);
            tail_ = 0;
        }
    }

    constexpr void compress(std::uint64_t m) noexcept {
        v3_ ^= m;
        rounds(C);
        v0_ ^= m;
    }

    static constexpr void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) noexcept {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    constexpr void rounds(int n) noexcept {
        for (int i = 0; i < n; ++i) round(v0_, v1_, v2_, v3_);
    }

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    std::uint64_t length_ = 0;
};

template <int C, int D>
constexpr std::uint64_t siphash64(SipKey key, std::span<const std::uint8_t> bytes) noexcept {
    SipHasher<C, D, 64> h(key);
    h.write(bytes);
    return h.finish()[0];
}

template <int C, int D>
constexpr std::array<std::uint64_t, 2> siphash128(SipKey key, std::span<const std::uint8_t> bytes) noexcept {
    SipHasher<C, D, 128> h(key);
    h.write(bytes);
    return h.finish();
}

// The content hash: SipHash-1-3, 128-bit output, ZORVA_SIP_KEY. The value is the first output
// word plus the second times 2^64; it orders and prints as that number.
struct Hash128 {
    std::array<std::uint64_t, 2> words{};  // in output order: low word, high word

    // 32 lower-case hexadecimal digits of the value, most significant first, zero-padded.
    std::string to_hex() const;

    // The value of exactly 32 hexadecimal digits of either case; none for any other text.
    static std::optional<Hash128> parse(std::string_view text) noexcept;

    friend bool operator==(const Hash128&, const Hash128&) = default;
    friend constexpr auto operator<=>(const Hash128& a, const Hash128& b) noexcept {
        if (auto c = a.words[1] <=> b.words[1]; c != 0) return c;
        return a.words[0] <=> b.words[0];
    }
};

using Hash128Hasher = SipHasher<1, 3, 128>;

Hash128 hash_bytes(std::span<const std::uint8_t> bytes) noexcept;
Hash128 hash_bytes(std::string_view text) noexcept;

}  // namespace zorva::base

// The words are already uniformly mixed: folding them is enough for hash tables.
template <>
struct std::hash<zorva::base::Hash128> {
    std::size_t operator()(const zorva::base::Hash128& h) const noexcept {
        return static_cast<std::size_t>(h.words[0] ^ (h.words[1] * 0x9e3779b97f4a7c15ULL));
    }
};
