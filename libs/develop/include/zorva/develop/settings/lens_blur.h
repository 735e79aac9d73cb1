#pragma once
// Synthetic depth-of-field blur. Data only: nothing renders it yet, but it travels with
// the document and makes documents differ.

#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct LensBlur {
    bool enabled = false;
    double amount = 0.0;
    double focal_distance = 0.0;
    double focal_range = 0.0;

    friend bool operator==(const LensBlur&, const LensBlur&) = default;
};

constexpr auto json_record(std::type_identity<LensBlur>) {
    return json::record("LensBlur", json::field("enabled", &LensBlur::enabled),
                        json::field("amount", &LensBlur::amount),
                        json::field("focal_distance", &LensBlur::focal_distance),
                        json::field("focal_range", &LensBlur::focal_range));
}

}  // namespace zorva::develop::settings
