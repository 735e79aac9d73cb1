#pragma once
// Sort keys spelled as 64-bit words whose unsigned order is the key's, shared by the browser's
// sort and the query index's kept orders: a text as its first bytes, big-endian and
// zero-padded, then a length word; the runs of bits in which such words differ; and the
// radix sort both make their orders with.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::catalog::query::detail {

// A text keeps this many leading bytes; a longer one's length word says only that it is longer.
inline constexpr std::size_t TEXT_BYTES = 24;
inline constexpr std::uint64_t LONG_TEXT = TEXT_BYTES + 1;
inline constexpr std::size_t TEXT_WORDS = TEXT_BYTES / 8 + 1;

constexpr std::uint64_t low_bits(unsigned n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

// The words of `s`, the text being `length` bytes long (s may be its kept bytes only).
// Padding sorts a prefix before its extensions; the length word separates a text from the
// same text followed by NUL bytes.
void text_words(std::string_view s, std::size_t length, std::uint64_t* out);
inline void text_words(std::string_view s, std::uint64_t* out) { text_words(s, s.size(), out); }
// The file name as the sort compares it: lowered character by character.
void name_words(std::string_view name, std::uint64_t* out);
// Whether held (one word), then the text's words; all 0 for none, which sorts first.
void optional_text_words(const std::string* s, std::uint64_t* out);

// f(low, length) for each run of set bits of `mask`, the most significant first.
template <class F>
void for_each_bit_run(std::uint64_t mask, F&& f) {
    while (mask != 0) {
        const unsigned high = 63 - static_cast<unsigned>(std::countl_zero(mask));
        const unsigned length = static_cast<unsigned>(std::countl_one(mask << (63 - high)));
        const unsigned low = high + 1 - length;
        f(low, length);
        mask &= ~(low_bits(length) << low);
    }
}

// Sorts `items` stably by `key(item)` (an unsigned 64-bit word), radix passes of 11 bits over
// the span of bits in which some two keys differ. `tmp` is as long as `items`; the answer is
// whichever of the two ends up holding the sorted items.
template <class T, class Key>
std::span<T> radix_sorted(std::span<T> items, std::span<T> tmp, Key key) {
    if (items.empty()) return items;
    std::uint64_t differ = 0;
    const std::uint64_t first = key(items[0]);
    for (const T& x : items) differ |= key(x) ^ first;
    if (differ == 0) return items;
    constexpr unsigned DIGIT = 11;
    constexpr std::uint64_t MASK = low_bits(DIGIT);
    const unsigned lowest = static_cast<unsigned>(std::countr_zero(differ));
    const unsigned highest = 63 - static_cast<unsigned>(std::countl_zero(differ));
    std::vector<std::size_t> count(std::size_t{1} << DIGIT);
    std::span<T> from = items, to = tmp;
    for (unsigned shift = lowest; shift <= highest; shift += DIGIT) {
        std::fill(count.begin(), count.end(), 0);
        for (const T& x : from) ++count[(key(x) >> shift) & MASK];
        std::size_t sum = 0;
        for (auto& c : count) sum += std::exchange(c, sum);
        for (const T& x : from) to[count[(key(x) >> shift) & MASK]++] = x;
        std::swap(from, to);
    }
    return from;
}

}  // namespace zorva::catalog::query::detail
