#pragma once
// Looking for an already folded word in the folded form of a text, without folding
// (or copying) texts that are plain ASCII: folding ASCII text only lower-cases its
// letters, and a text with any other byte is folded as usual.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zorva::catalog::query {
struct PhotoText;
}  // namespace zorva::catalog::query

namespace zorva::catalog::query::detail {

inline bool is_ascii(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t seen = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        seen |= w;
    }
    for (; n > 0; ++p, --n) seen |= static_cast<unsigned char>(*p);
    return (seen & 0x8080808080808080ull) == 0;
}

// Where `lower` (holding no ASCII capital) first occurs in the ASCII text `hay` with its
// letters lower-cased; npos when nowhere. An empty `lower` occurs at 0.
std::size_t find_ascii_lower(std::string_view hay, std::string_view lower);

// Whether `text`, its ASCII letters lower-cased, starts or ends with `lower`.
bool starts_ascii_lower(std::string_view text, std::string_view lower);
bool ends_ascii_lower(std::string_view text, std::string_view lower);

// A folded word, with what every search for it needs worked out once.
struct Needle {
    std::string text;
    bool ascii = true;
    // ASCII, not empty, starting with neither a NUL byte nor a capital: one pass of
    // scan_ascii_lower decides every ASCII text.
    bool scannable = false;
    explicit Needle(std::string folded)
        : text(std::move(folded)), ascii(is_ascii(text)),
          scannable(ascii && !text.empty() && text.front() != '\0' && !(text.front() >= 'A' && text.front() <= 'Z')) {}
};

// Whether fold_text(haystack) contains `folded_word`.
bool contains_folded(std::string_view haystack, std::string_view folded_word);
inline bool contains_folded(std::string_view haystack, const Needle& folded_word);

enum class Scan : unsigned char { Absent, Found, Undecided };

// One pass over `hay` looking for the ASCII word `lower` (not empty, not starting with
// a NUL byte, no capitals) among
// its bytes with the letters lower-cased. Found: the folded text holds the word too,
// for the hit is ASCII and followed by ASCII or the end, and folding keeps such a run as
// it is but for its letters' case (composition never joins an ASCII character to the
// character before it, and a character after it could join it only if it is not ASCII).
// Absent: the text is ASCII and does not hold the word. Undecided: it is not ASCII.
// Up to eight bytes of `p` as one little-endian word, missing bytes 0; read with loads of
// fixed sizes (overlapping where needed) so that the word never goes through memory.
inline std::uint64_t load_short(const char* p, std::size_t n) {
    const auto load = [](const char* q, auto word) {
        std::memcpy(&word, q, sizeof word);
        if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
        return static_cast<std::uint64_t>(word);
    };
    if (n >= 8) return load(p, std::uint64_t{});
    if (n >= 4) return load(p, std::uint32_t{}) | load(p + n - 4, std::uint32_t{}) << (8 * (n - 4));
    if (n >= 2) return load(p, std::uint16_t{}) | load(p + n - 2, std::uint16_t{}) << (8 * (n - 2));
    return n == 1 ? static_cast<unsigned char>(*p) : 0;
}

inline Scan scan_ascii_lower(std::string_view hay, std::string_view lower) {
    // Eight bytes at a time: capitals lower-cased, bytes equal to the word's first one
    // marked, each mark then checked byte by byte.
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGH = 0x8080808080808080ull;
    constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
    const std::size_t n = lower.size();
    const std::uint64_t first = ONES * static_cast<unsigned char>(lower.front());
    const auto lower_byte = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    bool other = false;
    // The eight bytes (or fewer, padded with 0, which the first byte never is) from `pos`.
    const auto found_in = [&](std::size_t pos, std::uint64_t w) {
        if (w & HIGH) other = true;
        const std::uint64_t seven = w & LOW7;
        const std::uint64_t capitals = (seven + ONES * (0x80 - 'A')) & ~(seven + ONES * (0x80 - 'Z' - 1)) & ~w & HIGH;
        const std::uint64_t x = (w | (capitals >> 2)) ^ first;
        std::uint64_t marks = ~(((x & LOW7) + LOW7) | x | LOW7);
        while (marks) {
            const std::size_t i = pos + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
            marks &= marks - 1;
            if (hay.size() - i < n) return false;
            std::size_t k = 1;
            while (k < n && lower_byte(hay[i + k]) == lower[k]) ++k;
            if (k == n && (i + n == hay.size() || static_cast<unsigned char>(hay[i + n]) < 0x80)) return true;
        }
        return false;
    };
    const std::size_t size = hay.size();
    std::size_t pos = 0;
    for (; pos + 8 <= size; pos += 8)
        if (found_in(pos, load_short(hay.data() + pos, 8))) return Scan::Found;
    if (pos < size) {
        // The last bytes: the final eight again when the text has them (bytes seen twice
        // change nothing), else the short rest.
        const bool whole = size >= 8;
        const std::size_t from = whole ? size - 8 : pos;
        if (found_in(from, load_short(hay.data() + from, size - from))) return Scan::Found;
    }
    return other ? Scan::Undecided : Scan::Absent;
}

// contains_folded for the texts a single scan does not decide.
bool contains_folded_slowly(std::string_view haystack, const Needle& folded_word);

// Inline: the free-text search calls it for every text of every photo, and most of
// those are short ASCII texts a single scan decides.
inline bool contains_folded(std::string_view haystack, const Needle& folded_word) {
    if (folded_word.scannable) {
        const Scan scan = scan_ascii_lower(haystack, folded_word.text);
        if (scan != Scan::Undecided) return scan == Scan::Found;
    }
    return contains_folded_slowly(haystack, folded_word);
}

// text_matches with the word's ASCII test made once.
bool text_matches(const PhotoText& photo, const Needle& folded_word);

// keywords::is_under of each keyword and one parent, the parent folded once.
class KeywordParent {
public:
    explicit KeywordParent(std::string_view parent);
    bool holds(std::string_view keyword) const;

private:
    std::string raw_;
    std::string folded_;
    bool ascii_;
};

// Whether base::to_lower(haystack) contains `lower` (already lower-cased), copying only
// texts that are not ASCII.
bool contains_lowered(std::string_view haystack, const Needle& lower);

}  // namespace zorva::catalog::query::detail
