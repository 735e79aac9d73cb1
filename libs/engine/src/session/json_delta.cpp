/*
 * Computes what changed between two JSON values as a nested partial object. json_delta walks
 * objects key by key and compares everything else with strictly_equal, returning nullopt for no
 * difference. From {"a":1,"b":{"c":2}} to {"a":1,"b":{"c":3}} it gives {"b":{"c":3}}; arrays are
 * returned whole when they differ.
 */
#include <nlohmann/json.hpp>

#include "zorva/engine/develop/edit.h"

namespace zorva::engine {
namespace {

using Json = nlohmann::json;

bool is_integer(const Json& v) { return v.is_number_integer(); }  // signed or unsigned

bool same_integer(const Json& a, const Json& b) {
    // Signs are compared first, because -1 read as unsigned would equal 18446744073709551615.
    // Values of equal sign then fit the type they are read as.
    const bool a_neg = a.is_number_integer() && !a.is_number_unsigned() && a.get<std::int64_t>() < 0;
    const bool b_neg = b.is_number_integer() && !b.is_number_unsigned() && b.get<std::int64_t>() < 0;
    if (a_neg != b_neg) return false;
    if (a_neg) return a.get<std::int64_t>() == b.get<std::int64_t>();
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
}

// JSON equality where 1 and 1.0 differ.
bool strictly_equal(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) {
        if (is_integer(a) != is_integer(b)) return false;
        if (is_integer(a)) return same_integer(a, b);
        return a.get<double>() == b.get<double>();
    }
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!strictly_equal(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !strictly_equal(it.value(), *other)) return false;
        }
        return true;
    }
    return a == b;
}

}  // namespace

std::optional<Json> json_delta(const Json& before, const Json& after) {
    if (before.is_object() && after.is_object()) {
        Json kept = Json::object();
        // A key missing from before compares as null, so a new key holding null yields nothing.
        // Keys found only in before are not visited and leave no trace in the result.
        static const Json null_value;
        for (auto it = after.begin(); it != after.end(); ++it) {
            const auto old = before.find(it.key());
            if (auto delta = json_delta(old == before.end() ? null_value : *old, it.value()))
                kept[it.key()] = std::move(*delta);
        }
        if (kept.empty()) return std::nullopt;
        return kept;
    }
    if (strictly_equal(before, after)) return std::nullopt;
    return after;
}

}  // namespace zorva::engine
