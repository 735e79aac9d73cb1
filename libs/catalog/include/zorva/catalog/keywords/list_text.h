#pragma once
// The keyword-list text file other photo catalogs exchange: one keyword per line, one tab
// of indentation per level, synonyms in braces one tab under their keyword, keywords that
// are not exported in square brackets. No escapes: what cannot be written is reported.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/catalog_error.h"
#include "zorva/catalog/keywords/listed.h"

namespace zorva::catalog::keywords {

// Levels the format holds: depths 0 to 63.
inline constexpr std::size_t MAX_LIST_DEPTH = 64;

// One keyword read from a list, with the attributes the format carries (synonyms and
// includeOnExport; the others take their defaults).
struct ListEntry {
    std::string path;
    KeywordInfo info;
    friend bool operator==(const ListEntry&, const ListEntry&) = default;
};

// The keywords in order of first appearance, or the first bad line as an Invalid error
// "line N: why". Accepts a leading byte order mark and CR, LF or CRLF line ends.
std::expected<std::vector<ListEntry>, CatalogError> parse_keyword_list(std::string_view text);

struct KeywordListFile {
    std::string text;                     // LF after every line, no byte order mark
    std::vector<std::string> written;     // paths, in writing order
    std::vector<std::string> unwritable;  // paths, and "path {synonym}" for synonyms
    friend bool operator==(const KeywordListFile&, const KeywordListFile&) = default;
};

// Writes a keyword tree, taking attributes from the list (defaults for unlisted keywords).
KeywordListFile write_keyword_list(std::span<const KeywordNode> roots, const KeywordList& list);

}  // namespace zorva::catalog::keywords
