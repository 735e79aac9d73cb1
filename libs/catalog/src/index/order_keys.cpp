#include "index/order_keys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>

#include "query/key_words.h"

namespace zorva::catalog::index::detail {
namespace {

using query::detail::low_bits;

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
    for (std::size_t i = 0; i < n; ++i) from[i] = Keyed{key[order[i]], order[i]};
    const auto sorted = query::detail::radix_sorted(std::span(from), std::span(to), [](const Keyed& x) { return x.key; });
    std::vector<std::uint32_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = sorted[i].slot;
    return out;
}

TextKeys::TextKeys(std::size_t slots) : rows_(slots * WORDS, 0) {}

void TextKeys::set(std::size_t slot, const std::string* text) {
    std::uint64_t* row = rows_.data() + slot * WORDS;
    query::detail::optional_text_words(text, row);
    too_long_ |= row[WORDS - 1] == query::detail::LONG_TEXT ? 1 : 0;
}

void TextKeys::set_name(std::size_t slot, std::string_view name) {
    std::uint64_t* row = rows_.data() + slot * WORDS;
    row[0] = 1;
    query::detail::name_words(name, row + 1);
    too_long_ |= row[WORDS - 1] == query::detail::LONG_TEXT ? 1 : 0;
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
    for (std::size_t c = 0; c < WORDS; ++c)
        query::detail::for_each_bit_run(differ[c], [&](unsigned low, unsigned length) { pieces.push_back(Piece{c, low, length}); });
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
