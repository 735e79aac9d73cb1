#pragma once
// Machine-learning denoise of raw photos: its amount and the user's optional explicit on
// or off choice, with two flags carried along.

#include <optional>
#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct Enhance {
    // The toggle switching denoise on for an unset choice and an amount of 0 or less sets this.
    static constexpr double TOGGLE_ON_AMOUNT = 50.0;

    double denoise = 0.0;  // percent
    // Unset: the amount alone decides. Left out of the JSON when unset.
    std::optional<bool> denoise_on;
    bool raw_details = false;
    bool super_resolution = false;

    // The AI-denoise strength 0..1, or none when AI denoise is off: off for a non-finite
    // amount, when denoise_on says so (or, unset, when the amount is not above 0), or while
    // the document's detail section is disabled.
    std::optional<float> denoise_strength(bool detail_disabled) const;

    friend bool operator==(const Enhance&, const Enhance&) = default;
};

constexpr auto json_record(std::type_identity<Enhance>) {
    return json::record("Enhance", json::field("denoise", &Enhance::denoise),
                        json::field("denoise_on", &Enhance::denoise_on).omit_if_none(),
                        json::field("raw_details", &Enhance::raw_details),
                        json::field("super_resolution", &Enhance::super_resolution));
}

}  // namespace zorva::develop::settings
