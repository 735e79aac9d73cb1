#pragma once
// The motion most point matches agree on, by random sample consensus with a seeded generator
// (the same matches and seed always give the same fit), refined by least squares on its
// inliers. Every model is a homography mapping points of the first list onto the second.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorva/geom/homography.h"
#include "zorva/geom/point.h"

namespace zorva::merge::ransac {

using geom::Point;
using geom::homography::Homography;

// The sample sizes are 1, 2 and 4 points.
enum class ModelKind : std::uint8_t { Translation = 0, Similarity = 1, Homography = 2 };

std::size_t sample_size(ModelKind kind) noexcept;

struct Fit {
    std::vector<std::size_t> inliers;  // ascending pair indices
    Homography model;
    double rms = 0;  // pixels, over the inliers
    friend bool operator==(const Fit&, const Fit&) = default;
};

// Pairs (a[i], b[i]) for i below min(|a|, |b|); a pair is an inlier when its mapped distance
// is strictly below `threshold`. None with fewer than max(sample size, min_inliers) inliers.
std::optional<Fit> ransac(ModelKind kind, std::span<const Point> a, std::span<const Point> b,
                          std::size_t min_inliers, std::uint64_t seed, double threshold);

// The least-squares model over every pair; none when too few pairs or degenerate.
std::optional<Homography> fit_model(ModelKind kind, std::span<const Point> a, std::span<const Point> b);

// The normalised direct linear transform over all pairs (at least 4).
std::optional<Homography> dlt(std::span<const Point> a, std::span<const Point> b);

// Whether three of the four points lie nearly on one line.
bool degenerate(const std::array<Point, 4>& p);

}  // namespace zorva::merge::ransac
