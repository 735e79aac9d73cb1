/*
 * Lets record readers take values that are already in memory through the same Source calls they
 * use on JSON text. A reader asks a source for its kind, then calls the getter or container
 * visitor that fits; the visitors wrap each member in a child source one level deeper and hand it
 * on. The depth check sits in the visitors, so whatever recurses through them is bounded. The
 * functions at the end build a root at depth 1 and give it to the reader or to the walk.
 */
#include "memory_sources.h"
#include "source_walk.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/json/read.h"

namespace zorva::json::detail {

// One wording for the nesting limit, shared by the sources here and the text reader, so the same
// input fails alike whichever way it is read.
Error too_deep() { return {"recursion limit exceeded"}; }

// ---- JSON value -------------------------------------------------------------

Result<Kind> ValueSource::kind() {
    using T = nlohmann::json::value_t;
    switch (v_.type()) {
        case T::null: return Kind::Null;
        case T::boolean: return Kind::Bool;
        case T::number_unsigned: return Kind::Unsigned;
        // A non-negative number may be stored as signed, as when it was set from an int. It is
        // reported as Unsigned, so 5 has the same kind however it was stored, and Signed means
        // below zero.
        case T::number_integer: return v_.get<std::int64_t>() >= 0 ? Kind::Unsigned : Kind::Signed;
        case T::number_float: return Kind::Float;
        case T::string: return Kind::String;
        case T::array: return Kind::Array;
        case T::object: return Kind::Object;
        // Binary and discarded values land here; they have no JSON form, so this is the one way
        // kind() fails.
        default: return fail("invalid type: bytes, expected a JSON value");
    }
}

Result<void> ValueSource::for_each_field(FieldVisitor visit) {
    // The root has depth 1, so MAX_DEPTH nested containers pass and the next one is refused.
    // Scalars are not checked, as they cannot nest further.
    if (depth_ > MAX_DEPTH) return fail(too_deep());
    for (const auto& [key, value] : v_.items()) {
        // The child lives on the stack for one visit, so a visitor must not keep a reference to
        // it. The first error a visitor returns ends the loop and is passed up unchanged.
        ValueSource child(value, depth_ + 1);
        if (auto r = visit(key, child); !r) return r;
    }
    return {};
}

Result<void> ValueSource::for_each_element(ElementVisitor visit) {
    if (depth_ > MAX_DEPTH) return fail(too_deep());
    std::size_t i = 0;
    for (const auto& value : v_) {
        ValueSource child(value, depth_ + 1);
        if (auto r = visit(i++, child); !r) return r;
    }
    return {};
}

Result<Content> ValueSource::take_content() { return walk_content(*this); }
Result<nlohmann::json> ValueSource::take_value() { return walk_value(*this); }

std::string ValueSource::found() {
    auto k = kind();
    // kind() fails only for values that are not JSON, so the error can be dropped here and the
    // text still gets a noun.
    if (!k) return "bytes";
    switch (*k) {
        case Kind::Null: return "null";
        case Kind::Bool: return describe_bool(v_.get<bool>());
        case Kind::Unsigned: return describe_unsigned(v_.get<std::uint64_t>());
        case Kind::Signed: return describe_signed(v_.get<std::int64_t>());
        case Kind::Float: return describe_float(v_.get<double>());
        case Kind::String: return describe_string(v_.get_ref<const std::string&>());
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return "value";
}

// The length reported is that of the whole array; the number of elements the reader wanted is not
// used in this wording.
Error ValueSource::array_too_long(std::size_t) { return invalid_length(v_.size(), "fewer elements in array"); }
Error ValueSource::enum_map_not_single_key() { return invalid_value("map", "map with a single key"); }
Error ValueSource::enum_wrong_type() { return invalid_type(found(), "string or map"); }

// ---- buffered content --------------------------------------------------------

Result<Kind> ContentSource::kind() {
    // The case numbers are positions in the variant of Content, so reordering or inserting an
    // alternative there means changing this switch and the one in found().
    switch (c_.value.index()) {
        case 0: return Kind::Null;
        case 1: return Kind::Bool;
        case 2: return Kind::Unsigned;
        case 3: return std::get<std::int64_t>(c_.value) >= 0 ? Kind::Unsigned : Kind::Signed;
        case 4: return Kind::Float;
        case 5: return Kind::String;
        case 6: return Kind::Array;
        default: return Kind::Object;
    }
}

Result<std::uint64_t> ContentSource::get_u64() {
    // kind() reports a non-negative signed number as Unsigned, so a reader may come here while the
    // signed alternative is held. A plain std::get would throw then.
    if (auto* i = std::get_if<std::int64_t>(&c_.value)) return static_cast<std::uint64_t>(*i);
    return std::get<std::uint64_t>(c_.value);
}

Result<std::int64_t> ContentSource::get_i64() {
    if (auto* u = std::get_if<std::uint64_t>(&c_.value)) return static_cast<std::int64_t>(*u);
    return std::get<std::int64_t>(c_.value);
}

Result<double> ContentSource::get_f64() {
    // Both integer alternatives are widened, so a reader that wants a double also accepts 3.
    // Beyond 2^53 the result is rounded.
    if (auto* u = std::get_if<std::uint64_t>(&c_.value)) return static_cast<double>(*u);
    if (auto* i = std::get_if<std::int64_t>(&c_.value)) return static_cast<double>(*i);
    return std::get<double>(c_.value);
}

Result<void> ContentSource::for_each_field(FieldVisitor visit) {
    if (depth_ > MAX_DEPTH) return fail(too_deep());
    // Fields are visited in stored order, and a key stored twice is visited twice.
    for (const auto& [key, value] : std::get<ContentObject>(c_.value)) {
        ContentSource child(value, depth_ + 1);
        if (auto r = visit(key, child); !r) return r;
    }
    return {};
}

Result<void> ContentSource::for_each_element(ElementVisitor visit) {
    if (depth_ > MAX_DEPTH) return fail(too_deep());
    std::size_t i = 0;
    for (const auto& value : std::get<ContentArray>(c_.value)) {
        ContentSource child(value, depth_ + 1);
        if (auto r = visit(i++, child); !r) return r;
    }
    return {};
}

Result<nlohmann::json> ContentSource::take_value() { return walk_value(*this); }

std::string ContentSource::found() {
    switch (c_.value.index()) {
        case 0: return "null";
        case 1: return describe_bool(std::get<bool>(c_.value));
        case 2: return describe_unsigned(std::get<std::uint64_t>(c_.value));
        case 3: return describe_signed(std::get<std::int64_t>(c_.value));
        case 4: return describe_float(std::get<double>(c_.value));
        case 5: return describe_string(std::get<std::string>(c_.value));
        case 6: return "sequence";
        default: return "map";
    }
}

Error ContentSource::array_too_long(std::size_t count) {
    // Unlike the JSON value's wording, this names the wanted count: 5 elements where 3 fit give
    // "invalid length 5, expected 3 elements in sequence".
    return invalid_length(std::get<ContentArray>(c_.value).size(), fmt::format("{} elements in sequence", count));
}
Error ContentSource::enum_map_not_single_key() { return invalid_value("map", "map with a single key"); }
Error ContentSource::enum_wrong_type() { return invalid_type(found(), "string or map"); }

}  // namespace zorva::json::detail

namespace zorva::json {

// Fails when the value nests beyond MAX_DEPTH or holds binary data; otherwise the content is a
// full copy, independent of `v`.
Result<Content> content_from_value(const nlohmann::json& v) {
    detail::ValueSource root(v, 1);
    return detail::walk_content(root);
}

Result<void> read_value(const nlohmann::json& value, RootReader reader) {
    detail::ValueSource root(value, 1);
    return reader(root);
}

Result<void> read_content(const Content& content, RootReader reader) {
    detail::ContentSource root(content, 1);
    return reader(root);
}

}  // namespace zorva::json
