#pragma once
// Smart-album rule sets: rules combined by all, any or none, where each rule is a
// nested rule set or a condition on one photo field. Field keys, operators and values
// are held exactly as read; nothing is validated here.
//
// JSON: a rule set is {"match": ..., "rules": [...]} (or the positional array form);
// a rule carries no tag: {"group": {...}} or {"field": ..., "op": ..., "value": ...},
// told apart by the keys present, a group first.

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/json/codec.h"
#include "zorva/json/record.h"

namespace zorva::catalog::rules {

enum class Match : std::uint8_t { All, Any, None };

constexpr auto json_enum(std::type_identity<Match>) {
    return std::array{json::name(Match::All, "all"), json::name(Match::Any, "any"), json::name(Match::None, "none")};
}

// Groups nested deeper than this are refused when read, from every input, with their
// own message; far deeper input meets the JSON reader's depth limit. Reading recurses
// once per group, so no input can exhaust the stack.
inline constexpr int MAX_RULE_DEPTH = 32;

struct Rule;

struct RuleSet {
    Match mode = Match::All;
    std::vector<Rule> rules;

    friend bool operator==(const RuleSet& a, const RuleSet& b);
};

struct Rule {
    struct Group {
        RuleSet group;
        friend bool operator==(const Group&, const Group&) = default;
    };
    struct Field {
        std::string field;
        std::string op;
        nlohmann::json value;  // null when absent
        // Values compare as JSON: an integer never equals a floating-point number.
        friend bool operator==(const Field& a, const Field& b);
    };

    std::variant<Group, Field> body;

    static Rule group_of(RuleSet set) { return Rule{Group{std::move(set)}}; }
    static Rule field_of(std::string field, std::string op, nlohmann::json value = nullptr) {
        return Rule{Field{std::move(field), std::move(op), std::move(value)}};
    }
    const Group* as_group() const { return std::get_if<Group>(&body); }
    const Field* as_field() const { return std::get_if<Field>(&body); }

    friend bool operator==(const Rule&, const Rule&) = default;
};

inline bool operator==(const RuleSet& a, const RuleSet& b) { return a.mode == b.mode && a.rules == b.rules; }

// JSON values equal by kind as well as value: 1 and 1.0 differ; objects by keys and values.
bool same_json(const nlohmann::json& a, const nlohmann::json& b);

// The message of a rule that is neither a group nor a field rule.
inline constexpr std::string_view UNTAGGED_RULE = "data did not match any variant of untagged enum Rule";

}  // namespace zorva::catalog::rules

template <>
struct zorva::json::Codec<zorva::catalog::rules::RuleSet> {
    static void write(Writer& w, const catalog::rules::RuleSet& v);
    static nlohmann::json to_value(const catalog::rules::RuleSet& v);
    static Result<void> read(Source& s, catalog::rules::RuleSet& out);
};

template <>
struct zorva::json::Codec<zorva::catalog::rules::Rule> {
    static void write(Writer& w, const catalog::rules::Rule& v);
    static nlohmann::json to_value(const catalog::rules::Rule& v);
    static Result<void> read(Source& s, catalog::rules::Rule& out);
};
