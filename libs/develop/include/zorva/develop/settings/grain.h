#pragma once
// Film grain drawn over the finished picture; none while the amount is 0.

#include <cstdint>
#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct Grain {
    double amount = 0.0;
    double size = 25.0;
    double roughness = 50.0;
    // Seed of the grain pattern; no control sets it, it only travels with the section.
    std::uint32_t seed = 0;

    constexpr bool draws() const { return amount > 0.0; }

    friend bool operator==(const Grain&, const Grain&) = default;
};

constexpr auto json_record(std::type_identity<Grain>) {
    return json::record("Grain", json::field("amount", &Grain::amount), json::field("size", &Grain::size),
                        json::field("roughness", &Grain::roughness), json::field("seed", &Grain::seed));
}

}  // namespace zorva::develop::settings
