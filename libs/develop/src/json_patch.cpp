/*
 * Applies JSON patches, whole or in part. deep_merge changes its target in place, while
 * scale_patch returns a new value with numbers moved by the fraction t from base towards patch.
 * Both descend only where the two sides are objects.
 */
#include "zorva/develop/json_patch.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace zorva::develop::presets {

void deep_merge(nlohmann::json& target, const nlohmann::json& patch) {
    if (!target.is_object() || !patch.is_object()) {
        target = patch;
        return;
    }
    for (const auto& [key, value] : patch.items()) {
        auto at = target.find(key);
        if (at != target.end() && at->is_object() && value.is_object()) {
            deep_merge(*at, value);
        } else {
            // A null is stored like any other value; it does not remove the key.
            target[key] = value;
        }
    }
}

nlohmann::json scale_patch(const nlohmann::json& base, const nlohmann::json& patch, double t) {
    // One side must be a float: 10.0 and 20 at t 0.25 give 12.5, while two integers are chosen
    // whole below.
    if (base.is_number() && patch.is_number() && (base.is_number_float() || patch.is_number_float())) {
        const double b = base.get<double>();
        const double p = patch.get<double>();
        const double v = b + t * (p - b);
        if (!std::isfinite(v)) return nullptr;
        return v;
    }
    // NaN fails this test, so a NaN amount keeps the base's values.
    const bool take_patch = t >= TAKE_PATCH_FROM;
    if (base.is_object() && patch.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, value] : patch.items()) {
            auto at = base.find(key);
            if (at != base.end()) {
                out[key] = scale_patch(*at, value, t);
            } else if (take_patch) {
                // Without a base value there is nothing to blend from, so below the threshold the
                // key is left out.
                out[key] = value;
            }
        }
        return out;
    }
    return take_patch ? patch : base;
}

}  // namespace zorva::develop::presets
