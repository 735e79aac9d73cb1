#pragma once
// The six global tone adjustments. All 0 leaves the picture unchanged.

#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct Light {
    double exposure = 0.0;  // EV: the scene-linear picture is multiplied by 2^exposure
    // Slider amounts from -100 to 100; the render divides them by 100.
    double contrast = 0.0;
    double highlights = 0.0;
    double shadows = 0.0;
    double whites = 0.0;
    double blacks = 0.0;

    friend bool operator==(const Light&, const Light&) = default;
};

constexpr auto json_record(std::type_identity<Light>) {
    return json::record("Light", json::field("exposure", &Light::exposure), json::field("contrast", &Light::contrast),
                        json::field("highlights", &Light::highlights), json::field("shadows", &Light::shadows),
                        json::field("whites", &Light::whites), json::field("blacks", &Light::blacks));
}

}  // namespace zorva::develop::settings
