/*
 * Finds the pupil inside each marked eye outline and recolours it in the output image. resolve()
 * runs detect() on the stored source picture for each entry and turns the result into output
 * pixels, with the strengths clamped. apply() then changes the image row by row, using only those
 * resolved values. The coordinates passed between them are in output pixels, so the image given to
 * apply() must match the transform and scale given to resolve().
 */
#include "zorva/pipeline/redeye.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "zorva/raster/par_rows.h"

namespace zorva::pipeline::redeye {

namespace {

using develop::settings::RedEye;
using raster::Rgb;

constexpr int EYE_GRID = 40;  // detection samples per side of the outline's box
constexpr double MIN_SEMI_AXIS = 0.0001;

// Rises smoothly from 0 at a to 1 at b. With edges 0.22 and 0.42 a value of 0.32 gives s = 0.5 and
// a result of 0.5.
template <class T>
T eye_smoothstep(T a, T b, T t) {
    T s = (t - a) / (b - a);
    s = s < T(0) ? T(0) : (s > T(1) ? T(1) : s);  // NaN stays NaN: no weight, no change
    return s * s * (T(3) - T(2) * s);
}

// At least the smallest semi-axis; an undefined value becomes it too.
double semi_axis(double v) { return v >= MIN_SEMI_AXIS ? v : MIN_SEMI_AXIS; }

// x and y are fractions of the oriented photo, not of the stored picture, so the centre averaged
// from them needs no turning back.
struct EyeSample {
    double x, y;
    Rgb c;
};

// (row, column) fractions of the stored picture for a position of the oriented photo.
std::pair<double, double> stored_fractions(geom::Orientation o, double x, double y) {
    using geom::Orientation;
    // For Rotate90 the position x = 0.2, y = 0.3 is read at row 0.8 and column 0.3.
    switch (o) {
        case Orientation::Normal: return {y, x};
        case Orientation::FlipH: return {y, 1 - x};
        case Orientation::Rotate180: return {1 - y, 1 - x};
        case Orientation::FlipV: return {1 - y, x};
        case Orientation::Transpose: return {x, y};
        case Orientation::Rotate90: return {1 - x, y};
        case Orientation::Transverse: return {1 - x, 1 - y};
        case Orientation::Rotate270: return {x, 1 - y};
    }
    return {y, x};
}

std::size_t nearest_index(double fraction, std::size_t n) {
    const double v = std::floor(fraction * static_cast<double>(n));
    // Written so that NaN also ends up at index 0.
    if (!(v > 0)) return 0;
    // The limit is applied as a double first, since casting a value that size_t cannot hold is
    // undefined.
    return std::min(static_cast<std::size_t>(std::min(v, static_cast<double>(n))), n - 1);
}

std::vector<EyeSample> samples_in(const raster::RgbImage& source, geom::Orientation orientation, const RedEye& eye,
                               double rx, double ry, double width, double height) {
    std::vector<EyeSample> out;
    out.reserve(EYE_GRID * EYE_GRID);
    const double long_side = std::max(width, height);
    for (int i = 0; i < EYE_GRID; ++i) {
        // Samples sit at cell centres, from -0.975 to 0.975, so none falls on the edge of the box.
        const double v = -1.0 + 2.0 * (i + 0.5) / EYE_GRID;
        for (int j = 0; j < EYE_GRID; ++j) {
            const double u = -1.0 + 2.0 * (j + 0.5) / EYE_GRID;
            if (u * u + v * v > 1.0) continue;
            // The semi-axes are shares of the long side, but positions are shares of their own
            // side. At 6000 x 4000 an ry of 0.01 is 60 pixels, or 0.015 of the height.
            const double y = eye.center.y + long_side * v * ry / height;
            // Samples beyond the photo are dropped rather than clamped, which would count edge
            // pixels several times. NaN is dropped too.
            if (!(y >= 0.0 && y < 1.0)) continue;
            const double x = eye.center.x + long_side * u * rx / width;
            if (!(x >= 0.0 && x < 1.0)) continue;
            const auto [row, column] = stored_fractions(orientation, x, y);
            const Rgb c = source(nearest_index(column, source.width()), nearest_index(row, source.height()));
            out.push_back({x, y, c});
        }
    }
    return out;
}

double human_weight(const Rgb& c) {
    const double r = c.r, g = c.g, b = c.b;
    if (r <= 0.001) return 0.0;
    const double redness = (r - std::max(g, b)) / (r + g + b + 0.000001);
    // A colour of (0.8, 0.2, 0.2) gives 0.5 and full weight; a grey gives 0 and none.
    return eye_smoothstep(0.22, 0.42, redness);
}

double pet_lum(const Rgb& c) { return 0.2627 * c.r + 0.678 * c.g + 0.0593 * c.b; }

// How far from an eye's centre its pixels can change, in output pixels.
struct Reach {
    float pupil;
    float catchlight;
};

// The factors 1.2 and 1.35 are the distances where the masks in correct_pupil() reach 0. They must
// change together, or the correction is cut off at a hard edge.
Reach reach_of(const EyeK& e) {
    return {(e.pet ? 1.2f : 1.35f) * e.r, e.catchlight ? e.catchlight->r : 0.0f};
}

// Column index of a position, clamped to [0, n] as a double first.
std::size_t column_bound(double v, std::size_t n) {
    if (!(v > 0.0)) return 0;
    if (v >= static_cast<double>(n)) return n;
    return static_cast<std::size_t>(v);
}

// The columns [lo, hi) of row y within `reach` of (cx, cy), with a pixel to spare on each side
// so that rounding never leaves out a pixel that the formulas would change.
std::pair<std::size_t, std::size_t> columns_in_reach(double cx, double cy, double reach, std::size_t y,
                                                     std::size_t width) {
    const double dy = std::abs(static_cast<double>(y) + 0.5 - cy);
    if (!(dy < reach + 1.0)) return {0, 0};
    // Half the chord at this row, taken one pixel closer to the centre so that it errs on the wide
    // side.
    const double half = std::sqrt(std::max(reach * reach - std::max(dy - 1.0, 0.0) * std::max(dy - 1.0, 0.0), 0.0));
    return {column_bound(std::floor(cx - half - 1.0), width), column_bound(std::ceil(cx + half + 1.0), width)};
}

// f(colour, d) for the pixels [lo, hi) of a row, d the distance of the pixel centre to
// (cx, cy) in radii r.
template <class F>
void for_each_in_reach(Rgb* row, std::size_t lo, std::size_t hi, float py, float cx, float cy, float r, F&& f) {
    const float dy = py - cy;
    for (std::size_t x = lo; x < hi; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - cx;
        f(row[x], std::sqrt(dx * dx + dy * dy) / r);
    }
}

void correct_pupil(Rgb* row, std::size_t lo, std::size_t hi, float py, const EyeK& e) {
    for_each_in_reach(row, lo, hi, py, e.cx, e.cy, e.r, [&](Rgb& c, float d) {
        if (e.pet) {
            const float m = 1.0f - eye_smoothstep(0.95f, 1.2f, d);
            if (!(m > 0.0f)) return;
            // A pet's pupil is pulled to a dark grey whatever its colour: at most 0.04, and at
            // most 0.006 with darken at 1.
            const float k = std::min(0.2627f * c.r + 0.678f * c.g + 0.0593f * c.b, 0.04f) * (1.0f - 0.85f * e.darken);
            c = {c.r + (k - c.r) * m, c.g + (k - c.g) * m, c.b + (k - c.b) * m};
        } else {
            const float m = 1.0f - eye_smoothstep(1.0f, 1.35f, d);
            if (!(m > 0.0f)) return;
            const float redness = (c.r - std::max(c.g, c.b)) / std::max(c.r, 0.000001f);
            // Redness scales the mask, so skin or iris that is not red keeps its colour even
            // inside the radius.
            const float a = m * eye_smoothstep(0.25f, 0.5f, redness);
            // Red is left out of the grey because it carries the glare. (0.8, 0.2, 0.2) goes to
            // 0.2 with darken at 0 and to 0.02 with darken at 1.
            const float n = 0.5f * (c.g + c.b) * (1.0f - 0.9f * e.darken);
            c = {c.r + (n - c.r) * a, c.g + (n - c.g) * a, c.b + (n - c.b) * a};
        }
    });
}

void add_catchlight(Rgb* row, std::size_t lo, std::size_t hi, float py, const Catchlight& l) {
    for_each_in_reach(row, lo, hi, py, l.x, l.y, l.r, [](Rgb& c, float dc) {
        // Full strength up to half the radius, then fading to nothing at its edge.
        const float mc = 1.0f - eye_smoothstep(0.5f, 1.0f, dc);
        if (!(mc > 0.0f)) return;
        c = {c.r + (0.9f - c.r) * mc, c.g + (0.9f - c.g) * mc, c.b + (0.9f - c.b) * mc};
    });
}

}  // namespace

Pupil detect(const raster::RgbImage& source, geom::Orientation orientation, const RedEye& eye, double width,
             double height) {
    const double rx = semi_axis(eye.rx), ry = semi_axis(eye.ry);
    // Used whenever detection fails: the outline's own centre, with half of its smaller semi-axis
    // as radius.
    const Pupil fallback{eye.center, 0.5 * std::min(rx, ry), false};
    if (source.empty()) return fallback;
    const std::vector<EyeSample> samples = samples_in(source, orientation, eye, rx, ry, width, height);
    if (samples.empty()) return fallback;

    std::vector<double> weights(samples.size());
    if (eye.pet) {
        double max_lum = 0.0, sum_lum = 0.0;
        for (const EyeSample& s : samples) {
            const double l = pet_lum(s.c);
            max_lum = std::max(max_lum, l);
            sum_lum += l;
        }
        const double mean = sum_lum / static_cast<double>(samples.size());
        // Pet glare must stand out: an evenly lit patch has a maximum close to its mean and gives
        // no pupil to find.
        if (!(max_lum > 0.000001) || !(max_lum >= 1.5 * mean)) return fallback;
        // Measured against the brightest sample, so exposure does not matter: half of it weighs 0,
        // and 80 percent or more weighs 1.
        for (std::size_t i = 0; i < samples.size(); ++i) weights[i] = eye_smoothstep(0.5, 0.8, pet_lum(samples[i].c) / max_lum);
    } else {
        for (std::size_t i = 0; i < samples.size(); ++i) weights[i] = human_weight(samples[i].c);
    }

    double total = 0.0, sx = 0.0, sy = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        total += weights[i];
        sx += weights[i] * samples[i].x;
        sy += weights[i] * samples[i].y;
    }
    if (!(total >= 3.0)) return fallback;  // too little red (or undefined pixels)
    // The radius of a circle with the weighted share of the ellipse's area. With both semi-axes
    // 0.02 and a quarter of the weight, it is 0.01.
    return {{sx / total, sy / total}, std::sqrt(rx * ry * total / static_cast<double>(samples.size())), true};
}

std::vector<EyeK> resolve(std::span<const RedEye> entries, const raster::RgbImage& source,
                          geom::Orientation orientation, const geometry::Frame& frame, const geom::Affine& norm_to_out,
                          double scale) {
    std::vector<EyeK> out;
    out.reserve(entries.size());
    for (const RedEye& entry : entries) {
        const Pupil p = detect(source, orientation, entry, frame.ow, frame.oh);
        RedEye clamped = entry;
        clamped.pupil_size = std::clamp(entry.pupil_size, 0.0, 100.0);
        const geom::Point centre = norm_to_out.apply(p.center.x, p.center.y);
        // The cap ties the pupil to the drawn outline, however large the detected radius or the
        // chosen size.
        const double rad =
            std::min(p.radius * clamped.pupil_radius_factor(), RedEye::MAX_PUPIL_TO_OUTLINE * std::max(entry.rx, entry.ry));
        const auto r_out = static_cast<float>(rad * scale);
        EyeK k;
        k.cx = static_cast<float>(centre.x);
        k.cy = static_cast<float>(centre.y);
        k.darken = static_cast<float>(std::clamp(entry.darken, 0.0, 100.0) / 100.0);
        k.pet = entry.pet;
        if (entry.pet && entry.catchlight) {
            // The catchlight's offset counts in pupil radii, so it moves with the pupil's size.
            const double step = rad * scale;
            k.catchlight = Catchlight{static_cast<float>(centre.x + entry.catchlight->x * step),
                                      static_cast<float>(centre.y + entry.catchlight->y * step),
                                      std::max(0.22f * r_out, 0.5f)};
        }
        // At least half a pixel, also for NaN, because the distances are divided by this radius.
        k.r = r_out >= 0.5f ? r_out : 0.5f;
        out.push_back(k);
    }
    return out;
}

void apply(raster::RgbImage& image, std::span<const EyeK> eyes) {
    if (image.empty() || eyes.empty()) return;
    std::vector<Reach> reaches;
    reaches.reserve(eyes.size());
    for (const EyeK& e : eyes) reaches.push_back(reach_of(e));
    const std::size_t width = image.width();
    // A row's result depends only on its own pixels and the resolved eyes, so rows can run in any
    // order.
    raster::par_rows(image.pixels(), width, [&](std::size_t y, std::span<Rgb> row) {
        const float py = static_cast<float>(y) + 0.5f;
        // Eyes apply in list order, each on the result of the one before. The catchlight follows
        // its own pupil, or the darkening would dim it.
        for (std::size_t i = 0; i < eyes.size(); ++i) {
            const EyeK& e = eyes[i];
            const auto [lo, hi] = columns_in_reach(e.cx, e.cy, reaches[i].pupil, y, width);
            if (lo < hi) correct_pupil(row.data(), lo, hi, py, e);
            if (!e.catchlight) continue;
            const auto [clo, chi] = columns_in_reach(e.catchlight->x, e.catchlight->y, reaches[i].catchlight, y, width);
            if (clo < chi) add_catchlight(row.data(), clo, chi, py, *e.catchlight);
        }
    });
}

}  // namespace zorva::pipeline::redeye
