/*
 * Puts a rule set into words as one phrase. RuleSet::describe_in joins the words of its rules, and
 * describe_rule calls it again for a group, in parentheses. Nothing is refused here: an unknown
 * field, operator or value is shown as it was written. The catalog may be null, and albums then
 * appear by number.
 */
#include "zorva/catalog/rules/describe.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/query/catalog_context.h"
#include "zorva/catalog/rules/fields.h"
#include "zorva/catalog/rules/rule_set.h"
#include "zorva/json/write.h"

namespace zorva::catalog::rules {
namespace {

// Album and yes/no fields come first, as their values need the field to be understood; after that
// the JSON type decides. Null gives no words.
std::string value_words(const Rule::Field& rule, const FieldInfo* info, const query::CatalogContext* catalog) {
    const nlohmann::json& v = rule.value;
    if (rule.field == "album" && catalog) return album_name(v, catalog);
    if (info && info->kind.tag() == Kind::Bool) {
        switch (bool_value(v)) {
            case BoolValue::Yes: return "yes";
            case BoolValue::No: return "no";
            case BoolValue::NotABoolean: return json::value_text(v);
        }
    }
    if (v.is_null()) return {};
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        // A choice is shown by its lowered label, but only if the key matches exactly; other
        // strings appear as stored.
        if (info)
            for (const auto& c : info->kind.choices())
                if (c.key == s) return base::to_lower(c.label);
        return s;
    }
    if (v.is_array()) {
        std::string out;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out += " \u2013 ";
            out += v[i].is_string() ? v[i].get<std::string>() : json::value_text(v[i]);
        }
        return out;
    }
    if (v.is_object()) {
        const auto n = v.find("n");
        const auto unit = v.find("unit");
        // {"n": 3, "unit": "weeks"} reads "3 weeks"; without a unit it reads "3 days".
        std::string out = n != v.end() ? json::value_text(*n) : std::string();
        out += ' ';
        out += unit != v.end() && unit->is_string() ? unit->get<std::string>() : std::string("days");
        return out;
    }
    return json::value_text(v);
}

std::string describe_rule(const Rule& rule, const query::CatalogContext* catalog) {
    if (const auto* g = rule.as_group()) return "(" + g->group.describe_in(catalog) + ")";
    const auto& f = *rule.as_field();
    const FieldInfo* info = field_info(f.field);
    const std::string label = base::to_lower(info ? info->label : std::string_view(f.field));
    const std::string_view op = info ? info->kind.op_label(f.op).value_or(f.op) : std::string_view(f.op);
    const std::string words = label + " " + std::string(op) + " " + value_words(f, info, catalog);
    // An empty value leaves a space after the operator, which the trim removes.
    return std::string(catalog::detail::trim_white(words));
}

}  // namespace

// Gives the quoted name if the catalog knows the album, "#12" for an id it can't look up, and the
// raw value if it is no id.
std::string album_name(const nlohmann::json& value, const query::CatalogContext* catalog) {
    const auto id = album_rule_id(value);
    if (!id) return json::value_text(value);
    if (catalog)
        if (const auto* album = catalog->album(*id)) return "\u201c" + album->name + "\u201d";
    return "#" + std::to_string(id->value);
}

// With Match::None, two rules read "none of: a nor b". An empty set gives an empty text, or just
// the "none of: " prefix.
std::string RuleSet::describe_in(const query::CatalogContext* catalog) const {
    const std::string_view joiner = mode == Match::All ? " and " : mode == Match::Any ? " or " : " nor ";
    std::string out;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (i > 0) out += joiner;
        out += describe_rule(rules[i], catalog);
    }
    return mode == Match::None ? "none of: " + out : out;
}

}  // namespace zorva::catalog::rules
