#pragma once
// A rule set read once for a whole query: every field rule's field and operator looked
// up, its needle folded, its numbers, dates and album parsed, its relative dates turned
// into a cutoff for the query's present. Testing a photo then reads only the photo.

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "query/reads.h"
#include "zorva/catalog/rules/rule_set.h"

namespace zorva::catalog::rules::detail {

class FieldTest;

// Whether some field rule, at any depth, compares dates with the present.
bool any_relative(std::span<const Rule> rules);

// One photo tested without preparing the rules for more: each rule is read as it is
// reached, and the present (none: rules::now()) is looked up only if a rule needs it.
bool matches_once(Match mode, std::span<const Rule> rules, const model::Photo& photo,
                  const query::CatalogContext& catalog, std::optional<std::string_view> now);

class PreparedRules {
public:
    // `now` is the present of relative dates; none looks it up (rules::now()) when a
    // rule needs it.
    PreparedRules(const RuleSet& set, std::optional<std::string_view> now);
    PreparedRules(Match mode, std::span<const Rule> rules, std::optional<std::string_view> now);
    ~PreparedRules();
    PreparedRules(PreparedRules&&) noexcept;

    bool matches(const model::Photo& photo, const query::CatalogContext& catalog) const;
    // What the rules read of a photo.
    query::detail::Reads reads() const;

private:
    struct Node {
        std::unique_ptr<const PreparedRules> group;
        std::unique_ptr<const FieldTest> field;
    };

    struct Present {
        std::string_view text;
    };
    PreparedRules(Match mode, std::span<const Rule> rules, Present now);

    Match mode_;
    std::vector<Node> nodes_;
};

}  // namespace zorva::catalog::rules::detail
