#include "query/folded_search.h"

#include <algorithm>

#include "model/ascii.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/query/text.h"

namespace zorva::catalog::query::detail {

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool contains_folded(std::string_view haystack, std::string_view folded_word) {
    if (!is_ascii(haystack)) return fold_text(haystack).find(folded_word) != std::string::npos;
    // The fold of ASCII text is its letters lower-cased: an ASCII haystack never holds
    // a word with other bytes, and needs no copy to be searched.
    if (!is_ascii(folded_word)) return false;
    if (folded_word.empty()) return true;
    if (folded_word.size() > haystack.size()) return false;
    const auto equal = [](char a, char b) { return model::detail::ascii_lower(a) == b; };
    return std::search(haystack.begin(), haystack.end(), folded_word.begin(), folded_word.end(), equal) !=
           haystack.end();
}

bool keyword_under(std::string_view keyword, std::string_view parent) {
    if (!is_ascii(keyword) || !is_ascii(parent)) return keywords::is_under(keyword, parent);
    // Folding ASCII text only lower-cases its letters.
    if (keyword.size() < parent.size()) return false;
    if (!model::detail::equal_ignoring_ascii_case(keyword.substr(0, parent.size()), parent)) return false;
    return keyword.size() == parent.size() || keyword[parent.size()] == '|';
}

}  // namespace zorva::catalog::query::detail
