#include "index/order_keys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace zorva::catalog::index::detail {
namespace {

constexpr std::size_t TEXT_BYTES = 24;

std::uint64_t low_bits(unsigned n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

struct Keyed {
    std::uint64_t key;
    std::uint32_t slot;
};

}  // namespace

std::vector<std::uint32_t> stably_by(const std::vector<std::uint32_t>& order, const std::vector<std::uint64_t>& key) {
    const std::size_t n = order.size();
    if (n < 2) return order;
    // The keys laid beside the slots in the order's sequence, so that each pass reads them in a row.
    std::vector<Keyed> from(n), to(n);
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < n; ++i) {
        from[i] = Keyed{key[order[i]], order[i]};
        differ |= from[i].key ^ from[0].key;
    }
    if (differ != 0) {
        constexpr unsigned DIGIT = 11;
        std::vector<std::uint32_t> count(std::size_t{1} << DIGIT);
        const unsigned lowest = static_cast<unsigned>(std::countr_zero(differ));
        const unsigned highest = 63 - static_cast<unsigned>(std::countl_zero(differ));
        for (unsigned shift = lowest; shift <= highest; shift += DIGIT) {
            std::fill(count.begin(), count.end(), 0);
            for (const Keyed& x : from) ++count[(x.key >> shift) & low_bits(DIGIT)];
            std::uint32_t sum = 0;
            for (auto& c : count) sum += std::exchange(c, sum);
            for (const Keyed& x : from) to[count[(x.key >> shift) & low_bits(DIGIT)]++] = x;
            from.swap(to);
        }
    }
    std::vector<std::uint32_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = from[i].slot;
    return out;
}

TextKeys::TextKeys(std::size_t slots) : rows_(slots * WORDS, 0) {}

void TextKeys::set(std::size_t slot, const std::string* text) {
    std::uint64_t* row = rows_.data() + slot * WORDS;
    if (!text) {
        std::fill_n(row, WORDS, 0);
        return;
    }
    std::array<unsigned char, TEXT_BYTES> bytes{};
    const std::size_t n = std::min(text->size(), TEXT_BYTES);
    std::memcpy(bytes.data(), text->data(), n);
    // Big-endian words, zero-padded: padding puts a prefix before its extensions, and the
    // length tells a text from the same text followed by NUL bytes.
    row[0] = 1;
    for (std::size_t w = 0; w < 3; ++w) {
        std::uint64_t v = 0;
        std::memcpy(&v, bytes.data() + 8 * w, sizeof v);
        row[1 + w] = std::endian::native == std::endian::little ? std::byteswap(v) : v;
    }
    row[4] = text->size();
    too_long_ |= text->size() > TEXT_BYTES ? 1 : 0;
}

std::optional<std::vector<std::uint64_t>> TextKeys::packed() const { return packed({this}); }

std::optional<std::vector<std::uint64_t>> TextKeys::packed(const std::vector<const TextKeys*>& parts) {
    std::size_t n = 0;
    const std::uint64_t* first = nullptr;  // a held text's row
    for (const TextKeys* part : parts) {
        if (part->too_long_) return std::nullopt;
        n += part->rows_.size() / WORDS;
        for (std::size_t i = 0; !first && i < part->rows_.size(); i += WORDS)
            if (part->rows_[i] != 0) first = part->rows_.data() + i;
    }
    // The bits in which held texts differ; a missing one is below them all whatever its bytes,
    // so it differs in whether held alone.
    std::array<std::uint64_t, WORDS> differ{};
    for (const TextKeys* part : parts)
        for (std::size_t i = 0; i < part->rows_.size(); i += WORDS) {
            if (part->rows_[i] == 0) {
                differ[0] |= first ? 1 : 0;
                continue;
            }
            for (std::size_t c = 1; c < WORDS; ++c) differ[c] |= part->rows_[i + c] ^ first[c];
        }
    unsigned bits = 0;
    for (const std::uint64_t d : differ) bits += static_cast<unsigned>(std::popcount(d));
    if (bits > 64) return std::nullopt;
    // The runs of differing bits, most significant first: leaving out bits that no two texts
    // differ in keeps their order.
    struct Piece {
        std::size_t column;
        unsigned low, length;
    };
    std::vector<Piece> pieces;
    for (std::size_t c = 0; c < WORDS; ++c) {
        for (std::uint64_t mask = differ[c]; mask != 0;) {
            const unsigned high = 63 - static_cast<unsigned>(std::countl_zero(mask));
            const unsigned length = static_cast<unsigned>(std::countl_one(mask << (63 - high)));
            const unsigned low = high + 1 - length;
            pieces.push_back(Piece{c, low, length});
            mask &= ~(low_bits(length) << low);
        }
    }
    std::vector<std::uint64_t> out;
    out.reserve(n);
    for (const TextKeys* part : parts)
        for (std::size_t i = 0; i < part->rows_.size(); i += WORDS) {
            const std::uint64_t* row = part->rows_.data() + i;
            std::uint64_t key = 0;
            if (row[0] == 0) {  // none: the least
                out.push_back(0);
                continue;
            }
            for (const Piece& p : pieces)
                key = (p.length >= 64 ? 0 : key << p.length) | ((row[p.column] >> p.low) & low_bits(p.length));
            out.push_back(key);
        }
    return out;
}

}  // namespace zorva::catalog::index::detail
