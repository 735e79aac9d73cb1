// A profile becomes one photo's lens model: the lensfun models, evaluated at the photo's
// settings, fitted over the image radius by the polynomials the pipeline evaluates.

#include <algorithm>
#include <cmath>

#include "vignetting.h"
#include "zorva/lensdb/profile.h"

namespace zorva::lensdb {

namespace {

constexpr double MAX_WARP_RESIDUAL = 0.001;  // in half diagonals
constexpr double MAX_GAIN_RESIDUAL = 0.01;   // relative

bool valid(const Shot& s) {
    return std::isfinite(s.width) && std::isfinite(s.height) && s.width >= 2 && s.height >= 2 &&
           std::isfinite(s.focal_length) && s.focal_length > 0;
}

}  // namespace

std::optional<develop::settings::EmbeddedLens> Profile::correction(const Shot& shot) const {
    if (!valid(shot)) return std::nullopt;
    const double camera_crop = shot.crop_factor && *shot.crop_factor > 0 && std::isfinite(*shot.crop_factor)
                                   ? *shot.crop_factor
                                   : crop_factor;
    // ρ (half diagonals of the photo) in lensfun radii: half shorter sides and half
    // diagonals of the calibration camera's image.
    const double u = crop_factor / camera_crop;
    const double to_x = u * std::sqrt(aspect * aspect + 1.0);
    const double focal = shot.focal_length;

    const geom::Point centre{0.5, 0.5};
    const double radius = std::hypot(shot.width, shot.height) / 2.0 / std::max(shot.width, shot.height);
    develop::settings::EmbeddedLens lens;

    if ((rectilinear && !distortion.empty()) || !tca.empty()) {
        develop::settings::EmbeddedWarp warp{.center = centre, .radius = radius};
        bool holds = true;
        for (std::size_t ch = 0; ch < 3 && holds; ++ch) {
            const auto fit = model::fit_even4([&](double r) {
                const double x = r * to_x;
                const double d = distortion_ratio(focal, x);
                return d * tca_ratio(ch, focal, x * d);
            });
            holds = fit && fit->residual <= MAX_WARP_RESIDUAL;
            if (holds) std::ranges::copy(fit->coefficients, warp.planes[ch].begin());
        }
        if (holds) lens.warp = warp;
    }

    if (!vignetting.empty()) {
        const VignettingAt at(vignetting, focal, shot.aperture, shot.distance);
        const auto fit = model::fit_gain5([&](double r) { return std::optional(at(r * u)); });
        if (fit && fit->residual <= MAX_GAIN_RESIDUAL)
            lens.vignette = develop::settings::EmbeddedVignette{.k = fit->coefficients, .center = centre, .radius = radius};
    }

    if (!lens.warp && !lens.vignette) return std::nullopt;
    return lens;
}

}  // namespace zorva::lensdb
