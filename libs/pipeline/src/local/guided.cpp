/*
 * Smooths planes while keeping strong edges, by fitting a local line output = a * guide + b around
 * each pixel. Gaussian blurs supply the local means and products, the slopes and offsets come from
 * those, and both are blurred again before being applied. The plane guides itself in the plain and
 * fast variants, which share the coefficient and apply steps; the cross variant takes a separate
 * guide and limits its result to 0..1.
 */
#include <algorithm>
#include <cmath>

#include "local/plane_ops.h"
#include "zorva/base/parallel.h"
#include "zorva/pipeline/local/filters.h"
#include "zorva/raster/blur.h"
#include "zorva/raster/resample.h"

namespace zorva::pipeline::local {

using raster::gaussian;

// The slope compares local variance with eps: a variance of 0.01 with eps 0.01 gives 0.5, far
// larger variances approach 1 and keep detail, and flat areas approach 0 and take the mean. eps
// must be above zero, or a flat area would divide zero by zero.
GuidedCoeffs guided_coeffs(const Plane& p, float r, float eps) {
    Plane m, c;
    zorva::base::par_invoke([&] { m = gaussian(p, r); },
                            [&] { c = gaussian(p.map([](float v) { return v * v; }), r); });
    const std::size_t w = p.width();
    Plane a = uninitialised_plane(w, p.height());
    Plane b = uninitialised_plane(w, p.height());
    const float* mp = m.pixels().data();
    const float* cp = c.pixels().data();
    float* bp = b.pixels().data();
    // Each task writes only its own row of both a and b, so the parallel rows never overlap, and
    // every element of the uninitialised planes gets filled.
    raster::par_rows(a.pixels(), w, [&](std::size_t y, std::span<float> row) {
        const std::size_t o = y * w;
        for (std::size_t x = 0; x < row.size(); ++x) {
            const float mean = mp[o + x];
            // Rounding can push the mean of squares just under the squared mean, hence the clamp.
            const float v = std::fmax(cp[o + x] - mean * mean, 0.0f);
            const float k = v / (v + eps);
            row[x] = k;
            bp[o + x] = mean - k * mean;
        }
    });
    GuidedCoeffs out;
    // Neighbouring fits disagree, so averaging them avoids visible jumps where the slope changes
    // quickly.
    zorva::base::par_invoke([&] { out.a = gaussian(a, r); }, [&] { out.b = gaussian(b, r); });
    return out;
}

Plane guided_apply(const Plane& p, const Plane& a, const Plane& b) {
    // The loop indexes raw pointers by p's layout, so a smaller coefficient plane would be read
    // past its end.
    require_same_size(p, a);
    require_same_size(p, b);
    const std::size_t w = p.width();
    Plane q = uninitialised_plane(w, p.height());
    const float* pp = p.pixels().data();
    const float* ap = a.pixels().data();
    const float* bp = b.pixels().data();
    raster::par_rows(q.pixels(), w, [&](std::size_t y, std::span<float> row) {
        const std::size_t o = y * w;
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = ap[o + x] * pp[o + x] + bp[o + x];
    });
    return q;
}

Plane guided(const Plane& p, float r, float eps) {
    const GuidedCoeffs k = guided_coeffs(p, r, eps);
    return guided_apply(p, k.a, k.b);
}

// Picks a reduction that leaves the reduced radius at 3 or more: r = 10 gives 3, r = 100 is capped
// at 16, and anything under 6 stays below 2, which means full resolution.
std::uint32_t guided_fast_step(float r) {
    const float k = std::floor(r / 3.0f);
    if (!(k >= 1.0f)) return 1;  // NaN and anything below 1
    return k >= 16.0f ? 16u : static_cast<std::uint32_t>(k);
}

Plane guided_fast(const Plane& p, float r, float eps) {
    const std::uint32_t k = std::isnan(r) ? 0 : guided_fast_step(r);
    if (k < 2) return guided(p, r, eps);
    const std::size_t w = p.width(), h = p.height();
    // Rounds up so that a partial last block keeps a sample: width 1000 at step 3 gives 334.
    const std::size_t ws = std::max<std::size_t>((w + k - 1) / k, 1);
    const std::size_t hs = std::max<std::size_t>((h + k - 1) / k, 1);
    const Plane s = raster::resize(p, ws, hs, raster::ResampleFilter::Box);
    // The radius shrinks with the plane so that it covers the same part of the picture.
    GuidedCoeffs c = guided_coeffs(s, r / static_cast<float>(k), eps);
    Plane a, b;
    zorva::base::par_invoke([&] { a = raster::resize(c.a, w, h, raster::ResampleFilter::Triangle); },
                            [&] { b = raster::resize(c.b, w, h, raster::ResampleFilter::Triangle); });
    // Only the smooth coefficients were computed small; applying them to the full-size plane keeps
    // its fine edges.
    return guided_apply(p, a, b);
}

Plane guided_cross(const Plane& guide, const Plane& p, float sigma, float eps) {
    require_same_size(guide, p);
    const Plane ip = zip_or_fail(guide, p, [](float i, float v) { return i * v; });
    const Plane ii = guide.map([](float i) { return i * i; });
    Plane mi, mp, cip, cii;
    zorva::base::par_invoke([&] { mi = gaussian(guide, sigma); }, [&] { mp = gaussian(p, sigma); },
                            [&] { cip = gaussian(ip, sigma); }, [&] { cii = gaussian(ii, sigma); });
    const std::size_t w = p.width();
    Plane a = uninitialised_plane(w, p.height());
    Plane b = uninitialised_plane(w, p.height());
    float* bp = b.pixels().data();
    raster::par_rows(a.pixels(), w, [&](std::size_t y, std::span<float> row) {
        const std::size_t o = y * w;
        const float* m_i = mi.pixels().data() + o;
        const float* m_p = mp.pixels().data() + o;
        const float* c_ip = cip.pixels().data() + o;
        const float* c_ii = cii.pixels().data() + o;
        for (std::size_t x = 0; x < row.size(); ++x) {
            // Covariance over the guide's variance. The numerator is not clamped, so the slope may
            // be negative where p falls as the guide rises.
            const float k = (c_ip[x] - m_i[x] * m_p[x]) / (eps + std::fmax(c_ii[x] - m_i[x] * m_i[x], 0.0f));
            row[x] = k;
            bp[o + x] = m_p[x] - k * m_i[x];
        }
    });
    Plane ma, mb;
    zorva::base::par_invoke([&] { ma = gaussian(a, sigma); }, [&] { mb = gaussian(b, sigma); });
    Plane q = uninitialised_plane(w, p.height());
    const float* g = guide.pixels().data();
    raster::par_rows(q.pixels(), w, [&](std::size_t y, std::span<float> row) {
        const std::size_t o = y * w;
        for (std::size_t x = 0; x < row.size(); ++x) {
            const float v = ma.pixels()[o + x] * g[o + x] + mb.pixels()[o + x];
            row[x] = std::fmin(std::fmax(v, 0.0f), 1.0f);  // NaN (from a non-finite guide) to 0
        }
    });
    return q;
}

}  // namespace zorva::pipeline::local
