// Joint refinement of the cameras: damped Gauss-Newton on a Huber cost of the reprojection
// residuals, the Jacobian by forward differences.
//
// The normal equations are summed in fixed contiguous blocks of observations, and the blocks'
// sums added in block order, so the result does not depend on how many threads ran them.

#include <algorithm>
#include <cmath>

#include "mat3.h"
#include "zorva/base/parallel.h"
#include "zorva/merge/pano/camera.h"

namespace zorva::merge::pano::camera {
namespace {

// Turns the accepted pairs into point observations, then moves the present cameras' rotations and
// focal lengths until the cost stops falling. bundle_adjust fixes the observations and the
// parameter numbering once. Each round sums the normal equations at the current cameras, solves
// for a damped step and takes the stepped cameras only if they cost less. The cost and the
// derivatives both come from residual, so they measure the same thing. The anchor's rotation is
// held, because turning all cameras together changes no residual.
constexpr double HUBER = 2.0;  // frame pixels
// Charged to both components when the point is not in front of the camera. A constant has zero
// derivatives, so such a view does not pull on the step, but each component costs 2 * (1000 - 1) =
// 1998, which weighs against steps that push points behind.
constexpr double BEHIND = 1000.0;
constexpr double IN_FRONT = 1e-9;
constexpr double ROTATION_STEP = 1e-6;  // radians
constexpr double FOCAL_STEP = 1e-4;     // of the focal length
constexpr double FOCAL_FLOOR = 1.0;
constexpr std::uint8_t FINE_LEVELS = 2;
constexpr std::size_t MIN_FINE = 16;
constexpr std::size_t ATTEMPTS = 10;
constexpr std::size_t MAX_ITERATIONS = 100;
constexpr double CONVERGED = 1e-9;

// The most blocks the normal equations are summed in, and the fewest observations in one;
// fewer blocks for a large system, so that their private matrices stay within ~64 MB.
constexpr std::size_t MAX_BLOCKS = 64;
constexpr std::size_t MIN_BLOCK = 32;
constexpr std::size_t BLOCK_DOUBLES = std::size_t{8} << 20;

// Components k, k + 1 of a residual: where x shows in camera c, minus p.
void reprojection(const Camera& c, const Vec3& x, Point p, std::array<double, 4>& r, std::size_t k) {
    const Vec3 v = linalg::apply3(c.rotation, x);
    if (v[2] > IN_FRONT) {
        r[k] = c.cx + c.focal * v[0] / v[2] - p.x;
        r[k + 1] = c.cy + c.focal * v[1] / v[2] - p.y;
    } else {
        r[k] = BEHIND;
        r[k + 1] = BEHIND;
    }
}

// Quadratic up to HUBER and linear beyond, the two meeting at 2 * 2 / 2 = 2 * (2 - 1) = 2. A
// residual of 10 costs 18 instead of 50, so a wrong match pulls less.
double huber(double r) {
    const double a = std::fabs(r);
    return a <= HUBER ? r * r / 2 : HUBER * (a - HUBER / 2);
}

// robust decides whether a step is taken; rms is the plain, unweighted error and is only reported.
struct Cost {
    double robust = 0;
    double rms = 0;
};

Cost cost_of(const Cameras& cameras, std::span<const Obs> obs) {
    double robust = 0, squares = 0;
    for (const Obs& o : obs) {
        if (!cameras[o.i] || !cameras[o.j]) continue;
        for (const double r : residual(*cameras[o.i], *cameras[o.j], o.pa, o.pb)) {
            robust += huber(r);
            squares += r * r;
        }
    }
    // Four residual components per observation; the floor of 1 gives 0 rather than 0 / 0 when
    // there are none.
    return {robust, std::sqrt(squares / (4.0 * static_cast<double>(std::max<std::size_t>(obs.size(), 1))))};
}

// The parameter number of every present camera, in frame order.
std::vector<std::optional<std::size_t>> layout_of(const Cameras& cameras) {
    // Absent cameras take no parameters: with frames 0 and 2 present the slots are 0 and 1, and
    // frame 2 owns parameters 4 to 7, three for rotation and one for focal length.
    std::vector<std::optional<std::size_t>> slot(cameras.size());
    std::size_t next = 0;
    for (std::size_t k = 0; k < cameras.size(); ++k)
        if (cameras[k]) slot[k] = next++;
    return slot;
}

struct Normal {
    std::vector<double> h;  // n × n, row-major
    std::vector<double> g;
};

struct Column {
    std::size_t index = 0;
    std::array<double, 4> j{};
};

// One observation's part of H and g, added to `into`.
void accumulate(const Cameras& cameras, const std::vector<std::optional<std::size_t>>& slot, std::size_t anchor,
                const Obs& o, std::size_t n, Normal& into) {
    // Both cameras must be present; observations() keeps only pairs for which they are.
    const Camera& ci = *cameras[o.i];
    const Camera& cj = *cameras[o.j];
    const auto r0 = residual(ci, cj, o.pa, o.pb);
    std::array<Column, 8> cols;
    std::size_t count = 0;
    for (const std::size_t frame : {o.i, o.j}) {
        const std::size_t p = *slot[frame];
        const Camera& base = *cameras[frame];
        for (std::size_t s = 0; s < 4; ++s) {
            // The anchor has no rotation columns, so its rows in H and g stay zero; its focal
            // length is still refined.
            if (s < 3 && frame == anchor) continue;
            Camera moved = base;
            double step = 0;
            if (s < 3) {
                Vec3 axis{0, 0, 0};
                axis[s] = ROTATION_STEP;
                // The increment multiplies from the left, as in stepped(); the derivative would
                // not fit the applied step if the two differed.
                moved.rotation = mul3(rotation_increment(axis), base.rotation);
                step = ROTATION_STEP;
            } else {
                step = base.focal * FOCAL_STEP;
                moved.focal = base.focal + step;
            }
            const auto r = frame == o.i ? residual(moved, cj, o.pa, o.pb) : residual(ci, moved, o.pa, o.pb);
            Column& c = cols[count++];
            c.index = 4 * p + s;
            for (std::size_t k = 0; k < 4; ++k) c.j[k] = (r[k] - r0[k]) / step;
        }
    }
    for (std::size_t k = 0; k < 4; ++k) {
        const double a = std::fabs(r0[k]);
        // Weight that makes the quadratic step follow the Huber cost: a residual of 8 gets 2 / 8 =
        // 0.25, so it enters g as 2.
        const double w = a <= HUBER ? 1.0 : HUBER / a;
        for (std::size_t x = 0; x < count; ++x) {
            into.g[cols[x].index] += r0[k] * w * cols[x].j[k];
            double* row = into.h.data() + cols[x].index * n;
            for (std::size_t y = 0; y < count; ++y) row[cols[y].index] += w * cols[x].j[k] * cols[y].j[k];
        }
    }
}

Normal normal_equations(const Cameras& cameras, const std::vector<std::optional<std::size_t>>& slot,
                        std::size_t anchor, std::span<const Obs> obs, std::size_t n) {
    // Doubles held by one block's private H and g. With 100 cameras n is 400, which makes 160400
    // doubles and allows 52 blocks; small systems stop at MAX_BLOCKS.
    const std::size_t per_block = std::max<std::size_t>(n * n + n, 1);
    const std::size_t most_blocks = std::clamp<std::size_t>(BLOCK_DOUBLES / per_block, 1, MAX_BLOCKS);
    // The size depends on the observation count and n alone, not on the thread count. For 1000
    // observations and 64 blocks, 16 each would do, but MIN_BLOCK raises it to 32, giving 32
    // blocks.
    const std::size_t block = std::max(MIN_BLOCK, (obs.size() + most_blocks - 1) / most_blocks);
    const std::size_t blocks = (obs.size() + block - 1) / block;
    std::vector<Normal> parts(blocks);
    base::par_for(blocks, [&](std::size_t b) {
        Normal& part = parts[b];
        part.h.assign(n * n, 0.0);
        part.g.assign(n, 0.0);
        const std::size_t end = std::min(obs.size(), (b + 1) * block);
        for (std::size_t k = b * block; k < end; ++k) accumulate(cameras, slot, anchor, obs[k], n, part);
    });
    // Added serially, since floating-point sums change with their order.
    Normal total{std::vector<double>(n * n, 0.0), std::vector<double>(n, 0.0)};
    for (const Normal& part : parts) {
        for (std::size_t k = 0; k < n * n; ++k) total.h[k] += part.h[k];
        for (std::size_t k = 0; k < n; ++k) total.g[k] += part.g[k];
    }
    return total;
}

Cameras stepped(const Cameras& cameras, const std::vector<std::optional<std::size_t>>& slot, std::size_t anchor,
                const std::vector<double>& d) {
    Cameras out = cameras;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (!out[k]) continue;
        Camera& c = *out[k];
        const std::size_t p = *slot[k];
        if (k != anchor)
            c.rotation = linalg::orthonormalize(mul3(rotation_increment({d[4 * p], d[4 * p + 1], d[4 * p + 2]}), c.rotation));
        // back_project divides by the focal length, so a large negative step must not bring it to
        // zero or below.
        c.focal = std::max(c.focal + d[4 * p + 3], FOCAL_FLOOR);
    }
    return out;
}

}  // namespace

// Viewing direction in world axes, not of unit length; reprojection divides by depth, so the
// length cancels. The transpose stands for the inverse, which holds only while the rotation is
// orthonormal.
Vec3 back_project(const Camera& c, Point p) {
    return linalg::apply3(linalg::transpose3(c.rotation), Vec3{(p.x - c.cx) / c.focal, (p.y - c.cy) / c.focal, 1.0});
}

// Rotation by |w| radians about w, by Rodrigues' formula. Near zero the axis w / theta is
// undefined, so the first-order form I + [w]x is used.
Mat3 rotation_increment(const Vec3& w) {
    const double theta = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (theta < 1e-12) return Mat3{{{1, -w[2], w[1]}, {w[2], 1, -w[0]}, {-w[1], w[0], 1}}};
    const Vec3 n{w[0] / theta, w[1] / theta, w[2] / theta};
    const double c = std::cos(theta), s = std::sin(theta), t = 1 - c;
    const Mat3 cross{{{0, -n[2], n[1]}, {n[2], 0, -n[0]}, {-n[1], n[0], 0}}};
    Mat3 r{};
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t b = 0; b < 3; ++b) r[a][b] = (a == b ? c : 0.0) + t * n[a] * n[b] + s * cross[a][b];
    return r;
}

std::vector<Obs> observations(const Cameras& cameras, std::span<const PairMatch> pairs, std::size_t cap) {
    cap = std::max<std::size_t>(cap, 1);
    std::vector<Obs> obs;
    for (const PairMatch& p : pairs) {
        if (p.i >= cameras.size() || p.j >= cameras.size() || !cameras[p.i] || !cameras[p.j]) continue;
        std::vector<std::size_t> fine;
        for (std::size_t t = 0; t < p.inliers.size() && t < p.levels.size(); ++t)
            if (p.levels[t] < FINE_LEVELS) fine.push_back(t);
        std::vector<std::size_t> chosen = std::move(fine);
        // Too few fine inliers would constrain the pair poorly, so all its inliers are used
        // instead.
        if (chosen.size() < MIN_FINE) {
            chosen.resize(p.inliers.size());
            for (std::size_t t = 0; t < chosen.size(); ++t) chosen[t] = t;
        }
        // An even stride over the whole list. It is rounded down, so cap sets the spacing and is
        // not a strict limit: 1000 inliers with a cap of 300 give a stride of 3 and 334
        // observations.
        const std::size_t step = std::max<std::size_t>(1, chosen.size() / cap);
        for (std::size_t at = 0; at < chosen.size(); at += step) {
            const auto& [pa, pb] = p.inliers[chosen[at]];
            obs.push_back({pa, pb, p.i, p.j});
        }
    }
    return obs;
}

// Measured both ways, pb shown in a and then pa shown in b, so neither frame of the pair is
// favoured.
std::array<double, 4> residual(const Camera& a, const Camera& b, Point pa, Point pb) {
    std::array<double, 4> r{};
    reprojection(a, back_project(b, pb), pa, r, 0);
    reprojection(b, back_project(a, pa), pb, r, 2);
    return r;
}

Adjusted bundle_adjust(const Cameras& cameras, std::span<const PairMatch> pairs, std::size_t anchor,
                       std::size_t cap) {
    const auto obs = observations(cameras, pairs, cap);
    const auto slot = layout_of(cameras);
    const std::size_t n = 4 * static_cast<std::size_t>(std::count_if(
                                  cameras.begin(), cameras.end(), [](const auto& c) { return c.has_value(); }));
    const Cost before = cost_of(cameras, obs);
    Adjusted out{cameras, before.rms, before.rms, 0};
    double lambda = 1e-3;
    double m = before.robust;
    for (;;) {
        ++out.iterations;
        const Normal eq = normal_equations(out.cameras, slot, anchor, obs, n);
        std::vector<double> minus_g(n);
        for (std::size_t k = 0; k < n; ++k) minus_g[k] = -eq.g[k];
        std::optional<Cameras> accepted;
        double s = 0;
        for (std::size_t attempt = 0; attempt < ATTEMPTS && !accepted; ++attempt) {
            std::vector<double> a = eq.h;
            // The diagonal grows with lambda, which shortens the step. The small constants keep it
            // positive where H is zero, as in the anchor's rotation rows: at lambda 1e-3 they
            // leave 2e-12, and with a zero g those parameters do not move.
            for (std::size_t k = 0; k < n; ++k) a[k * n + k] = a[k * n + k] + lambda * std::max(a[k * n + k], 1e-9) + 1e-12;
            if (const auto d = linalg::solve(std::move(a), minus_g, n)) {
                Cameras candidate = stepped(out.cameras, slot, anchor, *d);
                s = cost_of(candidate, obs).robust;
                if (s < m) {
                    accepted = std::move(candidate);
                    break;
                }
            }
            // Reached when the system has no solution or the cost did not fall. The raised value
            // carries over to the next attempt.
            lambda *= 10;
        }
        if (!accepted) break;
        out.cameras = std::move(*accepted);
        // The small gain is already stored in out.cameras; only the further rounds are dropped.
        if ((m - s) / std::max(m, 1e-300) <= CONVERGED) break;
        // A good step relaxes the damping towards plain Gauss-Newton.
        lambda = std::max(lambda * 0.3, 1e-9);
        m = s;
        if (out.iterations >= MAX_ITERATIONS) break;
    }
    out.rms_after = cost_of(out.cameras, obs).rms;
    return out;
}

}  // namespace zorva::merge::pano::camera
