#pragma once
// Smart-album rule sets: rules combined by all, any or none, where each rule is a
// nested rule set or a condition on one photo field. Field keys, operators and values
// are held exactly as read; nothing is validated here.
//
// JSON: a rule set is {"match": ..., "rules": [...]} (or the positional array form);
// a rule carries no tag: {"group": {...}} or {"field": ..., "op": ..., "value": ...},
// told apart by the keys present, a group first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/rules/problem.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::model {
struct Photo;
}  // namespace zorva::catalog::model

namespace zorva::catalog::query {
class CatalogContext;
}  // namespace zorva::catalog::query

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

// A field rule's value: any JSON value, kept exactly as read. Held out of line so that the
// headers reaching this one (every catalog unit) stay free of the JSON library; code that
// looks into the value includes <nlohmann/json.hpp> and reads it as a const nlohmann::json&.
// Values compare as JSON, except that an integer never equals a floating-point number.
class RuleValue {
public:
    RuleValue() = default;  // null
    RuleValue(nlohmann::json value);
    // From anything a JSON value is made of: 3, "spain", a nlohmann::json{...} literal.
    // The JSON type is a template parameter so that it is only completed where this is
    // used (that unit includes <nlohmann/json.hpp>); clang refuses to build an incomplete
    // non-dependent type inside a template.
    template <class T, class Json = nlohmann::json>
        requires(!std::is_same_v<std::remove_cvref_t<T>, RuleValue> &&
                 !std::is_same_v<std::remove_cvref_t<T>, Json>)
    RuleValue(T&& v) : RuleValue(Json(std::forward<T>(v))) {}

    const nlohmann::json& get() const;
    operator const nlohmann::json&() const { return get(); }

    friend bool operator==(const RuleValue& a, const RuleValue& b);

private:
    // Immutable once made, so copies share it; empty is null.
    std::shared_ptr<const nlohmann::json> value_;
};

struct RuleSet {
    Match mode = Match::All;
    std::vector<Rule> rules;

    // ---- evaluation (rules/evaluate.cpp) ----
    // Whether the photo satisfies the rules; relative dates use rules::now().
    bool matches(const model::Photo& photo, const query::CatalogContext& catalog) const;
    // The same with the present fixed for this evaluation and the smart albums it reaches.
    bool matches(const model::Photo& photo, const query::CatalogContext& catalog, std::string_view now) const;
    // Whether some rule, at any depth, compares dates with the present ("inLast", "notInLast").
    bool depends_on_now() const;
    // The albums named by album rules, depth first in rule order, repeats kept.
    std::vector<model::AlbumId> albums_tested() const;

    // ---- validation (rules/check.cpp) ----
    std::vector<Problem> check(const query::CatalogContext& catalog) const;
    // With an album, album rules are also tested for making that album include itself.
    std::vector<Problem> check_for(const query::CatalogContext& catalog, std::optional<model::AlbumId> album) const;
    void check_into(const query::CatalogContext& catalog, std::optional<model::AlbumId> album,
                    std::vector<std::size_t>& path, std::vector<Problem>& out) const;
    // Rewrites album rules of the older form (any operator but "is" and "isNot" meant
    // "isNot") at every depth; nothing else changes.
    void upgrade();

    // ---- description (rules/describe.cpp) ----
    // One line of English; albums are named when a catalog is given.
    std::string describe_in(const query::CatalogContext* catalog) const;
    std::string describe_with(const query::CatalogContext& catalog) const { return describe_in(&catalog); }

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
        RuleValue value;  // null when absent
        friend bool operator==(const Field&, const Field&) = default;
    };

    std::variant<Group, Field> body;

    static Rule group_of(RuleSet set);
    static Rule field_of(std::string field, std::string op, RuleValue value = {});
    const Group* as_group() const { return std::get_if<Group>(&body); }
    const Field* as_field() const { return std::get_if<Field>(&body); }
    Group* as_group() { return std::get_if<Group>(&body); }
    Field* as_field() { return std::get_if<Field>(&body); }

    bool matches(const model::Photo& photo, const query::CatalogContext& catalog) const;

    friend bool operator==(const Rule&, const Rule&) = default;
};


// JSON values equal by kind as well as value: 1 and 1.0 differ; objects by keys and values.
bool same_json(const nlohmann::json& a, const nlohmann::json& b);

// The message of a rule that is neither a group nor a field rule.
inline constexpr std::string_view UNTAGGED_RULE = "data did not match any variant of untagged enum Rule";

}  // namespace zorva::catalog::rules

template <>
struct zorva::json::Codec<zorva::catalog::rules::RuleSet> {
    static void write(Writer& w, const catalog::rules::RuleSet& v);
    static Result<void> read(Source& s, catalog::rules::RuleSet& out);
};

template <>
struct zorva::json::Codec<zorva::catalog::rules::Rule> {
    static void write(Writer& w, const catalog::rules::Rule& v);
    static Result<void> read(Source& s, catalog::rules::Rule& out);
};
