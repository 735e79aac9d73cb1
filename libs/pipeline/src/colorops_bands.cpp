// Hue bands of the mixer and the black-and-white mix, and the OkLCh hue of an sRGB hue.

#include <cmath>

#include "oklab.h"
#include "zorva/color/matrix.h"
#include "zorva/develop/settings/color_bands.h"
#include "zorva/pipeline/colorops.h"

namespace zorva::pipeline::colorops {

float oklch_hue_of_srgb_hue(double degrees) noexcept {
    // fmod keeps the sign of its input, so -30 stays -30 here and becomes 330 on the next line.
    double m = std::fmod(degrees, 360.0);
    if (m < 0.0) m += 360.0;
    const auto x = static_cast<float>(m / 60.0);
    // Ramp of the middle channel: 30 degrees gives x = 0.5 and f = 0.5, hence rgb {1, 0.5, 0}.
    const float f = 1.0f - std::fabs(std::fmod(x, 2.0f) - 1.0f);
    std::array<float, 3> rgb{};
    switch (static_cast<int>(std::floor(x))) {
        case 0: rgb = {1, f, 0}; break;
        case 1: rgb = {f, 1, 0}; break;
        case 2: rgb = {0, 1, f}; break;
        case 3: rgb = {0, f, 1}; break;
        case 4: rgb = {f, 0, 1}; break;
        // Also takes x = 6, reached when rounding to float lifts a hue just below 360; f is then
        // 0, giving pure red.
        default: rgb = {1, 0, f}; break;
    }
    for (float& v : rgb) v = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    static const color::Mat3 to_2020 = color::SRGB.to_space(color::REC2020);
    const auto lab = oklab::from_rgb(to_2020.apply_f32(rgb));
    return std::atan2(lab[2], lab[1]);
}

const Bands& band_hues() noexcept {
    static const Bands hues = [] {
        Bands h{};
        for (std::size_t i = 0; i < BAND_COUNT; ++i) h[i] = oklch_hue_of_srgb_hue(develop::settings::BAND_HUES_DEG[i]);
        return h;
    }();
    return hues;
}

// Shares a hue in radians between the two bands whose arc holds it; those weights sum to 1, the
// rest stay 0.
Bands band_weights(float hue) noexcept {
    const Bands& c = band_hues();
    Bands w{};
    for (std::size_t i = 0; i < BAND_COUNT; ++i) {
        const std::size_t next = (i + 1) % BAND_COUNT;
        const float span = oklab::rem_euclid(oklab::wrap(c[next] - c[i]), oklab::TWO_PI);
        const float d = oklab::rem_euclid(oklab::wrap(hue - c[i]), oklab::TWO_PI);
        if (d <= span) {
            const float t = d / span;
            // Raised cosine, flat at both centres: t = 0.25 gives s ≈ 0.146, so the weights are
            // 0.854 and 0.146.
            const float s = 0.5f - 0.5f * std::cos(t * oklab::PI);
            w[i] += 1.0f - s;
            w[next] += s;
            // A hue on a shared centre fits two arcs; stopping counts it once.
            break;
        }
    }
    return w;
}

}  // namespace zorva::pipeline::colorops
