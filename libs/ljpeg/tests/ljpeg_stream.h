// Lossless JPEG streams assembled segment by segment, for the layouts our encoder never writes.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zorva::ljpeg::test {

struct Stream {
    std::vector<std::uint8_t> b{0xFF, 0xD8};

    void segment(std::uint8_t code, std::initializer_list<std::uint8_t> payload) {
        segment(code, std::vector<std::uint8_t>(payload));
    }
    void segment(std::uint8_t code, const std::vector<std::uint8_t>& payload) {
        b.insert(b.end(), {0xFF, code});
        const std::size_t len = payload.size() + 2;
        b.push_back(static_cast<std::uint8_t>(len >> 8));
        b.push_back(static_cast<std::uint8_t>(len));
        b.insert(b.end(), payload.begin(), payload.end());
    }
    // SOF3 with components (id, sampling).
    void sof3(std::uint8_t precision, std::uint16_t height, std::uint16_t width,
              std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> comps) {
        std::vector<std::uint8_t> p{precision, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                                    static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
                                    static_cast<std::uint8_t>(comps.size())};
        for (const auto& [id, s] : comps) p.insert(p.end(), {id, s, 0});
        segment(0xC3, p);
    }
    // A DC table with `counts` codes per length 1..16 and the given symbols.
    void dht(std::uint8_t id, const std::array<std::uint8_t, 16>& counts, const std::vector<std::uint8_t>& symbols) {
        std::vector<std::uint8_t> p{id};
        p.insert(p.end(), counts.begin(), counts.end());
        p.insert(p.end(), symbols.begin(), symbols.end());
        segment(0xC4, p);
    }
    // The table used by the fixtures: categories 0 to 16 as the 5-bit codes 0 to 16.
    void dht_flat(std::uint8_t id) {
        std::vector<std::uint8_t> syms;
        for (std::uint8_t s = 0; s <= 16; ++s) syms.push_back(s);
        dht(id, {0, 0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, syms);
    }
    // SOS with components (id, table byte), selection value and point transform.
    void sos(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> comps, std::uint8_t ss, std::uint8_t pt = 0) {
        std::vector<std::uint8_t> p{static_cast<std::uint8_t>(comps.size())};
        for (const auto& [id, t] : comps) p.insert(p.end(), {id, t});
        p.insert(p.end(), {ss, 0, pt});
        segment(0xDA, p);
    }
    void data(const std::vector<std::uint8_t>& bytes) { b.insert(b.end(), bytes.begin(), bytes.end()); }
};

// Bits written most significant first; `word_le` packs them as 32-bit little-endian words
// (Hasselblad), otherwise as JPEG bytes with 0xFF stuffing.
struct Bits {
    std::vector<bool> bits;
    void put(std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bits.push_back((v >> i) & 1);
    }
    // Category code of the flat table, then the difference's bits.
    void diff(std::int32_t d) {
        int n = 0;
        if (d == 32768) n = 16;
        else for (std::int32_t a = d < 0 ? -d : d; a; a >>= 1) ++n;
        put(static_cast<std::uint32_t>(n), 5);
        if (n >= 1 && n <= 15) put(static_cast<std::uint32_t>(d < 0 ? d - 1 : d), n);
    }
    std::vector<std::uint8_t> jpeg_bytes() const {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < bits.size(); i += 8) {
            std::uint8_t b = 0;
            for (std::size_t k = 0; k < 8; ++k) b = static_cast<std::uint8_t>(b << 1 | (i + k < bits.size() ? bits[i + k] : 1));
            out.push_back(b);
            if (b == 0xFF) out.push_back(0);
        }
        return out;
    }
    std::vector<std::uint8_t> words_le() const {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < bits.size(); i += 32) {
            std::uint32_t w = 0;
            for (std::size_t k = 0; k < 32; ++k) w = w << 1 | (i + k < bits.size() ? bits[i + k] : 0);
            for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
        }
        return out;
    }
};

}  // namespace zorva::ljpeg::test
