#pragma once
// The texts of a filter made ready for matching once per query.

#include <optional>
#include <vector>

#include "query/folded_search.h"
#include "query/reads.h"
#include "query/search_word.h"

namespace zorva::catalog::query {
struct Filter;
}  // namespace zorva::catalog::query

namespace zorva::catalog::query::detail {

class PreparedTexts {
public:
    explicit PreparedTexts(const Filter& filter);

    std::vector<SearchWord> words;
    std::optional<KeywordParent> keyword;
    std::optional<PersonName> person;
    std::optional<Needle> lens;  // lower-cased
    // What the whole filter, rules included, reads of a photo: for fetching records ahead.
    Reads reads;
};

}  // namespace zorva::catalog::query::detail
