/*
 * Offers the public matching calls on rules and rule sets, which hand their rules to
 * detail::matches_once for the actual testing. A rule set can also report whether it depends on
 * the present and which albums its rules name.
 */
#include "zorva/catalog/rules/evaluate.h"

#include "rules/borrowed_now.h"
#include "rules/prepared_rules.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/catalog_context.h"
#include "zorva/catalog/rules/fields.h"
#include "zorva/catalog/rules/rule_set.h"

namespace zorva::catalog::rules {
namespace {

// Walks nested groups depth first, so ids come out in rule order and an album named twice appears
// twice. A value that gives no album id is skipped.
void collect_albums(const RuleSet& set, std::vector<model::AlbumId>& out) {
    for (const auto& r : set.rules) {
        if (const auto* g = r.as_group()) {
            collect_albums(g->group, out);
        } else if (const auto* f = r.as_field(); f->field == "album") {
            if (auto id = album_rule_id(f->value)) out.push_back(*id);
        }
    }
}

}  // namespace

bool RuleSet::matches(const model::Photo& photo, const query::CatalogContext& catalog) const {
    return detail::matches_once(mode, rules, photo, catalog, std::nullopt);
}

bool RuleSet::matches(const model::Photo& photo, const query::CatalogContext& catalog, std::string_view now) const {
    // While this scope lives, now() on this thread returns the caller's text too.
    const detail::BorrowedNow fixed(now);
    return detail::matches_once(mode, rules, photo, catalog, now);
}

bool Rule::matches(const model::Photo& photo, const query::CatalogContext& catalog) const {
    // A lone rule is tested as a list of one.
    return detail::matches_once(Match::All, std::span<const Rule>(this, 1), photo, catalog, std::nullopt);
}

bool RuleSet::depends_on_now() const { return detail::any_relative(rules); }

std::vector<model::AlbumId> RuleSet::albums_tested() const {
    std::vector<model::AlbumId> out;
    collect_albums(*this, out);
    return out;
}

}  // namespace zorva::catalog::rules
