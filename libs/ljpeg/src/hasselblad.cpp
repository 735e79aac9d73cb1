// Selection value 8: Hasselblad's pairwise coding over 32-bit little-endian words.
#include "header.h"
#include "output.h"

namespace zorva::ljpeg::detail {

namespace {

// A difference of category n (0 to 16) read after its code; -1 category means invalid.
inline std::int32_t pair_difference(WordBits& wb, int n) {
    if (n == 0) return 0;
    // Here category 16 is followed by 16 bits that are skipped, unlike the output of encode, which
    // writes none.
    if (n == 16) {
        wb.ensure(16);
        wb.skip(16);
        return 32768;
    }
    wb.ensure(n);
    return extend(wb.get(n), n);
}

}  // namespace

std::expected<std::vector<std::uint16_t>, Error> decode_hasselblad(const Header& h, std::span<const std::uint8_t> bytes,
                                                                      std::uint64_t max_samples) {
    // Rejecting odd widths here is what keeps row[x + 1] inside the row.
    if (auto ok = hasselblad_frame(h); !ok) return std::unexpected(ok.error());
    const std::uint64_t total = std::uint64_t{h.width} * h.height;
    // Must pass before the output is allocated, as that size comes from the header alone.
    if (auto ok = check_size(h, bytes.size(), total, max_samples); !ok) return std::unexpected(ok.error());
    const auto& table = h.tables[h.scan_tables[0]];
    if (!table) return corrupt("scan uses an undefined Huffman table");

    std::vector<std::uint16_t> out = zeroed_samples(total);
    WordBits wb(bytes, h.data_start);
    for (std::size_t y = 0; y < h.height; ++y) {
        // Even and odd columns keep separate predictors, a and b, restarted at mid-range on each
        // row.
        std::uint32_t a = 32768, b = 32768;
        std::uint16_t* row = out.data() + y * h.width;
        for (std::size_t x = 0; x < h.width; x += 2) {
            // Both codes come before both value fields, so the order of these four reads is fixed.
            // decode needs 16 bits held, hence the refill before each.
            wb.ensure(16);
            const int n1 = table->decode(wb);
            wb.ensure(16);
            const int n2 = table->decode(wb);
            if (n1 < 0 || n2 < 0) return corrupt("invalid Huffman code");
            if (n1 > 16 || n2 > 16) return corrupt("invalid difference category");
            const std::int32_t d1 = pair_difference(wb, n1);
            const std::int32_t d2 = pair_difference(wb, n2);
            // Sums wrap modulo 65536: 65535 plus 3 gives 2.
            a = (a + static_cast<std::uint32_t>(d1)) & 0xFFFF;
            b = (b + static_cast<std::uint32_t>(d2)) & 0xFFFF;
            row[x] = static_cast<std::uint16_t>(a);
            row[x + 1] = static_cast<std::uint16_t>(b);
        }
        // Padding zeros enter below the real bits, so more padding supplied than bits still held
        // means some was consumed: fill 32 with 20 bits held means 12 were used.
        if (wb.fill() > static_cast<std::uint64_t>(wb.bits())) return corrupt("entropy data exhausted");
    }
    return out;
}

}  // namespace zorva::ljpeg::detail
