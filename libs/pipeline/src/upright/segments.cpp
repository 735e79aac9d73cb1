// Line segments by region growing over gradient orientation: strong gradient pixels seed
// regions that take in neighbours of nearly the same edge orientation; a long, thin region
// becomes a segment along its principal axis.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "zorva/pipeline/upright/analysis.h"
#include "zorva/raster/blur.h"

namespace zorva::pipeline::upright {

namespace {

constexpr std::size_t MIN_SIDE = 16;
constexpr std::size_t MIN_GRADIENTS = 32;
constexpr float NOTICEABLE = 1e-4f;
constexpr float MIN_THRESHOLD = 0.008f;
constexpr std::size_t MIN_REGION = 12;
// 22.5°, the furthest a neighbour may differ from the region's current mean orientation.
constexpr double MAX_TURN = std::numbers::pi / 8;

struct Gradients {
    std::vector<float> magnitude;  // 0 on the border
    std::vector<float> theta;      // edge orientation in [0, π)
};

Gradients sobel(const raster::Plane& img) {
    const std::size_t w = img.width(), h = img.height();
    Gradients g{std::vector<float>(w * h, 0.0f), std::vector<float>(w * h, 0.0f)};
    float* theta = g.theta.data();
    // Each call writes only its own row of magnitude and theta, so rows do not depend on one
    // another.
    raster::par_rows(g.magnitude, w, [&](std::size_t y, std::span<float> row) {
        if (y == 0 || y + 1 == h) return;
        for (std::size_t x = 1; x + 1 < w; ++x) {
            const float gx = (img(x + 1, y - 1) + 2.0f * img(x + 1, y) + img(x + 1, y + 1)) -
                             (img(x - 1, y - 1) + 2.0f * img(x - 1, y) + img(x - 1, y + 1));
            const float gy = (img(x - 1, y + 1) + 2.0f * img(x, y + 1) + img(x + 1, y + 1)) -
                             (img(x - 1, y - 1) + 2.0f * img(x, y - 1) + img(x + 1, y - 1));
            // The Sobel weights give 8 for a ramp of 1 per pixel, so an eighth makes the magnitude
            // the change per pixel.
            row[x] = std::sqrt(gx * gx + gy * gy) * 0.125f;
            // A quarter turn takes the gradient's direction to the edge's, and the remainder by π
            // makes dark-to-light and light-to-dark edges agree. A vertical edge has gy = 0 and
            // comes out as π/2 either way.
            double t = std::fmod(std::atan2(static_cast<double>(gy), static_cast<double>(gx)) + std::numbers::pi / 2,
                                 std::numbers::pi);
            if (t < 0) t += std::numbers::pi;
            // Adding π to a tiny negative remainder can round to π itself, which belongs at 0.
            if (t >= std::numbers::pi) t = 0;
            theta[y * w + x] = static_cast<float>(t);
        }
    });
    return g;
}

// 0.35 of the 90th percentile of the noticeable magnitudes, at least 0.008; none when too
// few gradients are noticeable.
std::optional<float> threshold(const std::vector<float>& magnitude) {
    std::vector<float> m;
    for (float v : magnitude)
        if (v > NOTICEABLE) m.push_back(v);
    if (m.size() < MIN_GRADIENTS) return std::nullopt;
    // The index is below the size for a non-empty list: 100 values give index 90. nth_element puts
    // the right value there without sorting the rest.
    const auto k = m.begin() + static_cast<std::ptrdiff_t>(m.size() * 9 / 10);
    std::nth_element(m.begin(), k, m.end());
    // A percentile of 0.1 gives 0.035; one of 0.02 would give 0.007 and is raised to 0.008.
    return std::max(0.35f * *k, MIN_THRESHOLD);
}

// |θ − α| folded into [0, π/2].
double orientation_distance(double theta, double alpha) {
    // Orientations wrap at π, so 175° and 5° differ by 180° - 170° = 10°.
    double d = std::fmod(std::abs(theta - alpha), std::numbers::pi);
    if (d > std::numbers::pi / 2) d = std::numbers::pi - d;
    return d;
}

}  // namespace

std::vector<Segment> detect_segments(const raster::Plane& plane) {
    const std::size_t w = plane.width(), h = plane.height();
    if (w < MIN_SIDE || h < MIN_SIDE) return {};
    const Gradients g = sobel(raster::gaussian(plane, 0.8f));
    const auto t = threshold(g.magnitude);
    if (!t) return {};

    std::vector<std::uint32_t> seeds;
    for (std::size_t i = 0; i < g.magnitude.size(); ++i)
        if (g.magnitude[i] > *t) seeds.push_back(static_cast<std::uint32_t>(i));
    // Strongest pixels seed first, so regions grow out from the clearest edges. The stable sort
    // keeps equal magnitudes in pixel order and the result repeatable.
    std::stable_sort(seeds.begin(), seeds.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return g.magnitude[a] > g.magnitude[b]; });

    // Half the long side is the unit of the returned coordinates; the shortest accepted segment is
    // 4 % of the long side, about 41 pixels at 1024.
    const double r = static_cast<double>(std::max(w, h)) / 2.0;
    const double min_length = 0.04 * static_cast<double>(std::max(w, h));
    // Shared by all seeds: a pixel joins at most one region, and those of a rejected region are
    // not tried again.
    std::vector<std::uint8_t> used(w * h, 0);
    std::vector<std::uint32_t> region;
    std::vector<std::uint32_t> stack;
    std::vector<Segment> out;

    for (const std::uint32_t seed : seeds) {
        if (used[seed]) continue;
        used[seed] = 1;
        region.assign(1, seed);
        stack.assign(1, seed);
        // The mean orientation is summed at doubled angles, where θ and θ + π coincide. Edges at
        // 1° and 179° thus average to 0° instead of 90°.
        double C = std::cos(2.0 * g.theta[seed]);
        double S = std::sin(2.0 * g.theta[seed]);
        while (!stack.empty()) {
            const std::uint32_t p = stack.back();
            stack.pop_back();
            // Taken afresh for each popped pixel, so the accepted orientation follows the region
            // as it grows.
            const double alpha = std::atan2(S, C) / 2.0;
            const std::size_t px = p % w, py = p / w;
            // The row above left to right, then left and right, then the row below.
            for (std::size_t ny = py - 1; ny <= py + 1; ++ny) {
                for (std::size_t nx = px - 1; nx <= px + 1; ++nx) {
                    if (nx == px && ny == py) continue;
                    // Keeps to the interior. Border magnitudes are 0 and never exceed the
                    // threshold, so p itself is interior too and px - 1 and py - 1 cannot wrap
                    // below zero.
                    if (nx < 1 || ny < 1 || nx + 2 > w || ny + 2 > h) continue;
                    const std::size_t n = ny * w + nx;
                    if (used[n] || !(g.magnitude[n] > *t)) continue;
                    if (orientation_distance(g.theta[n], alpha) > MAX_TURN) continue;
                    used[n] = 1;
                    stack.push_back(static_cast<std::uint32_t>(n));
                    region.push_back(static_cast<std::uint32_t>(n));
                    C += std::cos(2.0 * g.theta[n]);
                    S += std::sin(2.0 * g.theta[n]);
                }
            }
        }
        if (region.size() < MIN_REGION) continue;

        // Principal axis of the magnitude-weighted pixels.
        double sw = 0, sx = 0, sy = 0;
        for (const std::uint32_t i : region) {
            const double m = g.magnitude[i];
            sw += m;
            sx += m * static_cast<double>(i % w);
            sy += m * static_cast<double>(i / w);
        }
        // The sum of weights is positive, as every pixel of the region exceeds the threshold.
        const double cx = sx / sw, cy = sy / sw;
        double sxx = 0, syy = 0, sxy = 0;
        for (const std::uint32_t i : region) {
            const double m = g.magnitude[i];
            const double dx = static_cast<double>(i % w) - cx, dy = static_cast<double>(i / w) - cy;
            sxx += m * dx * dx;
            syy += m * dy * dy;
            sxy += m * dx * dy;
        }
        // Half the angle of (sxx - syy, 2·sxy) is the direction of greatest spread. A level streak
        // has syy and sxy near 0 and gives φ = 0; an upright one gives ±90°.
        const double phi = std::atan2(2.0 * sxy, sxx - syy) / 2.0;
        const double c = std::cos(phi), s = std::sin(phi);
        double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
        for (const std::uint32_t i : region) {
            const double dx = static_cast<double>(i % w) - cx, dy = static_cast<double>(i / w) - cy;
            // u runs along the axis and v across it; their extremes give the region's length and
            // width.
            const double u = c * dx + s * dy;
            const double v = c * dy - s * dx;
            umin = std::min(umin, u);
            umax = std::max(umax, u);
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
        }
        const double length = umax - umin;
        // A perfectly straight run of pixels has no extent across, so the width is taken as at
        // least 1 before dividing. A region 60 long and 10 wide has ratio 6 and passes; at 15 wide
        // the ratio is 4 and it is dropped.
        const double width = std::max(vmax - vmin, 1.0);
        if (length < min_length || length / width < 5.0) continue;
        const auto centred = [&](double u) {
            // Pixel indices become positions by adding 0.5 for the pixel's centre, then are
            // measured from the picture's centre in units of r. In a plane 1024 wide and no
            // higher, column 1023 becomes (1023.5 - 512) / 512 ≈ 0.999.
            return std::pair{(cx + 0.5 + c * u - static_cast<double>(w) / 2.0) / r,
                             (cy + 0.5 + s * u - static_cast<double>(h) / 2.0) / r};
        };
        const auto [x0, y0] = centred(umin);
        const auto [x1, y1] = centred(umax);
        out.push_back({x0, y0, x1, y1});
    }
    return out;
}

}  // namespace zorva::pipeline::upright
