#pragma once
// Keywords to propose for the photos being keyworded.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/keywords/listed.h"
#include "zorva/catalog/keywords/used.h"
#include "zorva/catalog/library_view.h"

namespace zorva::catalog::keywords {

// Best first, at most `limit`. With nothing typed: keywords carried together with the
// present ones, then the most used; with typed text: matches whose path or last level
// begins with it, then those containing it. Never a keyword the photos already have.
std::vector<std::string> keyword_suggestions(const KeywordList& list, PhotoWalk photos,
                                             std::span<const std::string> present, std::string_view typed,
                                             std::size_t limit);
// The same with the photos' keyword texts already counted (`used` made from `photos`).
std::vector<std::string> keyword_suggestions(const KeywordList& list, const UsedKeywords& used, PhotoWalk photos,
                                             std::span<const std::string> present, std::string_view typed,
                                             std::size_t limit);

}  // namespace zorva::catalog::keywords
