#pragma once
// Lens corrections: automatic chromatic aberration removal, the photo's own lens
// correction with its strengths, defringing, and manual distortion, vignetting and
// chromatic aberration.

#include <algorithm>
#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct Optics {
    // Manual distortion: p is sampled from c + (p − c)(1 + k|p − c|²/h²), k = DISTORTION_K × distortion/100,
    // h half the source diagonal (at least MIN_HALF_DIAGONAL).
    static constexpr double DISTORTION_K = -0.2;
    static constexpr double MIN_HALF_DIAGONAL = 1e-9;
    // Manual vignetting: colour × 2^(s m^e), s = VIGNETTE_STOPS × vignetting/100 (the change in
    // stops at the corners), m = min(|q − c|/h, VIGNETTE_MAX_DISTANCE).
    static constexpr double VIGNETTE_STOPS = 1.5;
    static constexpr double VIGNETTE_MAX_DISTANCE = 1.5;
    // Manual chromatic aberration: red and blue sampled at c + (q − c)(1 + CA_SCALE × ca).
    static constexpr double CA_SCALE = 0.00003;
    // Profile strengths are percentages held within 0..PROFILE_STRENGTH_MAX as fractions.
    static constexpr double PROFILE_STRENGTH_MAX = 2.0;
    // Defringe hue v selects the angle BASE + DEG_PER_UNIT × v degrees.
    static constexpr double PURPLE_HUE_BASE_DEG = 240.0;
    static constexpr double GREEN_HUE_BASE_DEG = 90.0;
    static constexpr double DEFRINGE_DEG_PER_UNIT = 1.2;
    // Defringe strength is amount / DEFRINGE_STRENGTH_DIVISOR, at most 1; the neighbourhood
    // widens with the larger amount, taken at most as DEFRINGE_MAX_AMOUNT.
    static constexpr double DEFRINGE_STRENGTH_DIVISOR = 8.0;
    static constexpr double DEFRINGE_MAX_AMOUNT = 20.0;

    bool remove_ca = false;
    bool lens_profile = false;
    double profile_distortion = 100.0;
    double profile_vignetting = 100.0;
    double defringe_purple_amount = 0.0;
    double defringe_purple_hue_lo = 30.0;
    double defringe_purple_hue_hi = 70.0;
    double defringe_green_amount = 0.0;
    double defringe_green_hue_lo = 40.0;
    double defringe_green_hue_hi = 60.0;
    double distortion = 0.0;
    double vignetting = 0.0;
    double vignetting_midpoint = 50.0;
    double ca_red = 0.0;
    double ca_blue = 0.0;

    // a_d and a_v: the lens correction's parts are applied by these fractions.
    constexpr double profile_distortion_strength() const {
        return std::clamp(profile_distortion / 100.0, 0.0, PROFILE_STRENGTH_MAX);
    }
    constexpr double profile_vignetting_strength() const {
        return std::clamp(profile_vignetting / 100.0, 0.0, PROFILE_STRENGTH_MAX);
    }
    // e = 1 + 6 × (midpoint/100 held within 0..1); the default gives 4.
    constexpr double vignetting_exponent() const {
        return 1.0 + 6.0 * std::clamp(vignetting_midpoint / 100.0, 0.0, 1.0);
    }
    constexpr bool defringes() const { return defringe_purple_amount > 0.0 || defringe_green_amount > 0.0; }

    friend bool operator==(const Optics&, const Optics&) = default;
};

constexpr auto json_record(std::type_identity<Optics>) {
    using O = Optics;
    return json::record("Optics", json::field("remove_ca", &O::remove_ca), json::field("lens_profile", &O::lens_profile),
                        json::field("profile_distortion", &O::profile_distortion),
                        json::field("profile_vignetting", &O::profile_vignetting),
                        json::field("defringe_purple_amount", &O::defringe_purple_amount),
                        json::field("defringe_purple_hue_lo", &O::defringe_purple_hue_lo),
                        json::field("defringe_purple_hue_hi", &O::defringe_purple_hue_hi),
                        json::field("defringe_green_amount", &O::defringe_green_amount),
                        json::field("defringe_green_hue_lo", &O::defringe_green_hue_lo),
                        json::field("defringe_green_hue_hi", &O::defringe_green_hue_hi),
                        json::field("distortion", &O::distortion), json::field("vignetting", &O::vignetting),
                        json::field("vignetting_midpoint", &O::vignetting_midpoint),
                        json::field("ca_red", &O::ca_red), json::field("ca_blue", &O::ca_blue));
}

}  // namespace zorva::develop::settings
