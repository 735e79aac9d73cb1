// First cameras: one common focal length, the reference frame unrotated, every other frame's
// rotation chained through the strongest pairs' homographies.

#include <algorithm>
#include <cmath>

#include "zorva/merge/pano/camera.h"
#include "zorva/merge/pano/median.h"
#include "mat3.h"

namespace zorva::merge::pano::camera {
namespace {

// Estimates a common focal length from the pairs' homographies, then places cameras by walking
// those pairs outward from a reference frame. initial_focal runs first, because initial_cameras
// needs its focal length to turn a homography into a rotation. Both use centred(), which moves the
// pixel origin to the frame centres, where camera_of also puts the principal point. The component
// must be sorted, since membership is tested by binary search.
constexpr double TINY_DENOMINATOR = 1e-12;
constexpr double TINY_DETERMINANT = 1e-12;

Homography shift(double dx, double dy) { return Homography{{1, 0, dx, 0, 1, dy, 0, 0, 1}}; }

// A squared focal length from one of two candidates (numerator / denominator); the first
// when both are valid and `prefer_first`.
std::optional<double> pick(double num_a, double den_a, double num_b, double den_b, bool prefer_first) {
    // A squared focal length must be positive and its denominator clear of zero; otherwise the
    // candidate is ignored.
    const bool a_ok = std::fabs(den_a) > TINY_DENOMINATOR && num_a / den_a > 0;
    const bool b_ok = std::fabs(den_b) > TINY_DENOMINATOR && num_b / den_b > 0;
    if (a_ok && b_ok) return std::sqrt(prefer_first ? num_a / den_a : num_b / den_b);
    if (a_ok) return std::sqrt(num_a / den_a);
    if (b_ok) return std::sqrt(num_b / den_b);
    return std::nullopt;
}

bool contains(std::span<const std::size_t> sorted, std::size_t k) {
    return std::binary_search(sorted.begin(), sorted.end(), k);
}

Mat3 mat_of(const Homography& h) {
    return Mat3{{{h.m[0], h.m[1], h.m[2]}, {h.m[3], h.m[4], h.m[5]}, {h.m[6], h.m[7], h.m[8]}}};
}

double det3(const Mat3& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Camera camera_of(double focal, const Mat3& rotation, FrameSize size) {
    return Camera{focal, rotation, static_cast<double>(size.width) / 2.0, static_cast<double>(size.height) / 2.0};
}

}  // namespace

// Undoes a's centring, applies h, then centres in b, so the result maps centred a to centred b.
Homography centred(const Homography& h, FrameSize a, FrameSize b) {
    const Homography to_b = shift(-static_cast<double>(b.width) / 2.0, -static_cast<double>(b.height) / 2.0);
    const Homography from_a = shift(static_cast<double>(a.width) / 2.0, static_cast<double>(a.height) / 2.0);
    return to_b.mul(h).mul(from_a);
}

// For a pure rotation H is K_b R K_a^-1 up to scale, and R has orthogonal rows and columns of
// equal length. Rows 0 and 1 give two equations for the source focal length, columns 0 and 1 two
// for the destination. The overall scale of H cancels in the ratios. A pure shift has zero
// denominators and yields neither.
Focals focals_from_homography(const Homography& hc) {
    const auto& h = hc.m;
    Focals f;
    {
        const double den_a = h[0] * h[3] + h[1] * h[4];
        const double den_b = h[0] * h[0] + h[1] * h[1] - h[3] * h[3] - h[4] * h[4];
        // When both equations hold, the one with the larger denominator is less upset by rounding.
        f.source = pick(-(h[2] * h[5]), den_a, h[5] * h[5] - h[2] * h[2], den_b, std::fabs(den_a) > std::fabs(den_b));
    }
    {
        const double den_c = h[6] * h[7];
        const double den_d = h[6] * h[6] - h[7] * h[7];
        f.destination = pick(-(h[0] * h[1] + h[3] * h[4]), den_c, h[1] * h[1] + h[4] * h[4] - h[0] * h[0] - h[3] * h[3],
                             den_d, std::fabs(den_c) > std::fabs(den_d));
    }
    return f;
}

double initial_focal(std::span<const std::size_t> component, std::span<const FrameSize> sizes,
                     std::span<const PairMatch> pairs, std::optional<double> focal_35mm) {
    if (component.empty() || component.front() >= sizes.size()) return 1.0;
    const FrameSize first = sizes[component.front()];
    const double longer = static_cast<double>(std::max(first.width, first.height));
    // The 35 mm frame is 36 mm wide, so 50 mm on a 6000-pixel side gives 50 / 36 * 6000 = 8333
    // pixels.
    if (focal_35mm && *focal_35mm > 1) return *focal_35mm / 36.0 * longer;
    std::vector<double> estimates;
    for (const auto& p : pairs) {
        if (!contains(component, p.i) || !contains(component, p.j) || p.j >= sizes.size()) continue;
        const auto f = focals_from_homography(centred(p.homography, sizes[p.i], sizes[p.j]));
        // The geometric mean of both ends, as one focal length is wanted for all frames.
        if (f.source && f.destination) estimates.push_back(std::sqrt(*f.source * *f.destination));
    }
    if (estimates.empty()) return 1.07 * longer;
    const double m = median(std::move(estimates));
    // A median outside 0.1 to 20 times the longer side is taken as a failed estimate and replaced
    // by the default; a NaN fails the comparison and goes the same way.
    return 0.1 * longer < m && m < 20 * longer ? m : 1.07 * longer;
}

Cameras initial_cameras(std::span<const std::size_t> component, std::span<const FrameSize> sizes,
                        std::span<const PairMatch> pairs, double focal) {
    Cameras cameras(sizes.size());
    if (component.empty()) return cameras;

    std::vector<const PairMatch*> edges;
    for (const auto& p : pairs)
        if (contains(component, p.i) && contains(component, p.j) && p.i < sizes.size() && p.j < sizes.size())
            edges.push_back(&p);

    // The frame with the most inliers over its pairs; on a tie the earlier one stays, as the test
    // is strict.
    std::size_t reference = component.front();
    std::size_t most = 0;
    for (const std::size_t k : component) {
        std::size_t total = 0;
        for (const auto& p : pairs)
            if (p.i == k || p.j == k) total += p.inliers.size();
        if (total > most) {
            most = total;
            reference = k;
        }
    }
    if (reference >= sizes.size()) return cameras;
    cameras[reference] = camera_of(focal, Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, sizes[reference]);

    // Strong pairs are tried first; the stable sort keeps equal ones in input order, so the result
    // is repeatable.
    std::stable_sort(edges.begin(), edges.end(),
                     [](const PairMatch* a, const PairMatch* b) { return a->inliers.size() > b->inliers.size(); });
    const Mat3 k_inv{{{1 / focal, 0, 0}, {0, 1 / focal, 0}, {0, 0, 1}}};
    const Mat3 k{{{focal, 0, 0}, {0, focal, 0}, {0, 0, 1}}};
    // A pair is usable only when exactly one end has a camera, and a skipped pair may become
    // usable later, so passes repeat until one adds nothing. Frames that no usable pair reaches
    // stay empty.
    for (bool added = true; added;) {
        added = false;
        for (const PairMatch* e : edges) {
            if (cameras[e->i].has_value() == cameras[e->j].has_value()) continue;
            const bool from_i = cameras[e->i].has_value();
            const std::size_t known = from_i ? e->i : e->j, fresh = from_i ? e->j : e->i;
            // The homography maps i to j, so it is inverted when j is the known end.
            std::optional<Homography> h = from_i ? std::optional(e->homography) : e->homography.inverse();
            if (!h) continue;
            const Mat3 b = mul3(mul3(k_inv, mat_of(centred(*h, sizes[known], sizes[fresh]))), k);
            const double d = det3(b);
            if (!std::isfinite(d) || std::fabs(d) < TINY_DETERMINANT) continue;
            // Scales the determinant to 1, as a rotation has: a determinant of 8 divides every
            // entry by 2. The cube root keeps the sign, so a negated homography gives the same
            // rotation.
            const double root = std::cbrt(d);
            Mat3 unit = b;
            for (auto& row : unit)
                for (double& v : row) v /= root;
            const Mat3 relative = linalg::orthonormalize(unit);
            // World to known frame first, then known to fresh.
            cameras[fresh] = camera_of(focal, mul3(relative, cameras[known]->rotation), sizes[fresh]);
            added = true;
        }
    }
    return cameras;
}

}  // namespace zorva::merge::pano::camera
