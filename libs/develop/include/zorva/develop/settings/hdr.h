#pragma once
// HDR editing and output: the headroom above SDR white and the adjustments that shape
// the SDR rendition of an HDR edit.

#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct Hdr {
    static constexpr double DEFAULT_MAX_EV = 3.0;
    static constexpr double MAX_EV_LIMIT = 5.0;
    // sdr_brightness is in hundredths of an EV.
    static constexpr double SDR_BRIGHTNESS_PER_EV = 100.0;

    bool enabled = false;
    double max_ev = DEFAULT_MAX_EV;
    double sdr_brightness = 0.0;
    double sdr_contrast = 0.0;
    double sdr_highlights = 0.0;
    double sdr_shadows = 0.0;
    double sdr_whites = 0.0;
    double sdr_clarity = 0.0;

    // Equal to the default by floating-point comparison (so -0.0 counts as 0, NaN never does).
    bool is_default() const;
    // Output peak as a linear multiple of SDR white: 1 when off, else 2^max_ev in single
    // precision with max_ev held to 0..5 (non-finite reads as the default 3).
    float peak() const;

    friend bool operator==(const Hdr&, const Hdr&) = default;
};

constexpr auto json_record(std::type_identity<Hdr>) {
    return json::record("Hdr", json::field("enabled", &Hdr::enabled), json::field("max_ev", &Hdr::max_ev),
                        json::field("sdr_brightness", &Hdr::sdr_brightness),
                        json::field("sdr_contrast", &Hdr::sdr_contrast),
                        json::field("sdr_highlights", &Hdr::sdr_highlights),
                        json::field("sdr_shadows", &Hdr::sdr_shadows), json::field("sdr_whites", &Hdr::sdr_whites),
                        json::field("sdr_clarity", &Hdr::sdr_clarity));
}

}  // namespace zorva::develop::settings
