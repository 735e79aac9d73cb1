#pragma once
// Lenient reading of the application's answers: a member that is missing or of another type
// is simply not there.

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace loupedeck_zorva::json_members {

// The member `key` of `object`, none when `object` is no object or lacks it.
inline const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A non-negative integer; a negative, fractional or textual value is none.
inline std::optional<std::uint64_t> non_negative_integer(const nlohmann::json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    return std::nullopt;
}

}  // namespace loupedeck_zorva::json_members
