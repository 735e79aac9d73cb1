#pragma once
// Operations that turn one keyword list into another, and the list side of moving
// keywords. Shared by the keyword edit builders and the keyword-list import.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zorva/catalog/keywords/list_text.h"
#include "zorva/catalog/keywords/listed.h"
#include "zorva/catalog/ops/op.h"

namespace zorva::catalog::keywords {

// setKeyword removals (key order) for entries the new list lacks, then setKeyword for
// every entry (key order) that is new or differs.
std::vector<Op> list_ops(const KeywordList& current, const KeywordList& next);

// `list_ops` after moving every entry at or below a source under the target; an entry
// landing on an existing key merges into it.
std::vector<Op> list_move_ops(const KeywordList& current, std::span<const std::string> sources,
                              const std::string& target);

struct KeywordImport {
    ops::Batch batch;         // setKeyword operations only
    std::uint64_t added = 0;    // keywords new to the library
    std::uint64_t updated = 0;  // keywords the library had that gained synonyms
};

// Adds the keywords of a read list that the library lacks (spelled as the library spells
// their known parents) and gives the ones it has the list's new synonyms. `tree` is the
// library's keyword tree. Never removes an entry.
KeywordImport import_keywords(std::span<const KeywordNode> tree, const KeywordList& list,
                              std::span<const ListEntry> entries);

}  // namespace zorva::catalog::keywords
