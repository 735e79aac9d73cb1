/*
 * Fills the words that stand for a text in sorting, so that comparing integers in turn compares
 * the texts. Both name and optional keys end in text_words, which writes TEXT_WORDS words and
 * leaves the room for them to the caller.
 */
#include "query/key_words.h"

#include <algorithm>
#include <cstring>

#include "model/ascii.h"
#include "query/folded_search.h"
#include "query/lowered.h"

namespace zorva::catalog::query::detail {
namespace {

std::uint64_t big_endian(const unsigned char* bytes) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes, sizeof w);
    // The first byte must weigh most: "ab" with padding becomes 0x6162000000000000.
    return std::endian::native == std::endian::little ? std::byteswap(w) : w;
}

}  // namespace

void text_words(std::string_view s, std::size_t length, std::uint64_t* out) {
    if (s.size() >= TEXT_BYTES) {
        for (std::size_t w = 0; w + 1 < TEXT_WORDS; ++w)
            out[w] = big_endian(reinterpret_cast<const unsigned char*>(s.data()) + 8 * w);
    } else {
        std::array<unsigned char, TEXT_BYTES> bytes{};
        std::memcpy(bytes.data(), s.data(), s.size());
        for (std::size_t w = 0; w + 1 < TEXT_WORDS; ++w) out[w] = big_endian(bytes.data() + 8 * w);
    }
    // Texts over 24 bytes all get 25 here, so two that share their first 24 bytes have equal words
    // and need another comparison to order them.
    out[TEXT_WORDS - 1] = length > TEXT_BYTES ? LONG_TEXT : length;
}

void name_words(std::string_view name, std::uint64_t* out) {
    if (!is_ascii(name)) {
        text_words(lowered_by_character(name), out);
        return;
    }
    std::array<char, TEXT_BYTES> lowered{};
    const std::size_t n = std::min(name.size(), TEXT_BYTES);
    for (std::size_t i = 0; i < n; ++i) lowered[i] = model::detail::ascii_lower(name[i]);
    text_words(std::string_view(lowered.data(), n), name.size(), out);
}

void optional_text_words(const std::string* s, std::uint64_t* out) {
    // A held empty text starts with 1 and so sorts after a missing one. The caller provides
    // TEXT_WORDS + 1 words.
    out[0] = s ? 1 : 0;
    if (s) {
        text_words(*s, out + 1);
    } else {
        std::fill_n(out + 1, TEXT_WORDS, 0);
    }
}

}  // namespace zorva::catalog::query::detail
