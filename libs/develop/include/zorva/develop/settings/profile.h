#pragma once
// Which profile or look renders the photo, and whether it renders in colour or in
// black and white.

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

inline constexpr std::string_view DEFAULT_PROFILE_ID = "bn.color";
inline constexpr std::string_view MONO_PROFILE_ID = "bn.mono";
// Every look whose id begins with this renders in black and white.
inline constexpr std::string_view BW_PROFILE_PREFIX = "bn.bw.";
// Ids of imported 3D LUT profiles begin with this.
inline constexpr std::string_view LUT_PROFILE_PREFIX = "lut:";

struct Profile {
    std::string id{DEFAULT_PROFILE_ID};
    double amount = 100.0;
    // Apply the local tone mapping recorded in the raw file (written only when on).
    bool camera_local_tone = false;

    friend bool operator==(const Profile&, const Profile&) = default;
};

enum class Treatment { Color, Bw };

constexpr bool is_black_and_white_profile(std::string_view profile_id) {
    return profile_id == MONO_PROFILE_ID || profile_id.starts_with(BW_PROFILE_PREFIX);
}

// The black-and-white mix applies, and point colours do not, exactly when this holds.
constexpr bool renders_black_and_white(Treatment treatment, std::string_view profile_id) {
    return treatment == Treatment::Bw || is_black_and_white_profile(profile_id);
}

constexpr auto json_record(std::type_identity<Profile>) {
    return json::record("Profile", json::field("id", &Profile::id), json::field("amount", &Profile::amount),
                        json::field("camera_local_tone", &Profile::camera_local_tone).omit_when([](bool on) {
                            return !on;
                        }));
}

constexpr auto json_enum(std::type_identity<Treatment>) {
    return std::array{json::name(Treatment::Color, "color"), json::name(Treatment::Bw, "bw")};
}

}  // namespace zorva::develop::settings
