#pragma once
// Sharpening, luminance noise reduction and colour noise reduction.

#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct Detail {
    // The starting document of a raw photo sets these two; reading never applies them.
    static constexpr double RAW_SHARPEN_AMOUNT = 40.0;
    static constexpr double RAW_NR_COLOR = 25.0;
    // The render divides the sharpening amount by the top of its range...
    static constexpr double SHARPEN_AMOUNT_MAX = 150.0;
    // ...and holds the radius within this range when it uses it.
    static constexpr double SHARPEN_RADIUS_MIN = 0.5;
    static constexpr double SHARPEN_RADIUS_MAX = 3.0;

    double sharpen_amount = 0.0;
    double sharpen_radius = 1.0;
    double sharpen_detail = 25.0;
    double sharpen_masking = 0.0;
    double nr_luminance = 0.0;
    double nr_detail = 50.0;
    double nr_contrast = 0.0;
    double nr_color = 0.0;
    double nr_color_detail = 50.0;
    double nr_color_smoothness = 50.0;

    friend bool operator==(const Detail&, const Detail&) = default;
};

constexpr auto json_record(std::type_identity<Detail>) {
    using D = Detail;
    return json::record("Detail", json::field("sharpen_amount", &D::sharpen_amount),
                        json::field("sharpen_radius", &D::sharpen_radius),
                        json::field("sharpen_detail", &D::sharpen_detail),
                        json::field("sharpen_masking", &D::sharpen_masking),
                        json::field("nr_luminance", &D::nr_luminance), json::field("nr_detail", &D::nr_detail),
                        json::field("nr_contrast", &D::nr_contrast), json::field("nr_color", &D::nr_color),
                        json::field("nr_color_detail", &D::nr_color_detail),
                        json::field("nr_color_smoothness", &D::nr_color_smoothness));
}

}  // namespace zorva::develop::settings
