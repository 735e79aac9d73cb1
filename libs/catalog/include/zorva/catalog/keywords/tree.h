#pragma once
// The library's keywords as one hierarchy with photo counts, and the used keyword texts
// with theirs. Only photos neither in Recently Deleted nor local count.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zorva/catalog/keywords/listed.h"
#include "zorva/catalog/library_view.h"

namespace zorva::catalog::keywords {

// Listed keywords and keywords on photos merged by lower-cased level path; a level takes
// its name and path from the text that first created it, listed paths first. Siblings are
// sorted by lower-cased name bytes. A photo counts once per node.
std::vector<KeywordNode> keyword_tree(const KeywordList& list, PhotoWalk photos);

// Every keyword text on counted photos, exactly as stored, with the number of times it
// occurs, in byte order of the text.
std::vector<std::pair<std::string, std::uint64_t>> keyword_counts(PhotoWalk photos);

}  // namespace zorva::catalog::keywords
