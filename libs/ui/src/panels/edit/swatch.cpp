// The mixer's and point colour's colours.

#include "zorva/ui/panels/edit/swatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zorva/color/matrix.h"
#include "zorva/color/perceptual.h"
#include "zorva/develop/settings/profile.h"

namespace zorva::ui::panels::edit {

// Takes OKLab lightness and chroma with the hue in degrees and returns encoded 8-bit sRGB. The
// matrices are built on the first call and reused.
std::array<std::uint8_t, 3> swatch_rgb(double lum, double chroma, double hue) {
    // In double throughout: the swatch is a reference colour, not a render.
    static const color::Mat3 lab_to_lms{color::OKLAB_M2_INV};
    static const color::Mat3 lms_to_rec2020 = color::Mat3{color::OKLAB_M1}.mul(color::REC2020.to_xyz()).inverse();
    static const color::Mat3 rec2020_to_srgb = color::SRGB.from_xyz().mul(color::REC2020.to_xyz());
    const double h = hue * std::numbers::pi / 180;
    // Hue 90 puts the whole chroma on the second axis, hue 0 on the first.
    std::array<double, 3> lms = lab_to_lms.apply({lum, chroma * std::cos(h), chroma * std::sin(h)});
    for (double& v : lms) v = v * v * v;
    const std::array<double, 3> srgb = rec2020_to_srgb.apply(lms_to_rec2020.apply(lms));
    std::array<std::uint8_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        // A colour outside sRGB is clipped channel by channel, and a non-finite value becomes 0,
        // because converting NaN to an integer is undefined.
        const double x = std::isfinite(srgb[i]) ? std::clamp(srgb[i], 0.0, 1.0) : 0.0;
        // The sRGB transfer curve: linear 0.5 encodes to about 0.735, which is stored as 188.
        const double e = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
        out[i] = static_cast<std::uint8_t>(std::min(std::round(e * 255), 255.0));
    }
    return out;
}

// Returns the table's own id, never the view passed in; an unknown band falls back to red.
std::string_view mixer_band(std::string_view stored) {
    for (const MixerBand& b : MIXER_BANDS)
        if (b.id == stored) return b.id;
    return "red";
}

bool black_and_white(const develop::settings::DevelopSettings& shown) {
    return develop::settings::renders_black_and_white(shown.treatment, shown.profile.id);
}

}  // namespace zorva::ui::panels::edit
