/*
 * Lists what keeps the rules of a set from working, each as a message with a code.
 * RuleSet::check_into walks the set and its groups, keeping the path of indexes to the current
 * rule. For a field rule, field_problem checks the field, then the operator, then hands the value
 * to the helper for the field's kind. These return the first problem they meet, so a field rule
 * yields at most one. Apart from that, upgrade() rewrites album operators in place.
 */
#include "zorva/catalog/rules/check.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "model/ascii.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/catalog/query/catalog_context.h"
#include "zorva/catalog/rules/evaluate.h"
#include "zorva/catalog/rules/fields.h"
#include "zorva/catalog/rules/rule_set.h"
#include "zorva/json/write.h"

namespace zorva::catalog::rules {
namespace {

std::string shown(const nlohmann::json& v) { return json::value_text(v); }

// The code tells the sort of problem apart from its wording: 7 stands both for a missing pair of
// numbers and for a missing pair of dates.
CodedMessage coded(std::uint8_t code, std::string message) { return {code, std::move(message)}; }

// `code` must be 11 to 14, as it also picks the label: 13 gives index 2, "are empty".
std::optional<CodedMessage> nothing_to_look_for(std::string_view field, std::uint8_t code) {
    static constexpr std::array<std::string_view, 4> LABELS{"is empty", "isn't empty", "are empty", "aren't empty"};
    return coded(code, fmt::format("`{}` needs something to look for (or use \u201c{}\u201d)", field, LABELS[code - 11]));
}

// Numbers pass as text to look for. Null and blank strings get the hint about the emptiness
// operators; booleans, arrays and objects get code 15.
std::optional<CodedMessage> text_problem(std::string_view field, std::string_view op, Kind kind,
                                         const nlohmann::json& value) {
    if (value.is_number()) return std::nullopt;
    if (value.is_string() && !catalog::detail::trim_white(value.get_ref<const std::string&>()).empty())
        return std::nullopt;
    if (value.is_null() || value.is_string()) {
        // A negated operator is pointed to the negated label: a text field with `isNot` and a
        // blank value gets code 12, "isn't empty". Keywords take the plural labels.
        if (kind.tag() == Kind::Keywords) return nothing_to_look_for(field, op == "notContains" ? 14 : 13);
        return nothing_to_look_for(field, op == "isNot" || op == "notContains" ? 12 : 11);
    }
    return coded(15, fmt::format("`{}` needs text, not {}", field, shown(value)));
}

// Checks that the value is a number, or two for `between`, before the rating test below puts it to
// num_op.
std::optional<CodedMessage> number_rule_problem(std::string_view field, std::string_view op, Kind kind,
                                                const nlohmann::json& value) {
    if (op == "between") {
        if (!value.is_array() || value.size() != 2)
            return coded(7, fmt::format("`{}` between needs two values, not {}", field, shown(value)));
        for (const auto& v : value)
            if (auto p = number_problem(field, v)) return p;
    } else if (auto p = number_problem(field, value)) {
        return p;
    }
    if (field == "rating") {
        bool any = false;
        // Tries the six possible ratings and stops at the first that passes. If none does, as when
        // more than 5 stars are asked for, the rule could never match and gets code 16.
        for (int r = 0; r <= 5 && !any; ++r) any = num_op(op, true, value, r);
        if (!any) {
            const auto label = kind.op_label(op).value_or(op);
            return coded(16, fmt::format("no rating 0\u20135 {} {}", label, shown(value)));
        }
    }
    return std::nullopt;
}

std::optional<CodedMessage> date_rule_problem(std::string_view field, std::string_view op,
                                              const nlohmann::json& value) {
    if (op == "between") {
        if (!value.is_array() || value.size() != 2)
            return coded(7, fmt::format("`{}` between needs two dates, not {}", field, shown(value)));
        // Both ends must pass before the lines below, which take them as strings and dereference
        // rule_date() unchecked.
        for (const auto& v : value)
            if (auto p = date_problem(field, v)) return p;
        const auto lo = *rule_date(value[0].get_ref<const std::string&>());
        const auto hi = *rule_date(value[1].get_ref<const std::string&>());
        // Dates are compared as text, where a longer one sorts after its own prefix. From 2026-08
        // to 2026 is allowed, since the end names the whole year around the start; from 2026-08 to
        // 2026-07 gives code 6.
        if (lo > hi && !lo.starts_with(hi))
            return coded(6, fmt::format("`{}`: the first date is after the second", field));
        return std::nullopt;
    }
    if (op == "inLast" || op == "notInLast") {
        std::optional<double> amount;
        nlohmann::json unit = nullptr;
        // The value is either an object with "n" and "unit" or a bare number. A missing unit stays
        // null and is left to unit_secs() to accept or refuse.
        if (value.is_object()) {
            if (const auto n = value.find("n"); n != value.end()) amount = number(*n);
            if (const auto u = value.find("unit"); u != value.end()) unit = *u;
        } else {
            amount = number(value);
        }
        // The amount need not be whole: 0.5 passes, while 0, negative and infinite amounts don't.
        if (!amount || !std::isfinite(*amount) || !(*amount > 0))
            return coded(8, fmt::format("`{}` needs a number of hours, days, weeks, months or years more than 0",
                                        field));
        if (!unit_secs(unit))
            return coded(9, fmt::format("`{}`: unknown unit {} (hours, days, weeks, months or years)", field,
                                        shown(unit)));
        return std::nullopt;
    }
    return date_problem(field, value);
}

// `self` is the album the rules belong to; without it the test for an album including itself is
// skipped.
std::optional<CodedMessage> album_problem(const nlohmann::json& value, const query::CatalogContext& catalog,
                                          std::optional<model::AlbumId> self) {
    if (value.is_null()) return coded(17, "choose an album");
    const auto id = album_rule_id(value);
    const model::Album* named = id ? catalog.album(*id) : nullptr;
    // Also covers a value that is no album id at all, so `id` is set from here on.
    if (!named) return coded(18, fmt::format("no album {}", shown(value)));
    // For rules of album 3, naming album 3 fails, and so does naming album 5 if album 5 reaches
    // album 3. This comes before the folder test, so a folder that leads back here gets code 19,
    // not 20.
    if (self && (*id == *self || catalog.album_reaches(*id, *self)))
        return coded(19, fmt::format("album {} would make this album include itself", shown(value)));
    if (named->folder) return coded(20, fmt::format("album {} is a folder; choose an album in it", shown(value)));
    return std::nullopt;
}

// A string passes if it is one of the kind's keys, ignoring case and outer white space, or one of
// the further spellings accepted below for certain fields. Other JSON types go straight to the
// message.
std::optional<CodedMessage> choice_problem(std::string_view field, Kind kind, const nlohmann::json& value,
                                           const query::CatalogContext& catalog) {
    if (value.is_string()) {
        const std::string_view text = catalog::detail::trim_white(value.get_ref<const std::string&>());
        for (const auto& c : kind.choices())
            if (model::detail::equal_ignoring_ascii_case(c.key, text)) return std::nullopt;
        if (field == "copyrightStatus" && model::parse_copyright_status(text)) return std::nullopt;
        if (field == "label" && catalog.label_from_name(text)) return std::nullopt;
        if (field == "flag") {
            const std::string lower = base::to_lower(text);
            if (lower == "picked" || lower == "rejected") return std::nullopt;
        }
    }
    std::string keys;
    for (const auto& c : kind.choices()) {
        if (!keys.empty()) keys += ", ";
        keys += c.key;
    }
    return coded(10, fmt::format("`{}` is one of {}, not {}", field, keys, shown(value)));
}

}  // namespace

// A shutter speed may be a fraction such as 1/250, so it is read by shutter_value() instead of
// number().
std::optional<CodedMessage> number_problem(std::string_view field, const nlohmann::json& value) {
    if (field == "shutterSpeed") {
        if (shutter_value(value).is_null())
            return coded(4, fmt::format("`shutterSpeed` needs a time like 1/250 or 2, not {}", shown(value)));
        return std::nullopt;
    }
    const auto n = number(value);
    if (!n || !std::isfinite(*n)) return coded(3, fmt::format("`{}` needs a number, not {}", field, shown(value)));
    return std::nullopt;
}

std::optional<CodedMessage> date_problem(std::string_view field, const nlohmann::json& value) {
    // The type is tested first because get_ref throws on a value that isn't a string.
    if (value.is_string() && rule_date(value.get_ref<const std::string&>())) return std::nullopt;
    return coded(5, fmt::format("`{}` needs a date like 2026, 2026-08 or 2026-08-14, not {}", field, shown(value)));
}

// The order matters: the operator can be looked up only once the kind is known, and a value is
// judged only for an operator the field has.
std::optional<CodedMessage> field_problem(std::string_view field, std::string_view op, const nlohmann::json& value,
                                          const query::CatalogContext& catalog,
                                          std::optional<model::AlbumId> album) {
    const auto kind = field_kind(field);
    if (!kind) return coded(0, fmt::format("unknown field `{}`", field));
    if (!kind->op_label(op)) return coded(1, fmt::format("`{}` has no operator `{}`", field, op));
    // These two operators need no value, so whatever the rule carries is left unchecked.
    if (op == "isEmpty" || op == "isNotEmpty") return std::nullopt;
    switch (kind->tag()) {
        case Kind::Text:
        case Kind::Keywords: return text_problem(field, op, *kind, value);
        case Kind::Number: return number_rule_problem(field, op, *kind, value);
        case Kind::Date: return date_rule_problem(field, op, value);
        case Kind::Album: return album_problem(value, catalog, album);
        case Kind::Choice: return choice_problem(field, *kind, value, catalog);
        case Kind::Bool:
            if (bool_value(value) == BoolValue::NotABoolean)
                return coded(2, fmt::format("`{}` is yes or no, not {}", field, shown(value)));
            return std::nullopt;
    }
    return std::nullopt;
}

// `path` is shared by the whole walk: each rule pushes its index and pops it afterwards, and a
// Problem copies the path as it stands. The second rule of a group that comes first in the set is
// reported at {0, 1}.
void RuleSet::check_into(const query::CatalogContext& catalog, std::optional<model::AlbumId> album,
                         std::vector<std::size_t>& path, std::vector<Problem>& out) const {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        path.push_back(i);
        const Rule& rule = rules[i];
        if (const auto* g = rule.as_group()) {
            // Only a group nested in a set is reported as empty; an empty outermost set yields no
            // problem.
            if (g->group.rules.empty()) {
                out.push_back(Problem{path, "an empty group", std::nullopt, 21});
            } else {
                g->group.check_into(catalog, album, path, out);
            }
        } else {
            const auto& f = *rule.as_field();
            if (auto p = field_problem(f.field, f.op, f.value, catalog, album))
                out.push_back(Problem{path, std::move(p->second), f.field, p->first});
        }
        path.pop_back();
    }
}

std::vector<Problem> RuleSet::check_for(const query::CatalogContext& catalog,
                                        std::optional<model::AlbumId> album) const {
    std::vector<std::size_t> path;
    std::vector<Problem> out;
    check_into(catalog, album, path, out);
    return out;
}

// With no album given, a rule that would make an album include itself is not reported.
std::vector<Problem> RuleSet::check(const query::CatalogContext& catalog) const {
    return check_for(catalog, std::nullopt);
}

// Every album rule whose operator is neither `is` nor `isNot` becomes `isNot`, in nested groups
// too, with its value kept. A second run changes nothing.
void RuleSet::upgrade() {
    for (auto& rule : rules) {
        if (auto* g = rule.as_group()) {
            g->group.upgrade();
        } else if (auto* f = rule.as_field(); f->field == "album" && f->op != "is" && f->op != "isNot") {
            f->op = "isNot";
        }
    }
}

}  // namespace zorva::catalog::rules
