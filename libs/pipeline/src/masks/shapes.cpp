#include "zorva/pipeline/masks/shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "fastmath.h"
#include "lanes.h"
#include "local/plane_ops.h"
#include "masks/positions.h"
#include "oklab.h"

namespace zorva::pipeline::masks {

using local::uninitialised_plane;

float color_range_tolerance(double amount) {
    return static_cast<float>(ColorRangeShape{.samples = {}, .refine = amount}.tolerance());
}

double pixels_per_long_edge(const Frame& frame, std::uint32_t out_w) {
    return out_w / (frame.ow * (frame.crop.rect.x1 - frame.crop.rect.x0)) * std::max(frame.ow, frame.oh);
}

geom::Affine out_to_long_edge(const Frame& frame, std::uint32_t out_w, std::uint32_t out_h) {
    const geom::Affine n = frame.out_to_norm(out_w, out_h);
    const double L = std::max(frame.ow, frame.oh);
    const double sx = frame.ow / L, sy = frame.oh / L;
    return {n.a * sx, n.b * sy, n.c * sx, n.d * sy, n.e * sx, n.f * sy};
}

namespace {

geom::Point in_long_edge(const geom::Point& p, const Frame& frame) {
    const double L = std::max(frame.ow, frame.oh);
    return {p.x * frame.ow / L, p.y * frame.oh / L};
}

// t held to 0..1 with NaN as 0.
float unit(float t) { return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; }

}  // namespace

// Along a row, both gradients are affine in the pixel centre's x: each row works out its
// start and step once in f64 (which differs from mapping every pixel by rounding only), and
// the pixels then cost a product and a sum in f64 and the falloff in f32, four at a time.
Plane linear_alpha(const LinearShape& shape, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h) {
    Plane plane = uninitialised_plane(out_w, out_h);
    if (plane.empty()) return plane;
    const geom::Point a = in_long_edge(shape.start, frame), e = in_long_edge(shape.end, frame);
    const double dx = e.x - a.x, dy = e.y - a.y;
    const double n = std::fmax(dx * dx + dy * dy, LinearShape::MIN_LENGTH_SQUARED);
    const geom::Affine m = out_to_long_edge(frame, out_w, out_h);
    // t = ((p − a)·d) / n with p = m(x + 0.5, y + 0.5).
    const double step = (m.a * dx + m.b * dy) / n;
    raster::par_rows(plane.pixels(), plane.width(), [&](std::size_t y, std::span<float> row) {
        const double yc = static_cast<double>(y) + 0.5;
        const double start = ((m.c * yc + m.e - a.x) * dx + (m.d * yc + m.f - a.y) * dy) / n;
        float* out = row.data();
        lanes::widest([&] {
            detail::for_each_centre(row.size(), [&](std::size_t x, double xc) {
                const float t = unit(static_cast<float>(start + step * xc));
                out[x] = 1.0f - t * t * (3.0f - 2.0f * t);
            });
        });
    });
    return plane;
}

Plane radial_alpha(const RadialShape& shape, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h) {
    Plane plane = uninitialised_plane(out_w, out_h);
    if (plane.empty()) return plane;
    const geom::Point c = in_long_edge(shape.center, frame);
    const double theta = -shape.angle * std::numbers::pi / 180.0;
    const double s = std::sin(theta), co = std::cos(theta);
    const double rx = std::fmax(shape.rx, RadialShape::MIN_RADIUS), ry = std::fmax(shape.ry, RadialShape::MIN_RADIUS);
    const float f = std::clamp(static_cast<float>(shape.feather / 100.0), 0.0f, 1.0f);
    const float e0 = 1.0f - std::fmax(f, static_cast<float>(RadialShape::MIN_FEATHER_FRACTION));
    const bool invert = shape.invert;
    const geom::Affine m = out_to_long_edge(frame, out_w, out_h);
    // With q = m(x + 0.5, y + 0.5) − c: x' = (q.x·cos θ − q.y·sin θ)/rx, y' = (q.x·sin θ + q.y·cos θ)/ry.
    const double step_x = (m.a * co - m.b * s) / rx, step_y = (m.a * s + m.b * co) / ry;
    raster::par_rows(plane.pixels(), plane.width(), [&](std::size_t y, std::span<float> row) {
        const double yc = static_cast<double>(y) + 0.5;
        const double qx = m.c * yc + m.e - c.x, qy = m.d * yc + m.f - c.y;
        const double start_x = (qx * co - qy * s) / rx, start_y = (qx * s + qy * co) / ry;
        float* out = row.data();
        lanes::widest([&] {
            detail::for_each_centre(row.size(), [&](std::size_t x, double xc) {
                const double u = start_x + step_x * xc, v = start_y + step_y * xc;
                // The root of the rounded square in f32 differs by rounding only.
                const float r = std::sqrt(static_cast<float>(u * u + v * v));
                const float alpha = 1.0f - sstep(e0, 1.0f, r);
                out[x] = invert ? 1.0f - alpha : alpha;
            });
        });
    });
    return plane;
}

Plane luminance_range_alpha(const LuminanceRangeShape& shape, std::uint32_t out_w, std::uint32_t out_h,
                            const Plane& log_l, float exposure) {
    Plane plane = uninitialised_plane(out_w, out_h);
    if (plane.empty()) return plane;
    const float lf = static_cast<float>(std::fmax(shape.lo_feather, LuminanceRangeShape::MIN_FEATHER));
    const float hf = static_cast<float>(std::fmax(shape.hi_feather, LuminanceRangeShape::MIN_FEATHER));
    const float lo = static_cast<float>(shape.lo), hi = static_cast<float>(shape.hi);
    const float below = static_cast<float>(LuminanceRangeShape::STOPS_BELOW_GREY);
    const float span = static_cast<float>(LuminanceRangeShape::STOPS_SPAN);
    const float* l = log_l.pixels().data();
    detail::for_each_run(plane, log_l.pixel_count(), [&](std::size_t first, std::span<float> run) {
        for (std::size_t k = 0; k < run.size(); ++k) {
            const float y = unit((l[first + k] + exposure + below) / span);
            run[k] = sstep(lo - lf, lo, y) * (1.0f - sstep(hi, hi + hf, y));
        }
    });
    return plane;
}

namespace {

struct Lab {
    float l, a, b;
};

// The squared weighted distance to the nearest sample of 1..4 pixels at once.
template <class V>
V nearest(const std::vector<Lab>& samples, const oklab::Vec3Of<V>& lab) {
    using lanes::splat;
    V best = splat<V>(std::numeric_limits<float>::infinity());
    const V w = splat<V>(static_cast<float>(ColorRangeShape::LIGHTNESS_WEIGHT));
    for (const Lab& s : samples) {
        const V dl = lab[0] - splat<V>(s.l), da = lab[1] - splat<V>(s.a), db = lab[2] - splat<V>(s.b);
        const V d = (da * da + db * db) + w * (dl * dl);
        best = lanes::select(d < best, d, best);
    }
    return best;
}

template <class V>
V color_alpha(const std::vector<Lab>& samples, V r, V g, V b, float gain, float tol) {
    using lanes::splat;
    const V k = splat<V>(gain), one = splat<V>(1.0f);
    r = r * k;
    g = g * k;
    b = b * k;
    const oklab::Vec3Of<V> lab = oklab::from_rgb<V>({r / (one + r), g / (one + g), b / (one + b)});
    const V d2 = nearest(samples, lab);
    // No sample, or none at a comparable distance: the distance stays the largest float.
    const V d = lanes::select(d2 < splat<V>(std::numeric_limits<float>::infinity()), lanes::sqrt(d2),
                              splat<V>(std::numeric_limits<float>::max()));
    return one - oklab::smoothstep(splat<V>(0.5f * tol), splat<V>(tol), d);
}

// The same alpha in f64 from the process-wide f32 matrices. In f32 the OkLab distance carries
// about 1e-7 of rounding, which the falloff multiplies by up to 1.5 / (0.5·tol), 200 at the
// narrowest tolerance; only pixels inside the falloff are redone this way (at its ends the
// falloff is flat, so a pixel at exactly 0 or 1 in f32 is within 1e-8 of the exact value).
float color_alpha_exact(const std::vector<Lab>& samples, Rgb rgb, double gain, double tol) {
    const color::OkMats& k = color::mats();
    double c[3] = {rgb.r * gain, rgb.g * gain, rgb.b * gain};
    for (double& v : c) v = v / (1.0 + v);
    double lms[3], lab[3];
    for (int i = 0; i < 3; ++i) {
        const double v = double{k.rgb_to_lms[3 * i]} * c[0] + double{k.rgb_to_lms[3 * i + 1]} * c[1] +
                         double{k.rgb_to_lms[3 * i + 2]} * c[2];
        // The f32 cube root and one Newton step in f64: about 1e-14, at a fraction of std::cbrt's cost.
        const double y = lanes::cbrt(static_cast<float>(v));
        lms[i] = y == 0.0 || !std::isfinite(y) ? y : y - (y * y * y - v) / (3.0 * y * y);
    }
    for (int i = 0; i < 3; ++i)
        lab[i] = double{k.lms_to_lab[3 * i]} * lms[0] + double{k.lms_to_lab[3 * i + 1]} * lms[1] +
                 double{k.lms_to_lab[3 * i + 2]} * lms[2];
    const double w = ColorRangeShape::LIGHTNESS_WEIGHT;
    double best = std::numeric_limits<double>::infinity();
    for (const Lab& s : samples) {
        const double dl = lab[0] - s.l, da = lab[1] - s.a, db = lab[2] - s.b;
        best = std::fmin(best, da * da + db * db + w * (dl * dl));
    }
    const double t = std::clamp((std::sqrt(best) - 0.5 * tol) / (0.5 * tol), 0.0, 1.0);
    return static_cast<float>(1.0 - t * t * (3.0 - 2.0 * t));
}

}  // namespace

Plane color_range_alpha(const ColorRangeShape& shape, std::uint32_t out_w, std::uint32_t out_h,
                        const RgbImage& image, float exposure) {
    Plane plane = uninitialised_plane(out_w, out_h);
    if (plane.empty()) return plane;
    const float tol = color_range_tolerance(shape.refine);
    std::vector<Lab> samples;
    samples.reserve(shape.samples.size());
    for (const auto& s : shape.samples)
        samples.push_back({static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])});
    const float gain = std::exp2(exposure);
    const Rgb* px = image.pixels().data();
    detail::for_each_run(plane, image.pixel_count(), [&](std::size_t first, std::span<float> run) {
        const Rgb* p = px + first;
        std::size_t k = 0;
        if (samples.empty()) {
            std::fill(run.begin(), run.end(), 0.0f);
            return;
        }
        for (; k + 4 <= run.size(); k += 4) {
            using lanes::F4;
            const F4 r{p[k].r, p[k + 1].r, p[k + 2].r, p[k + 3].r};
            const F4 g{p[k].g, p[k + 1].g, p[k + 2].g, p[k + 3].g};
            const F4 b{p[k].b, p[k + 1].b, p[k + 2].b, p[k + 3].b};
            const F4 a = color_alpha<F4>(samples, r, g, b, gain, tol);
            for (int j = 0; j < 4; ++j) run[k + j] = a[j];
        }
        for (; k < run.size(); ++k) run[k] = color_alpha<float>(samples, p[k].r, p[k].g, p[k].b, gain, tol);
        for (k = 0; k < run.size(); ++k)
            if (run[k] > 0.0f && run[k] < 1.0f) run[k] = color_alpha_exact(samples, p[k], gain, tol);
    });
    return plane;
}

}  // namespace zorva::pipeline::masks
