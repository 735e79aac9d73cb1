#pragma once
// Resolving what the user types against a library's keywords. Every lookup cleans the
// typed path first; a keyword without a list entry has the default attributes.

#include <optional>
#include <string>
#include <string_view>

#include "zorva/catalog/keywords/listed.h"
#include "zorva/catalog/keywords/used.h"
#include "zorva/catalog/library_view.h"

namespace zorva::catalog::keywords {

// The entry filed under the lower-cased clean path, or none.
const ListedKeyword* listed_entry(const KeywordList& list, std::string_view typed);
std::optional<KeywordInfo> keyword_info(const KeywordList& list, std::string_view typed);
std::optional<std::string> listed_path(const KeywordList& list, std::string_view typed);

// The keyword the user means, in the library's letter case: the listed path, else the
// first listed path or photo keyword (of photos neither deleted nor local) the typed path
// is a prefix of, cut to the typed number of levels.
std::optional<std::string> keyword_path(const KeywordList& list, PhotoWalk photos, std::string_view typed);
bool has_keyword(const KeywordList& list, PhotoWalk photos, std::string_view typed);
// The same with the photos' keyword texts already counted.
std::optional<std::string> keyword_path(const KeywordList& list, const UsedKeywords& used, std::string_view typed);
bool has_keyword(const KeywordList& list, const UsedKeywords& used, std::string_view typed);

// The path of the first entry (key order) marked as the parent of new keywords.
std::optional<std::string> default_keyword_parent(const KeywordList& list);

// The path to add for one keyword typed in the keywording field: a single new level goes
// under the default parent; anything that exists or has levels stays as cleaned.
std::string typed_keyword(const KeywordList& list, PhotoWalk photos, std::string_view typed);

}  // namespace zorva::catalog::keywords
