/*
 * Maps one linear page value to the value sent for printing: brightness and contrast act on its
 * sRGB-encoded form, then the result is lifted to start at the printer's black.
 */
#include <algorithm>
#include <cmath>

#include "zorva/codecs/print.h"

namespace zorva::codecs::print {

namespace {

// The percentage as a fraction in [-1, 1]; 0 when not finite.
float fraction(float percent) {
    const float f = percent / 100.0f;
    return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
}

}  // namespace

float print_value(float x, const PrintOptions& options, float black) {
    float c = std::clamp(x, 0.0f, 1.0f);
    if (std::isnan(x)) c = 0.0f;
    const float brightness = options.brightness / 100.0f;
    const float contrast = options.contrast / 100.0f;
    // With no adjustment the sRGB round trip is skipped, so its rounding can't disturb the value.
    const bool adjust = (std::isfinite(brightness) && brightness != 0.0f) || (std::isfinite(contrast) && contrast != 0.0f);
    if (adjust) {
        const float encoded = c > 0.0031308f ? 1.055f * std::pow(c, 0.41666666f) - 0.055f : 12.92f * c;
        const float g = fraction(options.brightness);
        const float h = fraction(options.contrast) * 0.6f;
        float b = std::isnan(encoded) ? 0.0f : std::clamp(encoded, 0.0f, 1.0f);
        if (g != 0.0f) b = std::pow(b, std::exp2(-g / 2.0f));
        const float two_pi = 6.2831855f;
        // 0, 0.5 and 1 stay put. The slope is 1 - h * cos(2 pi b), and |h| <= 0.6 keeps it at 0.4
        // or more, so tones never swap order.
        b = b - h * std::sin(two_pi * b) / two_pi;
        b = std::clamp(b, 0.0f, 1.0f);
        c = b > 0.04045f ? std::pow((b + 0.055f) / 1.055f, 2.4f) : b / 12.92f;
    }
    return black + c * (1.0f - black);
}

}  // namespace zorva::codecs::print
