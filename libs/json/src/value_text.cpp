/*
 * Carries nlohmann values to and from text: writing walks the tree recursively and turns each node
 * into Writer calls, and reading hands the work to parse_value or to the Source. The detail
 * helpers build the phrases that describe an expected shape.
 */
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "zorva/json/codec.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::json {

void write_value(Writer& w, const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
        case T::boolean: w.boolean(v.get<bool>()); break;
        // Kept apart from the signed case because values above the int64 maximum fit only here.
        case T::number_unsigned: w.u64(v.get<std::uint64_t>()); break;
        case T::number_integer: w.i64(v.get<std::int64_t>()); break;
        case T::number_float: w.f64(v.get<double>()); break;
        case T::string: w.string(v.get_ref<const std::string&>()); break;
        case T::array:
            w.begin_array();
            for (const auto& e : v) write_value(w, e);
            w.end_array();
            break;
        case T::object:
            w.begin_object();
            for (const auto& [k, e] : v.items()) {
                w.key(k);
                write_value(w, e);
            }
            w.end_object();
            break;
        // Takes null itself and also the binary and discarded kinds, which have no JSON text of
        // their own.
        default: w.null();
    }
}

std::string value_text(const nlohmann::json& value) { return to_text(value); }

nlohmann::json value_of_text(std::string_view text) {
    auto v = parse_value(text, std::numeric_limits<std::size_t>::max());
    // Text that fails to parse gives null, the same result as the text `null`.
    return v ? std::move(*v) : nlohmann::json();
}

Result<void> Codec<nlohmann::json>::read(Source& s, nlohmann::json& out) {
    auto v = s.take_value();
    // Returning here leaves `out` as it was, since it is assigned only after a successful take.
    if (!v) return fail(v.error());
    out = std::move(*v);
    return {};
}

namespace detail {

std::string array_of_length(std::size_t n) { return "an array of length " + std::to_string(n); }
std::string tuple_of_size(std::size_t n) { return "a tuple of size " + std::to_string(n); }
std::string struct_with_elements(std::string_view name, std::size_t count) {
    return "struct " + std::string(name) + " with " + std::to_string(count) + " elements";
}
std::string struct_expectation(std::string_view name) { return "struct " + std::string(name); }

}  // namespace detail

}  // namespace zorva::json
