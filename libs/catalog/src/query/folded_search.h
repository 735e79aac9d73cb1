#pragma once
// Looking for an already folded word in the folded form of a text, without folding
// (or copying) texts that are plain ASCII.

#include <string_view>

namespace zorva::catalog::query::detail {

bool is_ascii(std::string_view s);

// Whether fold_text(haystack) contains `folded_word`.
bool contains_folded(std::string_view haystack, std::string_view folded_word);

// keywords::is_under, without folding copies when both texts are ASCII.
bool keyword_under(std::string_view keyword, std::string_view parent);

}  // namespace zorva::catalog::query::detail
