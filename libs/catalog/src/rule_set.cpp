/*
 * Compares rule sets and reads and writes their JSON. Reading runs from read_rule_set through
 * read_rules to read_rule, which buffers a rule's whole value and tries it first as a group, then
 * as a field rule; a group leads back to read_rule_set over the buffered content. One Nesting
 * travels through that recursion, so each read from outside starts with a new one. Writing is the
 * mirror image, with the two codecs calling each other.
 */
#include "zorva/catalog/rules/rule_set.h"

#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/json/read.h"

namespace zorva::catalog::rules {

// The JSON sits behind a shared pointer to const, so it can't be changed through one holder under
// another.
RuleValue::RuleValue(nlohmann::json value) : value_(std::make_shared<const nlohmann::json>(std::move(value))) {}

// A RuleValue without JSON reads as null. The reference is either to the static null or to JSON
// that lives only as long as a RuleValue holds it.
const nlohmann::json& RuleValue::get() const {
    static const nlohmann::json null;
    return value_ ? *value_ : null;
}

// The pointer test spares a deep comparison when both share one JSON. Going through get() makes an
// absent value equal to a stored null.
bool operator==(const RuleValue& a, const RuleValue& b) { return a.value_ == b.value_ || same_json(a.get(), b.get()); }

bool operator==(const RuleSet& a, const RuleSet& b) { return a.mode == b.mode && a.rules == b.rules; }

Rule Rule::group_of(RuleSet set) { return Rule{Group{std::move(set)}}; }

Rule Rule::field_of(std::string field, std::string op, RuleValue value) {
    return Rule{Field{std::move(field), std::move(op), std::move(value)}};
}

// Stricter than the library's ==, which holds 1 and 1.0 equal: here an integer never equals a
// float, at any depth. Arrays and objects are walked by hand because their own == would compare
// the numbers inside loosely, making [1] equal [1.0].
bool same_json(const nlohmann::json& a, const nlohmann::json& b) {
    using T = nlohmann::json::value_t;
    const bool a_float = a.type() == T::number_float, b_float = b.type() == T::number_float;
    if (a.is_number() && b.is_number() && a_float != b_float) return false;
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_json(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) return false;
        // nlohmann::json keeps object keys sorted, so stepping through both at once pairs equal
        // keys whatever order they were written in.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
            if (ia.key() != ib.key() || !same_json(ia.value(), ib.value())) return false;
        return true;
    }
    return a == b;
}

namespace {

using json::Content;
using json::Result;
using json::Source;

// Depth of groups being read. A group too deep ends the whole read, rather than
// falling back to the field-rule reading as an ordinary mismatch would.
struct Nesting {
    // Groups open around the value now being read; only read_group changes it.
    int depth = 0;
    // Once set it stays set for the rest of the read, so each enclosing rule_from_content also
    // fails with the depth error.
    bool too_deep = false;
};

json::Error too_deep_error() {
    return {fmt::format("rule groups are nested deeper than {} levels", MAX_RULE_DEPTH)};
}

// Declared ahead because read_group and read_rule_set call each other through the rules in
// between.
Result<void> read_rule_set(Source& s, RuleSet& out, Nesting& nesting);

// Group first: an object with one "group" key whose value reads as a rule set.
bool read_group(const json::ContentObject& object, RuleSet& out, Nesting& nesting) {
    // Other keys are ignored, so {"group": ..., "x": 1} is still a group, while a second "group"
    // key rules this reading out.
    const Content* group = nullptr;
    for (const auto& [key, value] : object) {
        if (key != "group") continue;
        if (group) return false;
        group = &value;
    }
    if (!group) return false;
    // The depth starts at 0, so MAX_RULE_DEPTH groups may be open at once and the next one inside
    // them is refused.
    if (nesting.depth >= MAX_RULE_DEPTH) {
        nesting.too_deep = true;
        return false;
    }
    ++nesting.depth;
    // The error itself is dropped: the caller goes on to try a field rule and reports a general
    // error if that fails too. `out` may then be half filled, so the caller passes a local it can
    // throw away.
    auto r = json::read_content(*group, [&](Source& s) { return read_rule_set(s, out, nesting); });
    // Lowered on failure as well, so that the next rule beside this group starts from the same
    // depth.
    --nesting.depth;
    return r.has_value();
}

// Then a field rule: "field" and "op" strings, "value" anything (null when absent).
bool read_field(const json::ContentObject& object, Rule::Field& out) {
    // A null pointer means the key has not been seen, which serves both to find repeated keys and
    // to find missing ones.
    const Content* field = nullptr;
    const Content* op = nullptr;
    const Content* value = nullptr;
    for (const auto& [key, v] : object) {
        const Content** slot = key == "field" ? &field : key == "op" ? &op : key == "value" ? &value : nullptr;
        if (!slot) continue;
        if (*slot) return false;
        *slot = &v;
    }
    // "field" and "op" must both be there and be strings; "value" may be missing and then leaves
    // an empty RuleValue, equal to an explicit null.
    if (!field || !op || !field->string() || !op->string()) return false;
    out.field = *field->string();
    out.op = *op->string();
    if (value) {
        nlohmann::json v;
        if (!json::read_content(*value, [&](Source& s) { return json::Codec<nlohmann::json>::read(s, v); })) return false;
        out.value = std::move(v);
    } else {
        out.value = RuleValue{};
    }
    return true;
}

// `out` is assigned only when one of the two readings succeeds.
Result<void> rule_from_content(const Content& content, Rule& out, Nesting& nesting) {
    const auto* object = content.object();
    if (object) {
        RuleSet group;
        if (read_group(*object, group, nesting)) {
            out = Rule::group_of(std::move(group));
            return {};
        }
        if (nesting.too_deep) return json::fail(too_deep_error());
        Rule::Field field;
        if (read_field(*object, field)) {
            out = Rule{std::move(field)};
            return {};
        }
    }
    return json::fail(std::string(UNTAGGED_RULE));
}

// Buffers the value, refusing nesting beyond `levels`. Source::take_content copies an
// in-memory JSON value of any depth by recursion, which deep enough input turns into a
// stack overflow; this walks the source, which keeps to the JSON depth limit.
Result<Content> buffer(Source& s, int levels) {
    auto kind = s.kind();
    if (!kind) return json::fail(kind.error());
    // Passes an error on, or wraps the scalar as Content.
    const auto take = [](auto r) -> Result<Content> {
        if (!r) return json::fail(std::move(r.error()));
        return Content{*r};
    };
    switch (*kind) {
        case json::Kind::Null: {
            auto r = s.get_null();
            if (!r) return json::fail(std::move(r.error()));
            return Content{};
        }
        case json::Kind::Bool: return take(s.get_bool());
        case json::Kind::Unsigned: return take(s.get_u64());
        case json::Kind::Signed: return take(s.get_i64());
        case json::Kind::Float: return take(s.get_f64());
        case json::Kind::String: {
            auto r = s.get_string();
            if (!r) return json::fail(std::move(r.error()));
            return Content{std::string(*r)};
        }
        case json::Kind::Array: {
            // `levels` drops by one for each array or object entered, and at 0 only scalars still
            // pass: with 1 level left, [1] is read and [[1]] is refused.
            if (levels == 0) return json::fail("recursion limit exceeded");
            json::ContentArray array;
            auto r = s.for_each_element([&](std::size_t, Source& e) -> Result<void> {
                auto c = buffer(e, levels - 1);
                if (!c) return json::fail(std::move(c.error()));
                array.push_back(std::move(*c));
                return {};
            });
            if (!r) return json::fail(std::move(r.error()));
            return Content{std::move(array)};
        }
        case json::Kind::Object: {
            if (levels == 0) return json::fail("recursion limit exceeded");
            json::ContentObject object;
            auto r = s.for_each_field([&](std::string_view key, Source& e) -> Result<void> {
                auto c = buffer(e, levels - 1);
                if (!c) return json::fail(std::move(c.error()));
                // Fields go into a list in source order with repeated keys kept, which is what
                // lets read_group and read_field notice duplicates.
                object.emplace_back(std::string(key), std::move(*c));
                return {};
            });
            if (!r) return json::fail(std::move(r.error()));
            return Content{std::move(object)};
        }
    }
    // Reached only by a kind outside the cases above.
    return json::fail("recursion limit exceeded");
}

// The value is buffered first so that it can be tried as each variant in turn.
Result<void> read_rule(Source& s, Rule& out, Nesting& nesting) {
    // A rule inside k groups is buffered k + 1 times, once for itself and once with each group
    // around it, so the work grows with the nesting that MAX_RULE_DEPTH bounds.
    auto content = buffer(s, json::MAX_DEPTH);
    if (!content) return json::fail(std::move(content.error()));
    return rule_from_content(*content, out, nesting);
}

// `out` is cleared only once the value is known to be an array. When a rule fails, the ones read
// before it stay in `out`.
Result<void> read_rules(Source& s, std::vector<Rule>& out, Nesting& nesting) {
    auto kind = s.kind();
    if (!kind) return json::fail(kind.error());
    if (*kind != json::Kind::Array) return json::fail(json::invalid_type(s.found(), "a sequence"));
    out.clear();
    return s.for_each_element([&](std::size_t, Source& e) -> Result<void> {
        Rule rule;
        if (auto r = read_rule(e, rule, nesting); !r) return r;
        out.push_back(std::move(rule));
        return {};
    });
}

// Takes two shapes: an object with "match" and "rules", or an array holding the mode and then the
// rules. Unknown object keys are passed over, repeated known ones are errors, and so is a third
// array element.
Result<void> read_rule_set(Source& s, RuleSet& out, Nesting& nesting) {
    auto kind = s.kind();
    if (!kind) return json::fail(kind.error());
    // Starting from a fresh set gives missing keys or elements their defaults rather than what
    // `out` held before.
    out = RuleSet{};
    if (*kind == json::Kind::Object) {
        bool seen_match = false, seen_rules = false;
        return s.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
            if (key == "match") {
                if (seen_match) return json::fail(json::duplicate_field(key));
                seen_match = true;
                return json::Codec<Match>::read(value, out.mode);
            }
            if (key == "rules") {
                if (seen_rules) return json::fail(json::duplicate_field(key));
                seen_rules = true;
                return read_rules(value, out.rules, nesting);
            }
            return {};
        });
    }
    if (*kind == json::Kind::Array) {
        return s.for_each_element([&](std::size_t i, Source& value) -> Result<void> {
            if (i == 0) return json::Codec<Match>::read(value, out.mode);
            if (i == 1) return read_rules(value, out.rules, nesting);
            return json::fail(s.array_too_long(2));
        });
    }
    return json::fail(json::invalid_type(s.found(), "struct RuleSet"));
}

}  // namespace
}  // namespace zorva::catalog::rules

namespace zorva::json {

using catalog::rules::Match;
using catalog::rules::Rule;
using catalog::rules::RuleSet;

// Both keys are written even when the rules are empty.
void Codec<RuleSet>::write(Writer& w, const RuleSet& v) {
    w.begin_object();
    w.key("match");
    Codec<Match>::write(w, v.mode);
    w.key("rules");
    w.begin_array();
    for (const auto& rule : v.rules) Codec<Rule>::write(w, rule);
    w.end_array();
    w.end_object();
}

Result<void> Codec<RuleSet>::read(Source& s, RuleSet& out) {
    catalog::rules::Nesting nesting;
    return catalog::rules::read_rule_set(s, out, nesting);
}

// The keys match what read_group and read_field look for. A rule without a value is written with
// "value": null, which reads back as equal.
void Codec<Rule>::write(Writer& w, const Rule& v) {
    w.begin_object();
    if (const auto* g = v.as_group()) {
        w.key("group");
        Codec<RuleSet>::write(w, g->group);
    } else if (const auto* f = v.as_field()) {
        w.key("field");
        w.string(f->field);
        w.key("op");
        w.string(f->op);
        w.key("value");
        write_value(w, f->value.get());
    }
    w.end_object();
}

Result<void> Codec<Rule>::read(Source& s, Rule& out) {
    catalog::rules::Nesting nesting;
    return catalog::rules::read_rule(s, out, nesting);
}

}  // namespace zorva::json
