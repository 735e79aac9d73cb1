/*
 * Finds the motion that takes points a to points b when some of the pairs are wrong. ransac draws
 * small samples, fits a model to each and keeps the largest set of agreeing pairs, then refits on
 * that set. fit_model does the least-squares fits and passes homographies on to dlt, which solves
 * them in normalised coordinates. Pairs are matched by index, and surplus points in the longer
 * list are ignored. The draws depend only on the seed, so equal input gives an equal result.
 */
#include "zorva/merge/ransac.h"

#include <algorithm>
#include <cmath>

#include "zorva/merge/linalg.h"

namespace zorva::merge::ransac {
namespace {

constexpr std::size_t MAX_ITERATIONS = 2000;
constexpr int DUPLICATE_TRIES = 21;

// xorshift64* from the seed; never at state 0, where it would stay.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : state_(seed ^ 0x9E3779B97F4A7C15ull) {
        if (state_ == 0 || state_ == 1) state_ = 1;
    }
    // n must not be 0. ransac has returned by then unless n is at least the sample size.
    std::size_t index(std::size_t n) {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<std::size_t>((state_ * 0x2545F4914F6CDD1Dull) % n);
    }

private:
    std::uint64_t state_;
};

double squared_error(const Homography& h, const Point& a, const Point& b) {
    const Point p = h.apply(a.x, a.y);
    const double dx = p.x - b.x, dy = p.y - b.y;
    return dx * dx + dy * dy;
}

// Indices come out in ascending order, which lets ransac compare two sets with ==. A NaN error
// fails the test and is no inlier.
std::vector<std::size_t> inliers_of(const Homography& h, std::span<const Point> a, std::span<const Point> b,
                                    std::size_t n, double threshold) {
    const double limit = threshold * threshold;
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < n; ++i)
        if (squared_error(h, a[i], b[i]) < limit) out.push_back(i);
    return out;
}

// Order is kept, so picking from a and b with the same indices keeps the pairs together.
std::vector<Point> picked(std::span<const Point> points, std::span<const std::size_t> indices) {
    std::vector<Point> out;
    out.reserve(indices.size());
    for (const auto i : indices) out.push_back(points[i]);
    return out;
}

// The s sample indices, or none when a slot kept drawing indices already taken.
std::optional<std::vector<std::size_t>> draw_sample(Draws& draws, std::size_t s, std::size_t n) {
    std::vector<std::size_t> sample;
    bool void_sample = false;
    for (std::size_t slot = 0; slot < s; ++slot) {
        std::size_t index = draws.index(n);
        for (int duplicates = 0; std::ranges::find(sample, index) != sample.end();) {
            // A slot gives up on its 21st duplicate. With n = 4 and three indices taken, that
            // happens about 0.75^21 of the time, or 0.2%.
            if (++duplicates == DUPLICATE_TRIES) {
                // Later slots are still drawn. Returning here would shift the generator for the
                // following samples and change the result for a given seed.
                void_sample = true;
                break;
            }
            index = draws.index(n);
        }
        sample.push_back(index);
    }
    if (void_sample) return std::nullopt;
    return sample;
}

// A homography goes exactly through its four pairs, so three points nearly in line on either side
// leave it undetermined and the sample is refused.
std::optional<Homography> sample_model(ModelKind kind, std::span<const Point> a, std::span<const Point> b) {
    if (kind != ModelKind::Homography) return fit_model(kind, a, b);
    const std::array<Point, 4> qa{a[0], a[1], a[2], a[3]}, qb{b[0], b[1], b[2], b[3]};
    if (degenerate(qa) || degenerate(qb)) return std::nullopt;
    return Homography::from_quads(qa, qb);
}

Point mean_of(std::span<const Point> p, std::size_t n) {
    Point m;
    for (std::size_t i = 0; i < n; ++i) {
        m.x += p[i].x;
        m.y += p[i].y;
    }
    m.x /= static_cast<double>(n);
    m.y /= static_cast<double>(n);
    return m;
}

// [[k, 0, -k cx], [0, k, -k cy], [0, 0, 1]] taking the points to mean distance √2 from 0.
struct Normaliser {
    Point c;
    double k = 1;
    Point apply(const Point& p) const { return {k * (p.x - c.x), k * (p.y - c.y)}; }
};

// The corners of a square of side 20 lie 14.14 from their mean, so k is 0.1. When the points
// practically coincide k stays 1, which avoids a division by zero.
Normaliser normaliser(std::span<const Point> p, std::size_t n) {
    Normaliser t;
    t.c = mean_of(p, n);
    double d = 0;
    for (std::size_t i = 0; i < n; ++i) d += std::hypot(p[i].x - t.c.x, p[i].y - t.c.y);
    d /= static_cast<double>(n);
    if (d > 1e-12) t.k = std::sqrt(2.0) / d;
    return t;
}

}  // namespace

// Each pair gives two equations, and the models have 2, 4 and 8 unknowns.
std::size_t sample_size(ModelKind kind) noexcept {
    switch (kind) {
        case ModelKind::Translation: return 1;
        case ModelKind::Similarity: return 2;
        case ModelKind::Homography: break;
    }
    return 4;
}

std::optional<Fit> ransac(ModelKind kind, std::span<const Point> a, std::span<const Point> b,
                          std::size_t min_inliers, std::uint64_t seed, double threshold) {
    const std::size_t n = std::min(a.size(), b.size());
    const std::size_t s = sample_size(kind);
    // A min_inliers below the sample size is raised to it, as the refit needs that many pairs.
    const std::size_t need = std::max(s, min_inliers);
    if (n < need) return std::nullopt;

    Draws draws(seed);
    std::vector<std::size_t> best;
    std::size_t limit = MAX_ITERATIONS;
    for (std::size_t iteration = 0; iteration < limit; ++iteration) {
        const auto sample = draw_sample(draws, s, n);
        // A void sample still uses up an iteration, so the loop ends even if no sample is usable.
        if (!sample) continue;
        const auto model = sample_model(kind, picked(a, *sample), picked(b, *sample));
        if (!model) continue;
        auto inliers = inliers_of(*model, a, b, n, threshold);
        if (inliers.size() <= best.size()) continue;
        best = std::move(inliers);
        // p is the chance that a sample holds inliers only. The limit falls to the draws needed
        // for a 99.9% chance of one such sample: with half the pairs agreeing and s = 4, p is
        // 0.0625 and 108 draws are enough. It never drops below 16 or rises again.
        const double p = std::pow(static_cast<double>(best.size()) / static_cast<double>(n), static_cast<double>(s));
        // Nearly all pairs agree; going on would take the log of 0 when p is 1.
        if (1 - p <= 1e-12) break;
        const double enough = std::max(std::ceil(std::log(0.001) / std::log(1 - p)), 16.0);
        if (enough < static_cast<double>(limit)) limit = static_cast<std::size_t>(enough);
    }
    if (best.size() < need) return std::nullopt;

    Homography model;
    // Each round fits to the current inliers and gathers them again, since a better model may
    // admit more pairs. It stops once the set is unchanged or shrinks.
    for (int round = 0; round < 3; ++round) {
        const auto refit = fit_model(kind, picked(a, best), picked(b, best));
        if (!refit) {
            // Without a first refit there is no model to return; in later rounds the previous one
            // stands.
            if (round == 0) return std::nullopt;
            break;
        }
        model = *refit;
        auto inliers = inliers_of(model, a, b, n, threshold);
        // On this exit best remains the set that model was fitted to.
        if (inliers.size() < best.size() || inliers == best) break;
        best = std::move(inliers);
    }
    if (best.size() < need) return std::nullopt;

    double sum = 0;
    // The error is measured among the b points, so rms is in their units.
    for (const auto i : best) sum += squared_error(model, a[i], b[i]);
    const double rms = std::sqrt(sum / static_cast<double>(best.size()));
    return Fit{std::move(best), model, rms};
}

std::optional<Homography> fit_model(ModelKind kind, std::span<const Point> a, std::span<const Point> b) {
    const std::size_t n = std::min(a.size(), b.size());
    switch (kind) {
        case ModelKind::Translation: {
            if (n == 0) return std::nullopt;
            double tx = 0, ty = 0;
            for (std::size_t i = 0; i < n; ++i) {
                tx += b[i].x - a[i].x;
                ty += b[i].y - a[i].y;
            }
            tx /= static_cast<double>(n);
            ty /= static_cast<double>(n);
            return Homography{{1, 0, tx, 0, 1, ty, 0, 0, 1}};
        }
        case ModelKind::Similarity: {
            if (n < 2) return std::nullopt;
            const Point ma = mean_of(a, n), mb = mean_of(b, n);
            double s = 0, sa = 0, sb = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double dx = a[i].x - ma.x, dy = a[i].y - ma.y;
                const double ux = b[i].x - mb.x, uy = b[i].y - mb.y;
                // sa and sb sum the dot and cross products of the centred pairs, so ca is scale ×
                // cos and cb scale × sin. Taking (-1, 0), (1, 0) to (0, -2), (0, 2) gives s = 2,
                // sa = 0, sb = 4: a quarter turn at scale 2.
                s += dx * dx + dy * dy;
                sa += dx * ux + dy * uy;
                sb += dx * uy - dy * ux;
            }
            // The a points coincide, so neither turn nor scale can be told.
            if (s < 1e-12) return std::nullopt;
            const double ca = sa / s, cb = sb / s;
            // The shift that carries the mean of a onto the mean of b.
            const double tx = mb.x - (ca * ma.x - cb * ma.y);
            const double ty = mb.y - (cb * ma.x + ca * ma.y);
            return Homography{{ca, -cb, tx, cb, ca, ty, 0, 0, 1}};
        }
        case ModelKind::Homography: break;
    }
    if (n < 4) return std::nullopt;
    return dlt(a, b);
}

std::optional<Homography> dlt(std::span<const Point> a, std::span<const Point> b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n < 4) return std::nullopt;
    const Normaliser ta = normaliser(a, n), tb = normaliser(b, n);
    std::array<double, 81> mtm{};
    for (std::size_t i = 0; i < n; ++i) {
        const Point p = ta.apply(a[i]), q = tb.apply(b[i]);
        // Both rows give 0 when multiplied by an h that takes p exactly to q. Their squares are
        // summed into a 9 × 9 matrix, so memory does not grow with n.
        const std::array<double, 9> rx{-p.x, -p.y, -1, 0, 0, 0, q.x * p.x, q.x * p.y, q.x};
        const std::array<double, 9> ry{0, 0, 0, -p.x, -p.y, -1, q.y * p.x, q.y * p.y, q.y};
        for (std::size_t r = 0; r < 9; ++r)
            for (std::size_t c = 0; c < 9; ++c) mtm[r * 9 + c] += rx[r] * rx[c] + ry[r] * ry[c];
    }
    const auto eigen = linalg::sym_eigen(mtm, 9);
    Homography hn;
    // vectors[0] is used as the eigenvector of the smallest eigenvalue, the unit h with the least
    // squared residual.
    std::copy_n(eigen.vectors[0].begin(), 9, hn.m.begin());
    const Homography to_a{{ta.k, 0, -ta.k * ta.c.x, 0, ta.k, -ta.k * ta.c.y, 0, 0, 1}};
    const Homography from_b{{1 / tb.k, 0, tb.c.x, 0, 1 / tb.k, tb.c.y, 0, 0, 1}};
    // Read from the right: normalise a, apply the fitted map, then undo the normalising of b.
    Homography h = from_b.mul(hn).mul(to_a);
    const double h22 = h.m[8];
    // The result is scaled so that its last element is 1, which is impossible when that is
    // practically 0.
    if (std::fabs(h22) < 1e-14) return std::nullopt;
    for (const double v : h.m)
        if (!std::isfinite(v)) return std::nullopt;
    for (double& v : h.m) v /= h22;
    return h;
}

bool degenerate(const std::array<Point, 4>& p) {
    constexpr std::array<std::array<int, 3>, 4> TRIPLES{{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}};
    for (const auto& [iq, ir, is] : TRIPLES) {
        const Point q = p[iq], r = p[ir], s = p[is];
        const double rx = r.x - q.x, ry = r.y - q.y, sx = s.x - q.x, sy = s.y - q.y;
        const double cross = rx * sy - ry * sx;
        // The limit grows with the triangle: for a longest side of 100 from q, a third point less
        // than 0.1 off that line is degenerate. The 1e-9 keeps the limit above 0, so three
        // coincident points are caught as well.
        const double l = std::max({std::hypot(rx, ry), std::hypot(sx, sy), 1e-9});
        if (std::fabs(cross) < 0.001 * l * l) return true;
    }
    return false;
}

}  // namespace zorva::merge::ransac
