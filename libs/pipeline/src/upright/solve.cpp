/*
 * Turns detected segments and vanishing points, or drawn guides, into the homography that
 * straightens a picture. The corrections are a full rotation from two vanishing points, a tilt
 * from the vertical one alone, and a level turn from segment angles; in the modes that use
 * vanishing points, a weaker one stands in when the evidence for a stronger one is lacking.
 * homography is the entry for settings: it solves guides on the spot but merely reads the stored
 * transform for the other modes, so that has to be filled in beforehand.
 */
#include "zorva/pipeline/upright/solve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "../total_order.h"
#include "degree.h"
#include "zorva/develop/document.h"

namespace zorva::pipeline::upright {

using transform::recentre;
using transform::rotation_homography;

namespace {

constexpr double DEFAULT_FOCAL = 1.5;
constexpr double MAX_FULL_TURN = 0.3490658503988659;      // 20°
constexpr double MAX_VERTICAL_TURN = 0.4363323129985824;  // 25°
constexpr double MAX_AUTO_LEVEL_DEG = 5.0;
constexpr double AUTO_AGREEMENT_DEG = 3.0;
constexpr std::size_t MAX_GUIDES = develop::settings::Geometry::MAX_GUIDES;

Vec3 normalised(const Vec3& v) {
    // The floor avoids dividing by zero; a zero vector stays zero.
    const double n = std::max(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1e-300);
    return {v[0] / n, v[1] / n, v[2] / n};
}

// The vanishing point's direction for focal length f.
Vec3 direction(const Vec3& v, double f) { return normalised({v[0] / f, v[1] / f, v[2]}); }

Vec3 negated(const Vec3& v) { return {-v[0], -v[1], -v[2]}; }

Homography rotation_solution(const Rotation& r, double f) { return recentre(rotation_homography(r, f)); }

// Degrees folded into [−90, 90].
double fold(double degrees) {
    // A segment has no preferred end, so 170° and -10° mean the same tilt. atan2 stays within
    // ±180°, so one step is enough.
    if (degrees > 90.0) return degrees - 180.0;
    if (degrees < -90.0) return degrees + 180.0;
    return degrees;
}

Homography level_or_identity(std::span<const Segment> verticals, std::span<const Segment> horizontals) {
    const auto a = level_angle(verticals, horizontals);
    return a ? level_rotation(*a) : Homography{};
}

// Tries the full rotation, then the vertical tilt, then a level turn, and takes the first that
// stays within its limit; otherwise the picture is left alone.
Homography solve_auto(const Analysis& analysis) {
    if (const auto& v = analysis.vertical) {
        // v and -v are the same vanishing point, so the sign is chosen to make y positive before
        // the lean from upright is measured.
        const double s = (*v)[1] < 0 ? -1.0 : 1.0;
        const double tilt = std::atan2(s * (*v)[0], std::abs((*v)[1])) / DEG;
        if (std::abs(tilt) > AUTO_AGREEMENT_DEG) {
            // With no verticals passed, the angle rests on the horizontal segments alone.
            const auto level = level_angle({}, analysis.horizontal_segments);
            if (!level || std::abs(*level - tilt) > AUTO_AGREEMENT_DEG) {
                // The verticals disagree with the horizon: trust the segments alone.
                Analysis without = analysis;
                // With both points cleared, the repeated call passes over every vanishing point
                // branch and goes straight to the level angle, so it recurses only once.
                without.vertical.reset();
                without.horizontal.reset();
                return solve_auto(without);
            }
        }
    }
    if (analysis.vertical && analysis.horizontal) {
        const auto [r, f] = full_rotation(*analysis.vertical, *analysis.horizontal);
        // A turn of 20° or more is taken as a misreading, and the weaker solutions below get their
        // chance.
        if (rotation_angle(r) < MAX_FULL_TURN) return rotation_solution(r, f);
    }
    if (analysis.vertical) {
        const Rotation r = solve_vertical(*analysis.vertical);
        if (rotation_angle(r) < MAX_VERTICAL_TURN) return rotation_solution(r, DEFAULT_FOCAL);
    }
    const auto a = level_angle(analysis.vertical_segments, analysis.horizontal_segments);
    if (a && std::abs(*a) <= MAX_AUTO_LEVEL_DEG) return level_rotation(*a);
    return {};
}

}  // namespace

// With y pointing down, positive degrees turn the picture clockwise.
Homography level_rotation(double degrees) {
    const double a = degrees * DEG;
    return {{std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1}};
}

// The trace of a rotation is 1 + 2·cos(angle). The clamp keeps rounding from pushing the cosine
// outside the domain of acos.
double rotation_angle(const Rotation& r) { return std::acos(std::clamp((r[0] + r[4] + r[8] - 1.0) / 2.0, -1.0, 1.0)); }

std::pair<Rotation, double> full_rotation(const Vec3& v, const Vec3& h) {
    double f = DEFAULT_FOCAL;
    if (!(std::abs(v[2]) < 1e-9 || std::abs(h[2]) < 1e-9)) {
        // The two directions are perpendicular in space, which requires the dot product of the
        // finite image points to equal -f². A product of -2.25 gives f = 1.5. A point at infinity
        // says nothing about f, and an implausible root is ignored; both keep the default.
        const double p = (v[0] / v[2]) * (h[0] / h[2]) + (v[1] / v[2]) * (h[1] / h[2]);
        if (p < 0) {
            const double root = std::sqrt(-p);
            if (root >= 0.5 && root <= 6.0) f = root;
        }
    }
    Vec3 dh = direction(h, f);
    // The signs of vanishing points are arbitrary. Choosing h to the right and v downwards avoids
    // a solution that turns the picture half round.
    if (dh[0] < 0) dh = negated(dh);
    Vec3 dv = direction(v, f);
    if (dv[1] < 0) dv = negated(dv);
    // f may be only the default, so the directions need not be exactly perpendicular. The
    // horizontal gives way: its part along dv is removed and dv is kept as it is.
    const double along = dv[0] * dh[0] + dv[1] * dh[1] + dv[2] * dh[2];
    dh = normalised({dh[0] - along * dv[0], dh[1] - along * dv[1], dh[2] - along * dv[2]});
    // dh × dv completes a right-handed frame. With the three as rows, the matrix takes dh to the x
    // axis and dv to the y axis.
    const Vec3 third{dh[1] * dv[2] - dh[2] * dv[1], dh[2] * dv[0] - dh[0] * dv[2], dh[0] * dv[1] - dh[1] * dv[0]};
    return {Rotation{dh[0], dh[1], dh[2], dv[0], dv[1], dv[2], third[0], third[1], third[2]}, f};
}

// The smallest rotation that brings the vertical vanishing direction onto the y axis.
Rotation solve_vertical(const Vec3& v) {
    Vec3 d = direction(v, DEFAULT_FOCAL);
    if (d[1] < 0) d = negated(d);
    // Axis d × (0, 1, 0); its length is the sine of the turn, d.y its cosine.
    const double ax = -d[2], az = d[0];
    const double s = std::sqrt(ax * ax + az * az);
    // The direction is already upright, so there is no axis to divide by. d.y is not negative
    // here, so the opposite direction cannot end up in this case.
    if (s < 1e-12) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double kx = ax / s, kz = az / s;
    const double c = d[1];
    // [k]× with k = (kx, 0, kz), and its square.
    const Rotation k{0, -kz, 0, kz, 0, -kx, 0, kx, 0};
    const Rotation k2{-kz * kz, 0, kx * kz, 0, -kx * kx - kz * kz, 0, kx * kz, 0, -kx * kx};
    Rotation r{};
    // Rodrigues' formula, I + sin·K + (1 - cos)·K²; indices 0, 4 and 8 are the diagonal.
    for (std::size_t i = 0; i < 9; ++i) r[i] = (i % 4 == 0 ? 1.0 : 0.0) + s * k[i] + (1.0 - c) * k2[i];
    return r;
}

std::optional<double> level_angle(std::span<const Segment> verticals, std::span<const Segment> horizontals) {
    double lv = 0, lh = 0;
    for (const Segment& s : verticals) lv += s.length();
    for (const Segment& s : horizontals) lh += s.length();
    // Horizontals decide once they have half the verticals' length: 2 against 4 is enough. The two
    // families are not mixed.
    const bool use_horizontals = lh > 0 && lh >= lv / 2.0;

    struct Tilt {
        double angle;
        double weight;
    };
    std::vector<Tilt> tilts;
    // Corrections: the negated tilt of content turned clockwise on screen, from either family.
    if (use_horizontals) {
        // A picture turned 1° clockwise gives -1 from both families: its horizontals fall to the
        // right, its verticals lean left towards the bottom.
        for (const Segment& s : horizontals)
            tilts.push_back({-fold(std::atan2(s.y1 - s.y0, s.x1 - s.x0) / DEG), s.length()});
    } else {
        for (const Segment& s : verticals)
            tilts.push_back({fold(std::atan2(s.x1 - s.x0, s.y1 - s.y0) / DEG), s.length()});
    }
    if (tilts.empty()) return std::nullopt;
    // The key orders NaN as well, which a plain < would not, so the comparison stays valid for
    // sorting.
    std::stable_sort(tilts.begin(), tilts.end(), [](const Tilt& a, const Tilt& b) {
        return total_order_key(a.angle) < total_order_key(b.angle);
    });

    double total = 0;
    for (const Tilt& t : tilts) total += t.weight;
    const double half = total / 2.0;
    double running = 0;
    double median = tilts.back().angle;
    // Median weighted by length. Angles -1, 0.5 and 8 with lengths 1, 2 and 1 have half = 2; the
    // running sum goes 1, 3 and stops at 0.5.
    for (const Tilt& t : tilts) {
        running += t.weight;
        if (running >= half) {
            median = t.angle;
            break;
        }
    }
    // The median counts only if segments within 2° of it hold at least half the length. In the
    // example -1 and 0.5 hold 3 of 4, so 0.5 is returned; widely scattered angles give none.
    double support = 0;
    for (const Tilt& t : tilts)
        if (std::abs(t.angle - median) <= 2.0) support += t.weight;
    if (support >= half) return median;
    return std::nullopt;
}

// Unlike Auto, the explicit modes put no limit on the size of the turn. Guided gives the identity
// here because its input is the guides, not an analysis.
Homography solve(Upright mode, const Analysis& analysis) {
    const auto& segments_v = analysis.vertical_segments;
    const auto& segments_h = analysis.horizontal_segments;
    switch (mode) {
        case Upright::Off:
        case Upright::Guided: return {};
        case Upright::Auto: return solve_auto(analysis);
        case Upright::Level: return level_or_identity(segments_v, segments_h);
        case Upright::Vertical:
            if (analysis.vertical) return rotation_solution(solve_vertical(*analysis.vertical), DEFAULT_FOCAL);
            return level_or_identity(segments_v, segments_h);
        case Upright::Full:
        default:
            if (analysis.vertical && analysis.horizontal) {
                const auto [r, f] = full_rotation(*analysis.vertical, *analysis.horizontal);
                return rotation_solution(r, f);
            }
            if (analysis.vertical) return rotation_solution(solve_vertical(*analysis.vertical), DEFAULT_FOCAL);
            return level_or_identity(segments_v, segments_h);
    }
}

Homography solve_guided(std::span<const Segment> guides) {
    std::vector<Segment> verticals, horizontals;
    std::size_t kept = 0;
    for (const Segment& g : guides) {
        if (kept == MAX_GUIDES) break;
        // Guides without length, or with a NaN length, are skipped before counting, so they do not
        // use up one of the MAX_GUIDES places.
        if (!(g.length() > 1e-6)) continue;
        ++kept;
        // Sorted by the nearer axis; exactly 45° counts as vertical.
        if (std::atan2(std::abs(g.x1 - g.x0), std::abs(g.y1 - g.y0)) <= 45.0 * DEG) {
            verticals.push_back(g);
        } else {
            horizontals.push_back(g);
        }
    }
    // A vanishing point needs two lines, so a family with a single guide can only take part in
    // levelling.
    if (verticals.size() >= 2 && horizontals.size() >= 2) {
        const auto [r, f] = full_rotation(refine_vp(verticals), refine_vp(horizontals));
        return rotation_solution(r, f);
    }
    if (verticals.size() >= 2) return rotation_solution(solve_vertical(refine_vp(verticals)), DEFAULT_FOCAL);
    if (horizontals.size() >= 2) {
        // Turned a quarter so that the horizontals stand upright, solved as verticals, turned back.
        std::vector<Segment> turned;
        // Sends (x, y) to (y, -x), the same turn as q below.
        for (const Segment& g : horizontals) turned.push_back({g.y0, -g.x0, g.y1, -g.x1});
        const Homography h = rotation_homography(solve_vertical(refine_vp(turned)), DEFAULT_FOCAL);
        const Homography q{{0, 1, 0, -1, 0, 0, 0, 0, 1}};
        const Homography q_inv{{0, -1, 0, 1, 0, 0, 0, 0, 1}};
        // Read from the right: turn, correct, turn back. Recentring waits until the end so that it
        // measures the complete mapping.
        return recentre(q_inv.mul(h).mul(q));
    }
    return level_or_identity(verticals, horizontals);
}

Homography homography(const develop::settings::DevelopSettings& settings, double W, double H) {
    const auto& g = settings.geometry();
    if (g.upright == Upright::Off) return {};
    if (g.upright == Upright::Guided) {
        const double r = std::max(W, H) / 2.0;
        const auto centred = [&](const geom::Point& p) {
            // Guide points are fractions of the picture; they are brought to the units of the
            // detected segments, centred and divided by half the long side. At 3000 × 2000, (1,
            // 0.5) becomes (1, 0).
            return std::pair{(p.x * W - W / 2.0) / r, (p.y * H - H / 2.0) / r};
        };
        std::vector<Segment> guides;
        for (const auto& [p, q] : g.guides) {
            const auto [x0, y0] = centred(p);
            const auto [x1, y1] = centred(q);
            guides.push_back({x0, y0, x1, y1});
        }
        return solve_guided(guides);
    }
    // The identity when no transform has been resolved yet.
    return g.upright_transform.value_or(Homography{});
}

}  // namespace zorva::pipeline::upright
