/*
 * Searches texts for words that are already folded or lowered. ASCII texts are compared in place,
 * since folding changes only their letters' case; other texts are converted whole before the
 * search. A Needle or KeywordParent holds the prepared word, so one of them should serve many
 * texts.
 */
#include "query/folded_search.h"

#include <cstdint>
#include <cstring>

#include "model/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/query/text.h"

namespace zorva::catalog::query::detail {

using model::detail::ascii_lower;

std::size_t find_ascii_lower(std::string_view hay, std::string_view lower) {
    if (lower.empty()) return 0;
    if (lower.size() > hay.size()) return std::string_view::npos;
    const char first = lower.front();
    // A capital in the word never equals a lower-cased byte.
    if (first >= 'A' && first <= 'Z') return std::string_view::npos;
    const char first_capital = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    // Cannot wrap, because longer words were turned away above. It also keeps hay[i + k] in range:
    // for a hay of 4 bytes and a word of 2, the last start is 2.
    const std::size_t last = hay.size() - lower.size();
    for (std::size_t i = 0; i <= last; ++i) {
        const char c = hay[i];
        if (c != first && c != first_capital) continue;
        std::size_t k = 1;
        while (k < lower.size() && ascii_lower(hay[i + k]) == lower[k]) ++k;
        if (k == lower.size()) return i;
    }
    return std::string_view::npos;
}

namespace {

bool equal_ascii_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (ascii_lower(text[i]) != lower[i]) return false;
    return true;
}

}  // namespace

bool starts_ascii_lower(std::string_view text, std::string_view lower) {
    return text.size() >= lower.size() && equal_ascii_lower(text.substr(0, lower.size()), lower);
}

bool ends_ascii_lower(std::string_view text, std::string_view lower) {
    // The size test must come first, or the subtraction would wrap for a text shorter than the
    // word.
    return text.size() >= lower.size() && equal_ascii_lower(text.substr(text.size() - lower.size()), lower);
}

bool contains_folded_slowly(std::string_view haystack, const Needle& folded_word) {
    // A scannable word comes here after its scan met a byte outside ASCII, so only the other words
    // (empty, or starting with a NUL byte or a capital) need the ASCII test.
    if (!folded_word.scannable && is_ascii(haystack)) {
        // An ASCII haystack folds to ASCII: it never holds a word with other bytes.
        if (!folded_word.ascii) return false;
        return find_ascii_lower(haystack, folded_word.text) != std::string_view::npos;
    }
    return fold_text(haystack).find(folded_word.text) != std::string::npos;
}

bool contains_folded(std::string_view haystack, std::string_view folded_word) {
    // Builds a Needle, and so copies the word, on each call; a loop over many texts should keep
    // one Needle instead.
    return contains_folded(haystack, Needle(std::string(folded_word)));
}

KeywordParent::KeywordParent(std::string_view parent)
    : raw_(parent), folded_(fold_text(parent)), ascii_(is_ascii(parent)) {}

bool KeywordParent::holds(std::string_view keyword) const {
    if (!ascii_ || !is_ascii(keyword)) {
        // keywords::is_under, with the parent's fold made once.
        const std::string k = fold_text(keyword);
        if (k == folded_) return true;
        return k.size() > folded_.size() && k.starts_with(folded_) && k[folded_.size()] == '|';
    }
    // Folding ASCII text only lower-cases its letters.
    if (keyword.size() < raw_.size()) return false;
    if (!model::detail::equal_ignoring_ascii_case(keyword.substr(0, raw_.size()), raw_)) return false;
    // The parent "Travel" holds "travel" and "travel|Rome", whose byte 6 is "|", but not
    // "Travels", whose byte 6 is "s".
    return keyword.size() == raw_.size() || keyword[raw_.size()] == '|';
}

bool contains_lowered(std::string_view haystack, const Needle& lower) {
    // The word must be lowered, not folded, to match here. An ASCII text skips the conversion, and
    // a word with other bytes cannot occur in it.
    if (!is_ascii(haystack)) return base::to_lower(haystack).find(lower.text) != std::string::npos;
    if (!lower.ascii) return false;
    return find_ascii_lower(haystack, lower.text) != std::string_view::npos;
}

}  // namespace zorva::catalog::query::detail
