/*
 * Turns a source size and develop settings into a Frame, the record of how output pixels map back
 * to the picture. The oriented size comes first, then the optical and perspective warp built
 * against it, and last the crop, which may shrink to stay inside what that warp covers. The warp
 * stays absent when it would change nothing, so the point and matrix methods take it as optional.
 * Those methods work in oriented pixels or in coordinates divided by ow and oh. The functions at
 * the end build a Frame for a decoded image, adding measured colour fringing, or derive just the
 * output size.
 */
#include "zorva/pipeline/geometry/frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zorva/develop/document.h"
#include "zorva/develop/settings/debug_text.h"
#include "zorva/pipeline/optics/lateral_ca.h"
#include "zorva/pipeline/optics/lens.h"
#include "zorva/pipeline/transform.h"
#include "zorva/pipeline/upright/solve.h"

namespace zorva::pipeline::geometry {

using geom::Affine;
using geom::Point;
using geom::homography::Homography;

namespace {

// outer ∘ inner: inner first.
Affine compose(const Affine& outer, const Affine& inner) {
    // With x' = a·x + c·y + e and y' = b·x + d·y + f, the offset of inner passes through outer's
    // linear part before outer's own offset is added.
    return {outer.a * inner.a + outer.c * inner.b,
            outer.b * inner.a + outer.d * inner.b,
            outer.a * inner.c + outer.c * inner.d,
            outer.b * inner.c + outer.d * inner.d,
            outer.a * inner.e + outer.c * inner.f + outer.e,
            outer.b * inner.e + outer.d * inner.f + outer.f};
}

bool is_identity(const Homography& h) { return h == Homography{}; }

bool lens_moves(const optics::Warp& w) {
    // A strength of 0 switches the profile off, and a profile with neither a warp nor stages
    // leaves positions alone even at full strength.
    return w.lens_dist != 0 && w.lens && (w.lens->warp || w.lens->has_stages());
}

// The warp changes where pixels come from (vignetting alone does not).
bool moves_pixels(const optics::Warp& w) {
    // ca[1] is not tested because green is the reference channel, stored as 0.0 by with_lens.
    return !is_identity(w.persp) || w.k1 != 0 || w.ca[0] != 0 || w.ca[2] != 0 || lens_moves(w);
}

bool shades_or_moves(const optics::Warp& w) {
    return moves_pixels(w) || w.vig_stops != 0 || (w.lens_vig != 0 && w.lens && w.lens->vignette);
}

// Every one of 196 points on the border of the square of side s about the crop's centre
// maps inside the source (within a millionth of its size).
bool border_inside(const Affine& crop_square, const optics::Warp& warp, double s, double W, double H) {
    const auto inside = [&](double u, double v) {
        const Point t = crop_square.apply(u, v);
        const Point p = warp.to_source(1, t.x, t.y);
        return p.x >= -1e-6 * W && p.x <= 1.000001 * W && p.y >= -1e-6 * H && p.y <= 1.000001 * H;
    };
    // 49 steps on each of four sides give the 196 points, corners counted twice; c runs from -0.5
    // to 0.5.
    for (int i = 0; i <= 48; ++i) {
        const double c = i / 48.0 - 0.5;
        if (!inside(0.5 + c * s, 0.5 - s / 2) || !inside(0.5 + c * s, 0.5 + s / 2) ||
            !inside(0.5 - s / 2, 0.5 + c * s) || !inside(0.5 + s / 2, 0.5 + c * s))
            return false;
    }
    return true;
}

// The crop shrunk about its centre until its border maps inside the source.
geom::crop::CropGeometry constrained(const geom::crop::CropGeometry& crop, const optics::Warp& warp, double W,
                                     double H) {
    // An output size of 1 by 1 makes the unit square stand for the whole crop, with its centre at
    // (0.5, 0.5).
    const Affine square = crop.output_to_source(W, H, 1, 1);
    if (border_inside(square, warp, 1.0, W, H)) return crop;
    double lo = 0, hi = 1;
    // Bisection: hi stays at a size that failed and lo at one that passed (or 0), which supposes
    // that smaller squares fit once a larger one does. Thirty halvings leave a gap of about 1e-9.
    for (int i = 0; i < 30; ++i) {
        const double mid = (lo + hi) / 2;
        (border_inside(square, warp, mid, W, H) ? lo : hi) = mid;
    }
    // Keeps the crop from collapsing to nothing when no tried size fits; the result is then 2% of
    // the original sides.
    const double s = std::max(lo, 0.02);
    geom::crop::CropGeometry out = crop;
    const double cx = (crop.rect.x0 + crop.rect.x1) / 2, cy = (crop.rect.y0 + crop.rect.y1) / 2;
    // Scales about the crop's own centre and keeps its angle and proportions: x from 0.2 to 0.8
    // with s = 0.5 becomes 0.35 to 0.65.
    out.rect = {cx + (crop.rect.x0 - cx) * s, cy + (crop.rect.y0 - cy) * s, cx + (crop.rect.x1 - cx) * s,
                cy + (crop.rect.y1 - cy) * s};
    return out;
}

}  // namespace

Frame Frame::with_lens(std::uint32_t src_w, std::uint32_t src_h, const DevelopSettings& settings, bool crop,
                       const std::optional<EmbeddedLens>& lens) {
    Frame f;
    f.src_w = src_w;
    f.src_h = src_h;
    f.orient = settings.orientation;
    const bool swap = geom::exchanges_width_height(f.orient);
    // Everything below uses the oriented size: 6000 by 4000 with a quarter turn gives W = 4000 and
    // H = 6000.
    const double W = swap ? src_h : src_w, H = swap ? src_w : src_h;
    f.ow = W;
    f.oh = H;
    // Without crop the default geometry stays, but the flips below still apply.
    if (crop) f.crop = settings.crop.geometry;
    f.flip_h = settings.crop.flip_h;
    f.flip_v = settings.crop.flip_v;

    optics::Warp w = optics::Warp::neutral(W, H);
    if (settings.section_enabled("optics")) {
        const auto& o = settings.optics();
        // Sliders become model coefficients here: a distortion of 50 gives k1 = -0.1, and a
        // vignetting of 50 gives 0.75 stops.
        w.k1 = -0.2 * o.distortion / 100.0;
        w.vig_stops = 1.5 * o.vignetting / 100.0;
        w.vig_power = o.vignetting_exponent();
        w.ca = {0.003 * o.ca_red / 100.0, 0.0, 0.003 * o.ca_blue / 100.0};
        if (lens && o.lens_profile) {
            // The profile is turned along with the picture, so it takes the size before
            // orientation.
            w.lens = optics::reorient_lens(*lens, f.orient, src_w, src_h);
            w.lens_dist = o.profile_distortion_strength();
            w.lens_vig = o.profile_vignetting_strength();
        }
    }
    if (settings.section_enabled("geometry")) {
        const Homography p = transform::manual(settings).mul(upright::homography(settings, W, H));
        if (!is_identity(p)) {
            // A homography without an inverse is dropped, so persp and persp_inv are set together
            // or both stay neutral.
            if (const auto inv = p.inverse()) {
                w.persp = p;
                w.persp_inv = *inv;
            }
        }
    }
    // An absent warp lets sample_plan choose the cheaper identity or affine modes.
    if (shades_or_moves(w)) f.warp = std::move(w);

    // Shading alone cannot pull the border outside the source, so the search runs just for warps
    // that move pixels.
    if (crop && settings.geometry().crops_to_picture() && f.warp && moves_pixels(*f.warp))
        f.crop = constrained(f.crop, *f.warp, W, H);
    return f;
}

Affine Frame::out_to_transformed(double out_w, double out_h) const {
    // Flips act on output pixels before the crop mapping, so they mirror the cropped view without
    // changing which area it shows: with out_w = 100, x = 10 becomes 90.
    const Affine flips{flip_h ? -1.0 : 1.0, 0, 0, flip_v ? -1.0 : 1.0, flip_h ? out_w : 0.0, flip_v ? out_h : 0.0};
    return compose(crop.output_to_source(ow, oh, out_w, out_h), flips);
}

Affine Frame::out_to_norm(double out_w, double out_h) const {
    const Affine t = out_to_transformed(out_w, out_h);
    // The x row (a, c, e) is divided by the width and the y row (b, d, f) by the height.
    return {t.a / ow, t.b / oh, t.c / ow, t.d / oh, t.e / ow, t.f / oh};
}

Affine Frame::norm_to_out(double out_w, double out_h) const {
    // Falls back to a default Affine when the mapping has no inverse.
    return out_to_norm(out_w, out_h).inverse().value_or(Affine{});
}

std::array<Point, 4> Frame::crop_quad_norm() const {
    // The turn is made in pixels and normalised afterwards, since on a picture that is not square
    // a rotation in normalised units would skew the corners.
    const Affine turn = Affine::rotate_about(crop.angle * -std::numbers::pi / 180.0, ow / 2, oh / 2);
    const auto& r = crop.rect;
    std::array<Point, 4> q{turn.apply(ow * r.x0, oh * r.y0), turn.apply(ow * r.x1, oh * r.y0),
                           turn.apply(ow * r.x1, oh * r.y1), turn.apply(ow * r.x0, oh * r.y1)};
    for (Point& p : q) p = {p.x / ow, p.y / oh};
    return q;
}

namespace {

// A normalised point through a homography in centred units.
Point through(const Homography& h, const Point& p, double W, double H) {
    // Both axes share half the longer side as their unit, so for 6000 by 4000 the corner (1, 1)
    // becomes (1, 0.667) and the centre (0, 0).
    const double r = std::max(W, H) / 2;
    const Point q = h.apply((p.x * W - W / 2) / r, (p.y * H - H / 2) / r);
    return {(W / 2 + q.x * r) / W, (H / 2 + q.y * r) / H};
}

}  // namespace

Point Frame::corrected_to_transformed(const Point& p) const {
    // Just the perspective is applied here, not the lens or radial distortion.
    if (!warp || is_identity(warp->persp)) return p;
    return through(warp->persp, p, ow, oh);
}

Point Frame::transformed_to_corrected(const Point& p) const {
    if (!warp || is_identity(warp->persp)) return p;
    return through(warp->persp_inv, p, ow, oh);
}

std::string debug_text(const Frame& frame) {
    using develop::settings::append_debug_text;
    std::string out = "Frame { src_w: " + std::to_string(frame.src_w) + ", src_h: " + std::to_string(frame.src_h) +
                      ", orient: " + std::string(geom::name(frame.orient)) + ", ow: ";
    append_debug_text(out, frame.ow);
    out += ", oh: ";
    append_debug_text(out, frame.oh);
    out += ", crop: " + geom::crop::debug_text(frame.crop) + ", flip_h: " + (frame.flip_h ? "true" : "false") +
           ", flip_v: " + (frame.flip_v ? "true" : "false") + ", warp: ";
    out += frame.warp ? optics::debug_text(*frame.warp) : "absent";
    out += ", view: ";
    if (frame.view) {
        out += "ViewWindow { x: ";
        append_debug_text(out, frame.view->x);
        out += ", y: ";
        append_debug_text(out, frame.view->y);
        out += ", full_w: ";
        append_debug_text(out, frame.view->full_w);
        out += ", full_h: ";
        append_debug_text(out, frame.view->full_h);
        out += " }";
    } else {
        out += "absent";
    }
    return out + " }";
}

}  // namespace zorva::pipeline::geometry

namespace zorva::pipeline {

geometry::Frame frame_for(const raster::RgbImage& source, const std::optional<geometry::EmbeddedLens>& lens,
                          const geometry::DevelopSettings& settings, bool crop) {
    geometry::Frame f = geometry::Frame::with_lens(static_cast<std::uint32_t>(source.width()),
                                                   static_cast<std::uint32_t>(source.height()), settings, crop, lens);
    if (settings.section_enabled("optics") && settings.optics().remove_ca) {
        const optics::LateralCa ca = optics::estimate_lateral_ca(source);
        if (ca.red != 0 || ca.blue != 0) {
            // with_lens leaves out a warp that does nothing, so a neutral one must exist before
            // the estimate is added.
            if (!f.warp) f.warp = optics::Warp::neutral(f.ow, f.oh);
            // Adds to the slider's value instead of replacing it: 0.003 from the slider and 0.001
            // measured give 0.004.
            f.warp->ca[0] += ca.red;
            f.warp->ca[2] += ca.blue;
        }
    }
    return f;
}

std::pair<double, double> native_output_size(std::uint32_t src_w, std::uint32_t src_h,
                                             const geometry::DevelopSettings& settings) {
    const geometry::Frame f = geometry::Frame::with_lens(src_w, src_h, settings, true, std::nullopt);
    // The size is in oriented pixels and not rounded: ow = 4000 with a crop from 0.25 to 0.75
    // gives a width of 2000.
    return {f.ow * (f.crop.rect.x1 - f.crop.rect.x0), f.oh * (f.crop.rect.y1 - f.crop.rect.y0)};
}

}  // namespace zorva::pipeline
