// The lossless encoder: differences for the whole block first, then one optimal Huffman
// table per component (T.81 Annex K.2), then the entropy data.
#include <algorithm>

#include "zorva/ljpeg/huffman_table.h"
#include "zorva/ljpeg/ljpeg.h"

namespace zorva::ljpeg {

namespace {

// Packs codes most significant bit first. Fewer than 8 bits stay pending between calls, so bytes
// appended to the vector directly land in the right order only after flush().
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void put(std::uint32_t bits, int n) {
        acc_ = (acc_ << n) | (bits & ((1u << n) - 1));
        count_ += n;
        while (count_ >= 8) {
            count_ -= 8;
            emit(static_cast<std::uint8_t>(acc_ >> count_));
        }
        acc_ &= (std::uint64_t{1} << count_) - 1;
    }
    // Completes the last byte with 1-bits.
    void flush() {
        // With 3 bits pending this puts five 1-bits; on a byte boundary it adds nothing.
        if (count_ > 0) put((1u << (8 - count_)) - 1, 8 - count_);
    }

private:
    void emit(std::uint8_t b) {
        out_.push_back(b);
        // A data 0xFF gets a zero byte after it, so a decoder cannot take it for a marker.
        if (b == 0xFF) out_.push_back(0x00);
    }
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    int count_ = 0;
};

// The bit length of the magnitude: 5 and -5 both give 3. Zero is handled first because
// __builtin_clz is undefined for 0.
int category(std::int32_t d) {
    if (d == 0) return 0;
    if (d == 32768 || d == -32768) return 16;
    return 32 - __builtin_clz(static_cast<std::uint32_t>(d < 0 ? -d : d));
}

// Reduces a difference modulo 65536 to -32767..32768. Sample 65000 predicted as 100 gives 64900,
// folded to -636; a decoder's 16-bit sum of 100 and -636 is 65000 again.
std::int32_t fold(std::int32_t diff) {
    const std::int32_t x = diff & 0xFFFF;
    return x > 32768 ? x - 65536 : x;
}

// Lossless differences code categories 0 to 16.
HuffmanTable optimal_table(const std::array<std::uint64_t, 17>& counts) {
    // Symbols 17 to 255 keep a zero count. The call below is qualified because this function hides
    // the namespace's own optimal_table.
    std::array<std::uint64_t, 256> all{};
    std::copy(counts.begin(), counts.end(), all.begin());
    return ljpeg::optimal_table(all);
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

// Codes of one length are consecutive, and the next length continues from the doubled value: one
// code of length 2 and two of length 3 become 00, 010 and 011. The result is indexed by symbol,
// not by position in huffval.
std::array<Code, 17> canonical_codes(std::span<const std::uint8_t, 16> bits, std::span<const std::uint8_t> huffval) {
    std::array<Code, 17> codes{};
    std::uint32_t code = 0;
    std::size_t k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < bits[static_cast<std::size_t>(len - 1)] && k < huffval.size(); ++i, ++k, ++code)
            if (huffval[k] <= 16) codes[huffval[k]] = Code{static_cast<std::uint16_t>(code), static_cast<std::uint8_t>(len)};
        code <<= 1;
    }
    return codes;
}

// samples holds width * height * components values, interleaved by component. The tables precede
// the scan in the stream yet depend on every difference, so the differences are all kept before
// the first byte is written.
std::vector<std::uint8_t> encode(std::span<const std::uint16_t> samples, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t components, std::uint32_t precision, std::uint32_t selection,
                                 std::uint32_t restart_interval) {
    const std::size_t nc = components, w = width;
    // Half the sample range, the prediction where no neighbour may be used: 8192 for 14 bits.
    const std::int32_t init = 1 << (precision - 1);
    std::vector<std::int32_t> diffs(samples.size());
    std::vector<std::size_t> restarts;  // sample positions where a restart interval begins

    std::size_t start_row = 0;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint16_t* row = samples.data() + y * w * nc;
        const std::uint16_t* above = row - w * nc;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t pixel = y * w + x;
            // The interval counts pixels and may begin mid-row. With width 100 and interval 150,
            // pixel 150 sits at column 50 of row 1; the rest of that row predicts from the left,
            // and row 2 can look above again.
            const bool fresh = pixel == 0 || (restart_interval && pixel % restart_interval == 0);
            if (fresh) {
                start_row = y;
                if (pixel) restarts.push_back(pixel * nc);
            }
            for (std::size_t c = 0; c < nc; ++c) {
                const std::size_t i = x * nc + c;
                std::int32_t p;
                if (fresh) p = init;
                else if (y == start_row) p = row[i - nc];
                else if (x == 0) p = above[i];
                else {
                    const std::int32_t ra = row[i - nc], rb = above[i], rc = above[i - nc];
                    switch (selection) {
                        case 1: p = ra; break;
                        case 2: p = rb; break;
                        case 3: p = rc; break;
                        case 4: p = ra + rb - rc; break;
                        case 5: p = ra + ((rb - rc) >> 1); break;
                        case 6: p = rb + ((ra - rc) >> 1); break;
                        default: p = (ra + rb) >> 1; break;
                    }
                }
                diffs[pixel * nc + c] = fold(static_cast<std::int32_t>(row[i]) - p);
            }
        }
    }

    std::vector<std::array<std::uint64_t, 17>> hist(nc);
    for (std::size_t i = 0; i < diffs.size(); ++i) ++hist[i % nc][static_cast<std::size_t>(category(diffs[i]))];
    std::vector<HuffmanTable> tables;
    std::vector<std::array<Code, 17>> codes;
    for (std::size_t c = 0; c < nc; ++c) {
        tables.push_back(optimal_table(hist[c]));
        codes.push_back(canonical_codes(tables.back().bits, tables.back().huffval));
    }

    std::vector<std::uint8_t> out;
    out.reserve(samples.size() * 2 + 1024);
    out.insert(out.end(), {0xFF, 0xD8, 0xFF, 0xC3});
    put16(out, 8 + 3 * components);
    out.push_back(static_cast<std::uint8_t>(precision));
    put16(out, height);
    put16(out, width);
    out.push_back(static_cast<std::uint8_t>(components));
    for (std::size_t c = 0; c < nc; ++c) out.insert(out.end(), {static_cast<std::uint8_t>(c + 1), 0x11, 0});
    for (std::size_t c = 0; c < nc; ++c) {
        out.insert(out.end(), {0xFF, 0xC4});
        // 19 covers the length field, the class and id byte and the 16 counts.
        put16(out, 19 + static_cast<std::uint32_t>(tables[c].huffval.size()));
        // Class 0 in the high nibble, table id in the low one; the scan header refers to the same
        // table as c * 16.
        out.push_back(static_cast<std::uint8_t>(c));
        out.insert(out.end(), tables[c].bits.begin(), tables[c].bits.end());
        out.insert(out.end(), tables[c].huffval.begin(), tables[c].huffval.end());
    }
    if (restart_interval) {
        out.insert(out.end(), {0xFF, 0xDD, 0, 4});
        put16(out, restart_interval);
    }
    out.insert(out.end(), {0xFF, 0xDA});
    put16(out, 6 + 2 * components);
    out.push_back(static_cast<std::uint8_t>(components));
    for (std::size_t c = 0; c < nc; ++c) out.insert(out.end(), {static_cast<std::uint8_t>(c + 1), static_cast<std::uint8_t>(c * 16)});
    out.insert(out.end(), {static_cast<std::uint8_t>(selection), 0, 0});

    BitWriter bw(out);
    std::size_t next_restart = 0;
    std::uint8_t rst = 0;
    for (std::size_t i = 0; i < diffs.size(); ++i) {
        if (next_restart < restarts.size() && restarts[next_restart] == i) {
            // Pending bits must go out before the marker, which bypasses the writer so that its
            // 0xFF is not stuffed.
            bw.flush();
            out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(0xD0 + rst)});
            rst = (rst + 1) & 7;
            ++next_restart;
        }
        const std::int32_t d = diffs[i];
        const int n = category(d);
        const Code& code = codes[i % nc][static_cast<std::size_t>(n)];
        bw.put(code.code, code.length);
        // Category 16 needs no extra bits because fold leaves only 32768 there. A negative value
        // is sent as the low n bits of d - 1: for -5, n is 3 and -6 ends in 010.
        if (n >= 1 && n <= 15) bw.put(static_cast<std::uint32_t>(d < 0 ? d - 1 : d), n);
    }
    bw.flush();
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

}  // namespace zorva::ljpeg
