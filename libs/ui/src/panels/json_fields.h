#pragma once
// Lenient reads of the engine's JSON answers that the machine-learning panels show: a missing
// member, or one of another type, counts as absent, false or empty.

#include <nlohmann/json.hpp>

namespace zorva::ui::panels::json_fields {

inline const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

inline bool is_true(const nlohmann::json* value) { return value && value->is_boolean() && value->get<bool>(); }

inline const nlohmann::json& array_of(const nlohmann::json& object, const char* key) {
    static const nlohmann::json NONE = nlohmann::json::array();
    const nlohmann::json* v = member(object, key);
    return v && v->is_array() ? *v : NONE;
}

}  // namespace zorva::ui::panels::json_fields
