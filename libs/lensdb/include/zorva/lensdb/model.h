#pragma once
// The lensfun correction models a calibration holds, and the least-squares fits that turn
// them into the polynomial forms the render pipeline evaluates per pixel.
//
// Distortion and TCA radii are in units of half the shorter side of the calibration
// camera's image; the fits work on ρ, 0 at the image centre and 1 at its corners.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

namespace zorva::lensdb::model {

struct Distortion {
    struct Poly3 {
        double k1 = 0;
        friend bool operator==(const Poly3&, const Poly3&) = default;
    };
    struct Poly5 {
        double k1 = 0, k2 = 0;
        friend bool operator==(const Poly5&, const Poly5&) = default;
    };
    struct PtLens {
        double a = 0, b = 0, c = 0;
        friend bool operator==(const PtLens&, const PtLens&) = default;
    };
    std::variant<Poly3, Poly5, PtLens> model;

    // Distorted over undistorted radius at radius x.
    double ratio(double x) const;

    friend bool operator==(const Distortion&, const Distortion&) = default;
};

struct Tca {
    struct Linear {
        double kr = 1, kb = 1;
        friend bool operator==(const Linear&, const Linear&) = default;
    };
    struct Poly3 {
        double vr = 1, vb = 1, cr = 0, cb = 0, br = 0, bb = 0;
        friend bool operator==(const Poly3&, const Poly3&) = default;
    };
    std::variant<Linear, Poly3> model;

    // The red (0) or blue (2) radius over the green one at radius x; 1 for green.
    double ratio(std::size_t channel, double x) const;

    friend bool operator==(const Tca&, const Tca&) = default;
};

template <std::size_t N>
struct Fit {
    std::array<double, N> coefficients{};
    double residual = 0;
};

// ρ·(c0 + c1ρ² + c2ρ⁴ + c3ρ⁶) fitted to ρ·f(ρ) at ρ = 0, 1/64, …, 1. The residual is the
// largest absolute error there; none when the system is singular, a coefficient is not
// finite or the fitted radius fails to grow strictly from sample to sample.
std::optional<Fit<4>> fit_even4(const std::function<double(double)>& f);

// 1 + k1t + … + k5t⁵ (t = ρ²) fitted to the gain 1/max(f(ρ), 0.05) at the same radii (gain
// 1 where f is absent). The residual is the largest relative error.
std::optional<Fit<5>> fit_gain5(const std::function<std::optional<double>(double)>& f);

}  // namespace zorva::lensdb::model
