// JSON forms of the output records. An OutputSpace is its name: "srgb", "displayP3",
// "adobeRgb", "proPhoto" or "rec2020" (exactly; a string or an object with that single key).
// A Proof is {"space", "destWarning", "displayWarning", "profile"} (all optional, "profile"
// written only when it names a table) or the array of up to four values in that order.
#pragma once

#include <array>
#include <type_traits>

#include "zorva/json/describe.h"
#include "zorva/pipeline/proof.h"

namespace zorva::pipeline::output {

constexpr auto json_enum(std::type_identity<OutputSpace>) {
    return std::array{json::name(OutputSpace::Srgb, "srgb"), json::name(OutputSpace::DisplayP3, "displayP3"),
                      json::name(OutputSpace::AdobeRgb, "adobeRgb"), json::name(OutputSpace::ProPhoto, "proPhoto"),
                      json::name(OutputSpace::Rec2020, "rec2020")};
}

constexpr auto json_record(std::type_identity<Proof>) {
    return json::record("Proof", json::field("space", &Proof::space),
                        json::field("destWarning", &Proof::dest_warning),
                        json::field("displayWarning", &Proof::display_warning),
                        json::field("profile", &Proof::profile).omit_when([](const auto& key) {
                            return !key || *key == 0;
                        }));
}

}  // namespace zorva::pipeline::output
