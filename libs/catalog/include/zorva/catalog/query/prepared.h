#pragma once
// What a filter works out once per query, before it is tested against every photo.
// Every part is optional: a record built by hand with only some of it (as the catalog's
// smart-album test builds one) gives the same answers, only more slowly.

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"

namespace zorva::catalog::rules::detail {
class PreparedRules;
}  // namespace zorva::catalog::rules::detail

namespace zorva::catalog::query {

namespace detail {
class PreparedTexts;
}  // namespace detail

struct Prepared {
    // The folder key of a library folder that is not blank; made from the untrimmed text.
    std::optional<std::string> library_key;
    // The ids of a non-empty `only` list.
    std::optional<std::unordered_set<model::PhotoId>> only_ids;
    // The words of the searched text: as typed, and folded.
    std::optional<std::vector<std::pair<std::string, std::string>>> words;
    // The present every photo of the query sees.
    std::optional<std::string> now;
    // The matcher's own work, done once: the words parsed and the filter's texts folded,
    // and the rule set read (values parsed, needles folded, relative dates resolved).
    std::shared_ptr<const detail::PreparedTexts> texts;
    std::shared_ptr<const rules::detail::PreparedRules> rules;
};

}  // namespace zorva::catalog::query
