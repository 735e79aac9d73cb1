#pragma once
// Texture, clarity and dehaze of the photo. 0 is neutral for each.

#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct Effects {
    double texture = 0.0;
    double clarity = 0.0;
    double dehaze = 0.0;

    friend bool operator==(const Effects&, const Effects&) = default;
};

constexpr auto json_record(std::type_identity<Effects>) {
    return json::record("Effects", json::field("texture", &Effects::texture),
                        json::field("clarity", &Effects::clarity), json::field("dehaze", &Effects::dehaze));
}

}  // namespace zorva::develop::settings
