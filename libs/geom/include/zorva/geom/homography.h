#pragma once
// The plane projective transform: a 3x3 matrix h0..h8 in row order; (x, y) maps to
// ((h0 x + h1 y + h2) / w, (h3 x + h4 y + h5) / w) with w = h6 x + h7 y + h8.

#include <array>
#include <optional>
#include <string>

#include "zorva/geom/point.h"
#include "zorva/json/describe.h"

namespace zorva::geom::homography {

struct Homography {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    // The map carrying src[i] to dst[i], with h8 = 1; none when a coordinate is not
    // finite or the four correspondences do not fix one transform.
    static std::optional<Homography> from_quads(const std::array<Point, 4>& src, const std::array<Point, 4>& dst);

    // self x other: applies `other` first, then self. Not rescaled.
    Homography mul(const Homography& other) const;

    // A vanishing denominator becomes +1e-300, so the horizon maps far away, not to NaN.
    Point apply(double x, double y) const;

    // Adjugate over determinant, not rescaled; none when singular or not finite.
    std::optional<Homography> inverse() const;

    friend bool operator==(const Homography&, const Homography&) = default;
};

// "Homography([1.0, 0.0, …])"
std::string debug_text(const Homography& h);

}  // namespace zorva::geom::homography

// Written as a flat array of nine numbers; read only from exactly nine numbers.
template <>
struct zorva::json::Codec<zorva::geom::homography::Homography> {
    using H = zorva::geom::homography::Homography;
    static void write(Writer& w, const H& h);
    static Result<void> read(Source& s, H& out);
};
