// Vanishing points: the best-supported intersection of two long segments' lines, refined
// to the point nearest all its inliers' lines, and the tests that make it trustworthy.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

#include "zorva/pipeline/upright/analysis.h"
#include "degree.h"

namespace zorva::pipeline::upright {

namespace {

// The search uses a tight angle to favour sharp intersections; the refinement then gathers inliers
// within the wider 3°.
constexpr double SEARCH_ANGLE = 0.026179938779914945;  // 1.5°
constexpr double INLIER_ANGLE = 3.0 * DEG;
// Every pair is tried, so 60 segments mean at most 60·59/2 = 1770 candidates.
constexpr std::size_t SEARCH_SEGMENTS = 60;

double norm3(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// For two lines in homogeneous form the cross product is their intersection; parallel lines give a
// point with z = 0, at infinity.
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Summed length and count of the segments within `angle` of the point.
struct Support {
    double length = 0;
    std::size_t count = 0;
};

// lengths runs parallel to segments and saves measuring them again for every candidate.
Support support_of(std::span<const Segment> segments, std::span<const double> lengths, const Vec3& vp,
                   double angle) {
    Support s;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (vp_angle(segments[i], vp) < angle) {
            s.length += lengths[i];
            ++s.count;
        }
    }
    return s;
}

std::vector<Segment> inliers_of(std::span<const Segment> segments, const Vec3& vp) {
    std::vector<Segment> out;
    for (const Segment& seg : segments)
        if (vp_angle(seg, vp) < INLIER_ANGLE) out.push_back(seg);
    return out;
}

// Diagonalises the symmetric m by Jacobi rotations, each zeroing the largest off-diagonal
// element; returns the eigenvector of the smallest eigenvalue.
Vec3 smallest_eigenvector(std::array<std::array<double, 3>, 3> a) {
    // Gathers the rotations, so its columns end up as the eigenvectors.
    std::array<std::array<double, 3>, 3> v{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int rotation = 0; rotation < 50; ++rotation) {
        std::size_t p = 0, q = 1;
        constexpr std::array<std::pair<std::size_t, std::size_t>, 2> OTHERS{{{0, 2}, {1, 2}}};
        for (const auto& [i, j] : OTHERS)
            if (std::abs(a[i][j]) > std::abs(a[p][q])) p = i, q = j;
        // Stops once the matrix is practically diagonal, which also keeps the division below away
        // from zero. Written negated, so NaN ends the loop too.
        if (!(std::abs(a[p][q]) >= 1e-15)) break;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        // The smaller root of t² + 2θt - 1 = 0 is the tangent of a turn of at most 45° that zeroes
        // a[p][q]. Equal diagonal elements give θ = 0 and t = 1, exactly 45°.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        // A ← Jᵀ A J and V ← V J with J the rotation in the (p, q) plane.
        for (std::size_t k = 0; k < 3; ++k) {
            const double akp = a[k][p], akq = a[k][q];
            a[k][p] = c * akp - s * akq;
            a[k][q] = s * akp + c * akq;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const double apk = a[p][k], aqk = a[q][k];
            a[p][k] = c * apk - s * aqk;
            a[q][k] = s * apk + c * aqk;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const double vkp = v[k][p], vkq = v[k][q];
            v[k][p] = c * vkp - s * vkq;
            v[k][q] = s * vkp + c * vkq;
        }
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < 3; ++i)
        if (a[i][i] < a[best][best]) best = i;
    Vec3 e{v[0][best], v[1][best], v[2][best]};
    const double n = std::max(norm3(e), 1e-300);
    return {e[0] / n, e[1] / n, e[2] / n};
}

}  // namespace

double Segment::length() const { return std::hypot(x1 - x0, y1 - y0); }

// The line's coefficients with a unit normal, so the dot product with (x, y, 1) is a signed
// distance. From (0, 2) to (1, 2) it is (0, 1, -2), that is y - 2.
Vec3 Segment::line() const {
    const double a = y0 - y1, b = x1 - x0;
    const double n = std::max(std::sqrt(a * a + b * b), 1e-12);
    return {a / n, b / n, (x0 * y1 - y0 * x1) / n};
}

// The angle at the segment's midpoint between the segment and the way to the vanishing point, in
// [0, π/2]. The absolute value below makes the order of the ends and the sign of vp irrelevant.
double vp_angle(const Segment& s, const Vec3& vp) {
    const double mx = (s.x0 + s.x1) / 2.0, my = (s.y0 + s.y1) / 2.0;
    // The midpoint is multiplied by vp[2] instead of vp being divided by it, so a point at
    // infinity works: with vp[2] = 0 this is simply its direction.
    const double rx = vp[0] - vp[2] * mx, ry = vp[1] - vp[2] * my;
    const double rn = std::hypot(rx, ry);
    // A point on the midpoint itself lies in no particular direction and counts as a perfect fit.
    if (rn < 1e-12) return 0.0;
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double dn = std::max(std::hypot(dx, dy), 1e-12);
    return std::acos(std::min(std::abs(dx * rx + dy * ry) / (rn * dn), 1.0));
}

// Finds the unit v that minimises Σ length·(line·v)², which is the eigenvector of the smallest
// eigenvalue of Σ length·l·lᵀ. Two different lines give their exact intersection. Callers here
// pass at least two segments; with none the matrix is zero and the result means nothing.
Vec3 refine_vp(std::span<const Segment> segments) {
    std::array<std::array<double, 3>, 3> m{};
    for (const Segment& s : segments) {
        const Vec3 l = s.line();
        const double w = s.length();
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) m[i][j] += w * l[i] * l[j];
    }
    return smallest_eigenvector(m);
}

std::optional<std::pair<Vec3, double>> vanishing_point(std::span<const Segment> segments) {
    if (segments.size() < 2) return std::nullopt;
    std::vector<double> lengths;
    for (const Segment& s : segments) lengths.push_back(s.length());
    std::vector<std::size_t> order(segments.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Long segments have the steadiest directions, so they propose the candidates. The stable sort
    // keeps ties in input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
    order.resize(std::min(order.size(), SEARCH_SEGMENTS));
    std::vector<Vec3> lines;
    for (const std::size_t i : order) lines.push_back(segments[i].line());

    std::optional<Vec3> best;
    double best_support = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            Vec3 v = cross(lines[i], lines[j]);
            const double n2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            // Two segments on the same line have no single intersection; their cross product
            // vanishes.
            if (n2 < 1e-24) continue;
            const double n = std::max(std::sqrt(n2), 1e-300);
            v = {v[0] / n, v[1] / n, v[2] / n};
            // Candidates come from the longest segments, but every segment of the group counts as
            // support.
            const double support = support_of(segments, lengths, v, SEARCH_ANGLE).length;
            // Strictly greater, so on a tie the earlier pair, made of longer segments, stays.
            if (!best || support > best_support) {
                best = v;
                best_support = support;
            }
        }
    }
    if (!best) return std::nullopt;
    const std::vector<Segment> inliers = inliers_of(segments, *best);
    if (inliers.size() < 2) return std::nullopt;
    const Vec3 refined = refine_vp(inliers);
    // Refining moves the point, so the support is measured again and may have shrunk below two
    // segments.
    const Support s = support_of(segments, lengths, refined, INLIER_ANGLE);
    if (s.count < 2) return std::nullopt;
    return std::pair{refined, s.length};
}

bool reliable(std::span<const Segment> segments, const Vec3& vp, bool vertical) {
    double total = 0;
    for (const Segment& s : segments) total += s.length();
    double inlier_length = 0;
    std::size_t count = 0;
    double lo = INFINITY, hi = -INFINITY;
    for (const Segment& s : segments) {
        if (!(vp_angle(s, vp) < INLIER_ANGLE)) continue;
        inlier_length += s.length();
        ++count;
        // Verticals should be spread across the width and horizontals over the height, so the
        // midpoint is taken along that axis.
        const double mid = vertical ? (s.x0 + s.x1) / 2.0 : (s.y0 + s.y1) / 2.0;
        lo = std::min(lo, mid);
        hi = std::max(hi, mid);
    }
    // Without inliers lo and hi are still infinite, so the spread is set to 0.
    const double spread = count > 0 ? hi - lo : 0.0;
    // A finite point inside the picture's middle is no vanishing point of parallel edges.
    if (std::abs(vp[2]) > 1e-9 && std::hypot(vp[0] / vp[2], vp[1] / vp[2]) < 2.0) return false;
    // Two lines nearly always meet somewhere, so at least three inliers are needed. They must also
    // hold 60 % of the group's length, spread over 0.4 (a fifth of the long side) and total 0.5 in
    // length.
    return inlier_length >= 0.6 * total && count > 2 && spread >= 0.4 && inlier_length >= 0.5;
}

Analysis analyze(std::span<const Segment> segments) {
    Analysis a;
    for (const Segment& s : segments) {
        // Lean from the vertical, 0 to 90°. A segment with dx = 1 and dy = 2 leans 26.6° and is
        // vertical; those from 30° to 60° belong to neither group and are dropped.
        const double tilt = std::atan2(std::abs(s.x1 - s.x0), std::abs(s.y1 - s.y0));
        if (tilt < 30.0 * DEG) {
            a.vertical_segments.push_back(s);
        } else if (tilt > 60.0 * DEG) {
            a.horizontal_segments.push_back(s);
        }
    }
    // A point that fails reliable is left empty, so solvers fall back on the segments, which are
    // kept either way.
    const auto trusted = [](const std::vector<Segment>& group, bool vertical) -> std::optional<Vec3> {
        const auto vp = vanishing_point(group);
        if (vp && reliable(group, vp->first, vertical)) return vp->first;
        return std::nullopt;
    };
    a.vertical = trusted(a.vertical_segments, true);
    a.horizontal = trusted(a.horizontal_segments, false);
    return a;
}

}  // namespace zorva::pipeline::upright
