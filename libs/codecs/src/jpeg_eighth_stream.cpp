// The segments before the scan, checked as strictly as libjpeg checks them, and the scan's
// data unstuffed.

#include "jpeg_eighth_stream.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace zorva::codecs::jpeg::eighth {

namespace {

// The caller must have checked that `at + 1` lies inside `b`.
std::uint32_t be16(Bytes b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }

// A decoded code: how many bits it takes and the symbol it stands for.
struct Code {
    int length, symbol;
};

// The code at the front of the `width` low bits of `window`, when it lies within them.
std::optional<Code> code_at(const Huffman& t, std::uint32_t window, int width) {
    // Shortest length first, as in symbol(): the leading bits of a longer code always exceed
    // `maxcode` of the shorter lengths. A length without codes has maxcode -1, which no prefix can
    // match.
    for (int len = 1; len <= std::min(width, 16); ++len) {
        const auto code = static_cast<std::int32_t>(window >> (width - len));
        if (code <= t.maxcode[len]) return Code{len, t.values[static_cast<std::size_t>(code + t.offset[len])]};
    }
    return std::nullopt;
}

// How far a coefficient's code moves in the block: past its run and itself, past sixteen
// zeros, or to the end.
std::uint32_t move_of(int rs) {
    // Symbol 0x23 (run 2, size 3) moves 3 places, 0xF0 moves 16, and 0x00 gives SKIP_END. Size 0
    // with a run of 1 to 14 also counts as an end of block, as it does in read_block.
    const int r = rs >> 4, z = rs & 15;
    return static_cast<std::uint32_t>(z ? r + 1 : r == 15 ? 16 : SKIP_END);
}

// Decodes each possible run of VALUE_BITS bits ahead of time. With a 2-bit code of size 3, `rest`
// is 11 - 2 - 3 = 6. Extra bits 101 give 5, which is at least 4 and stays 5; 010 gives 2, which is
// below 4 and becomes 2 - 8 + 1 = -5.
void fill_value(Huffman& t, bool dc) {
    t.value.assign(std::size_t{1} << VALUE_BITS, 0);
    for (std::uint32_t w = 0; w < t.value.size(); ++w) {
        const auto c = code_at(t, w, VALUE_BITS);
        if (!c) continue;
        // A DC symbol is a size as a whole. One above 15 cannot fit in the window, so its entry
        // stays 0 and read_block refuses it after decoding it with symbol().
        const int z = dc ? c->symbol : c->symbol & 15;
        if (c->length + z > VALUE_BITS) continue;
        const int rest = VALUE_BITS - c->length - z;
        const auto extra = static_cast<int>((w >> rest) & ((1u << z) - 1));
        const int v = z == 0 ? 0 : extra < (1 << (z - 1)) ? extra - (1 << z) + 1 : extra;
        // A filled entry is never 0, because the code length is at least 1; read_block relies on
        // that to tell it from a missing one. An AC code of size 0 leaves bit 15 clear, which
        // sends its zero to the scratch tap.
        t.value[w] = static_cast<std::uint32_t>(static_cast<std::uint16_t>(v)) << 16 | (z ? 1u << 15 : 0u) |
                     (dc ? 0u : move_of(c->symbol)) << 8 | static_cast<std::uint32_t>(c->length + z);
    }
}

// Packs as many whole AC codes as fit in SKIP_BITS bits. If a 2-bit code has symbol 0x01, it takes
// 3 bits and moves 1 place, so four of them in a row give 12 bits used and a move of 4, with 3
// bits and a move of 1 kept for the first alone.
void fill_skip(Huffman& t) {
    t.skip.assign(std::size_t{1} << SKIP_BITS, 0);
    for (std::uint32_t w = 0; w < t.skip.size(); ++w) {
        std::uint32_t entry = 0, used = 0, move = 0;
        while (true) {
            // Once all the bits are used the width is 0, code_at finds nothing and the loop ends.
            const int width = SKIP_BITS - static_cast<int>(used);
            const auto c = code_at(t, w & ((1u << width) - 1), width);
            if (!c || c->length + (c->symbol & 15) > width) break;
            const std::uint32_t bits = static_cast<std::uint32_t>(c->length + (c->symbol & 15)), step = move_of(c->symbol);
            // Kept apart for the last places of a block: when the whole group would reach place
            // 64, read_block takes this first code alone.
            if (used == 0) entry = bits << 16 | step << 21;
            if (step == SKIP_END) {
                // The end of block adds its bits but no move, so read_block's check that the group
                // stays within the block still passes and bit 12 ends the block.
                used += bits;
                entry |= 1u << 12;
                break;
            }
            // The codes taken together never reach the end of a block: the decoder takes them
            // only while they keep within it.
            if (move + step > 63) break;
            move += step;
            used += bits;
        }
        if (used) t.skip[w] = entry | move << 5 | used;
    }
}

// Numbers the codes canonically: consecutive within a length, then doubled for the next length.
// `counts` must hold 16 entries whose sum is the size of `values`, which parse checks first. On
// false the table is half built and `present` stays false.
bool build(Huffman& t, Bytes counts, Bytes values, bool dc) {
    t = Huffman{};
    t.values.assign(values.begin(), values.end());
    std::int32_t code = 0, k = 0;
    for (int len = 1; len <= 16; ++len) {
        const int n = counts[len - 1];
        // More codes than the length has room for, or the all-ones code: libjpeg refuses both.
        if (code + n >= (1 << len)) return false;
        // Turns a code into its index in `values`. With counts 0, 1, 5 the 2-bit code is 00 and
        // the 3-bit codes run from 010 to 110, so offset[3] is 1 - 2 = -1 and code 100 reads
        // values[3].
        t.offset[len] = k - code;
        for (int i = 0; i < n; ++i, ++k, ++code) {
            if (len <= FAST_BITS) {
                const int shift = FAST_BITS - len;
                // Each index that begins with this code gets its entry: a 3-bit code fills 128 of
                // the 1024. The length in the high byte keeps the entry from being 0 even for
                // symbol 0.
                for (int f = 0; f < (1 << shift); ++f)
                    t.fast[(static_cast<std::size_t>(code) << shift) | f] =
                        static_cast<std::uint16_t>(len << 8 | t.values[k]);
            }
        }
        t.maxcode[len] = n ? code - 1 : -1;
        code <<= 1;
    }
    // Both fills decode through `maxcode`, `offset` and `values`, so they must follow the loop. A
    // DC table's `skip` stays empty and must not be indexed.
    fill_value(t, dc);
    if (!dc) fill_skip(t);
    t.present = true;
    return true;
}

}  // namespace

// Walks the segments and succeeds only at a valid scan header. Tables may come before or after the
// frame header, and a later one replaces an earlier one of the same number. That the tables a
// component names were defined is not checked here; `present` and `quant_present` tell.
std::optional<Header> parse(Bytes b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    Header h;
    bool frame = false;
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) return std::nullopt;
        const std::uint8_t code = b[i + 1];
        // A fill byte: step by one, since the second 0xFF may itself begin the marker.
        if (code == 0xFF) {
            ++i;
            continue;
        }
        // These markers stand alone, with no length field behind them.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            i += 2;
            continue;
        }
        if (code == 0xD9 || code == 0xD8) return std::nullopt;
        // Only the segments libjpeg reads or skips in a baseline file: progressive, lossless and
        // arithmetic frames are libjpeg's, and any other segment stops it.
        const bool known = code == 0xC0 || code == 0xC1 || code == 0xC4 || code == 0xDB || code == 0xDD ||
                           code == 0xDA || code == 0xDC || code == 0xFE || (code >= 0xE0 && code <= 0xEF);
        if (!known) return std::nullopt;
        const std::size_t len = be16(b, i + 2);
        // The length counts its own two bytes but not the marker's, so 2 means an empty payload.
        if (len < 2 || i + 2 + len > b.size()) return std::nullopt;
        const Bytes p = b.subspan(i + 4, len - 2);
        // Moved on before the segment is read, so at the scan header `i` is already the first byte
        // of the entropy-coded data.
        i += 2 + len;
        if (code == 0xC0 || code == 0xC1) {
            if (frame || p.size() < 6 || p[0] != 8) return std::nullopt;
            frame = true;
            h.height = be16(p, 1);
            h.width = be16(p, 3);
            const std::size_t n = p[5];
            // libjpeg refuses any segment whose length is not exactly its content's.
            if ((n != 1 && n != 3) || p.size() != 6 + 3 * n) return std::nullopt;
            for (std::size_t c = 0; c < n; ++c) {
                Component comp;
                comp.id = p[6 + 3 * c];
                comp.h = static_cast<std::uint8_t>(p[7 + 3 * c] >> 4);
                comp.v = static_cast<std::uint8_t>(p[7 + 3 * c] & 15);
                comp.tq = p[8 + 3 * c];
                if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4 || comp.tq > 3) return std::nullopt;
                h.comps.push_back(comp);
            }
        } else if (code == 0xC4) {
            std::size_t at = 0;
            // One segment may hold several tables, each a class and number byte, 16 counts and the
            // symbols. Fewer than 17 bytes left over fail the check after the loop.
            while (at + 17 <= p.size()) {
                const std::uint8_t tc = p[at] >> 4, th = p[at] & 15;
                std::size_t total = 0;
                for (int k = 0; k < 16; ++k) total += p[at + 1 + k];
                if (tc > 1 || th > 3 || total > 256 || at + 17 + total > p.size()) return std::nullopt;
                if (!build(tc == 0 ? h.dc[th] : h.ac[th], p.subspan(at + 1, 16), p.subspan(at + 17, total), tc == 0))
                    return std::nullopt;
                at += 17 + total;
            }
            if (at != p.size()) return std::nullopt;
        } else if (code == 0xDB) {
            std::size_t at = 0;
            while (at < p.size()) {
                const std::uint8_t pq = p[at] >> 4, tq = p[at] & 15;
                const std::size_t need = pq ? 128 : 64;
                if (pq > 1 || tq > 3 || at + 1 + need > p.size()) return std::nullopt;
                for (std::size_t k = 0; k < 64; ++k) {
                    const std::uint32_t value = pq ? be16(p, at + 1 + 2 * k) : p[at + 1 + k];
                    if (value > 32767) return std::nullopt;  // libjpeg's 16-bit multiplier would wrap
                    // The file lists the quantisers in stream order; NATURAL puts them in the row
                    // and column order idct_quant indexes.
                    h.quant[tq][NATURAL[k]] = static_cast<std::uint16_t>(value);
                }
                h.quant_present[tq] = true;
                at += 1 + need;
            }
        } else if (code == 0xDD) {
            if (p.size() != 2) return std::nullopt;
            h.restart = be16(p, 0);
        } else if (code == 0xE0) {
            if (p.size() >= 5 && std::memcmp(p.data(), "JFIF\0", 5) == 0) h.jfif = true;
        } else if (code == 0xEE) {
            if (p.size() >= 12 && std::memcmp(p.data(), "Adobe", 5) == 0) {
                h.adobe = true;
                h.adobe_transform = p[11];
            }
        } else if (code == 0xDA) {
            // The components are matched against the frame's, so the frame header has to come
            // first.
            if (!frame || p.empty()) return std::nullopt;
            const std::size_t n = p[0];
            if (n != h.comps.size() || p.size() != 1 + 2 * n + 3) return std::nullopt;
            for (std::size_t c = 0; c < n; ++c) {
                // One scan with every component, in frame order.
                if (p[1 + 2 * c] != h.comps[c].id) return std::nullopt;
                h.comps[c].td = p[2 + 2 * c] >> 4;
                h.comps[c].ta = p[2 + 2 * c] & 15;
                if (h.comps[c].td > 3 || h.comps[c].ta > 3) return std::nullopt;
            }
            const std::size_t s = 1 + 2 * n;
            // A sequential scan covers coefficients 0 to 63 with no successive approximation.
            if (p[s] != 0 || p[s + 1] != 63 || p[s + 2] != 0) return std::nullopt;
            h.data = i;
            return h;
        }
    }
    return std::nullopt;
}

// `from` must not lie beyond the end of `b`, since it is subtracted from the size; the `data` that
// parse gives meets this.
Unstuffed unstuff(Bytes b, std::size_t from) {
    Unstuffed u;
    // Unstuffing only drops bytes, so this bound, with the 8 zeros, is enough for the whole
    // result.
    u.bytes.reserve(b.size() - from + 8);
    std::size_t i = from;
    while (i < b.size()) {
        const auto* at = static_cast<const std::uint8_t*>(std::memchr(b.data() + i, 0xFF, b.size() - i));
        const std::size_t next = at ? static_cast<std::size_t>(at - b.data()) : b.size();
        u.bytes.insert(u.bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(i),
                       b.begin() + static_cast<std::ptrdiff_t>(next));
        i = next;
        if (i >= b.size()) break;
        // A run of 0xFF counts as one, and the byte after it decides: 12 FF 00 34 becomes 12 FF
        // 34.
        std::size_t j = i + 1;
        while (j < b.size() && b[j] == 0xFF) ++j;
        if (j >= b.size()) break;
        if (b[j] == 0x00) {
            u.bytes.push_back(0xFF);
            i = j + 1;
        } else if (b[j] >= 0xD0 && b[j] <= 0xD7) {
            // The offset counts unstuffed bytes: it is where the next interval's data begins in
            // `u.bytes`.
            u.restarts.push_back(u.bytes.size());
            u.restart_numbers.push_back(static_cast<std::uint8_t>(b[j] - 0xD0));
            i = j + 1;
        } else {
            // Any other marker ends the data. If the file runs out first, `ends_cleanly` stays
            // false.
            u.ends_cleanly = b[j] == 0xD9;
            break;
        }
    }
    // Bits::refill() loads eight bytes at once and may start at the byte just past the data; these
    // zeros keep that load inside the buffer.
    u.bytes.insert(u.bytes.end(), 8, 0);
    return u;
}

}  // namespace zorva::codecs::jpeg::eighth
