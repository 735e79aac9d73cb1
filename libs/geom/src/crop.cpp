#include "zorva/geom/crop.h"

#include <array>
#include <cmath>
#include <numbers>

namespace zorva::geom::crop {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Crop-frame pixels to picture pixels at `angle` degrees.
Affine frame_map(double angle, double W, double H) { return Affine::rotate_about(-radians(angle), W / 2, H / 2); }

// The pixel corners in the order the containment test takes them.
std::array<Point, 4> pixel_corners(const Rect& r, double W, double H) {
    return {{{W * r.x0, H * r.y0}, {W * r.x1, H * r.y0}, {W * r.x1, H * r.y1}, {W * r.x0, H * r.y1}}};
}

Point pixel_centre(const Rect& r, double W, double H) {
    return {(W * r.x0 + W * r.x1) / 2, (H * r.y0 + H * r.y1) / 2};
}

bool usable(double aspect) { return aspect > 0 && std::isfinite(aspect); }

bool all_finite(const Rect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// The pixel rectangle centred on c with half size (hx, hy), in 0..1 coordinates.
Rect centred(Point c, double hx, double hy, double W, double H) {
    return {(c.x - hx) / W, (c.y - hy) / H, (c.x + hx) / W, (c.y + hy) / H};
}

}  // namespace

bool CropGeometry::is_within_image(double W, double H) const {
    const Affine m = frame_map(angle, W, H);
    for (const Point& k : pixel_corners(rect, W, H)) {
        const Point p = m.apply(k.x, k.y);
        const bool inside = -1e-6 * W <= p.x && p.x <= 1.000001 * W && -1e-6 * H <= p.y && p.y <= 1.000001 * H;
        if (!inside) return false;
    }
    return true;
}

Affine CropGeometry::output_to_source(double W, double H, double ow, double oh) const {
    const double sx = (W * rect.x1 - W * rect.x0) / ow;
    const double sy = (H * rect.y1 - H * rect.y0) / oh;
    const double t = -radians(angle);
    const double sn = std::sin(t);
    const double cs = std::cos(t);
    const double cx = W / 2;
    const double cy = H / 2;
    return {sx * cs,
            sx * sn,
            -sy * sn,
            sy * cs,
            cx + (W * rect.x0 - cx) * cs - (H * rect.y0 - cy) * sn,
            cy + (W * rect.x0 - cx) * sn + (H * rect.y0 - cy) * cs};
}

CropGeometry crop_fit_angle(std::optional<double> aspect, double W, double H, double angle) {
    const double a = aspect && usable(*aspect) ? *aspect : W / H;
    double rw = W;
    double rh = H;
    if (W > 0 && H > 0 && usable(a)) {
        if (W / H > a) {
            rw = H * a;
            rh = H;
        } else {
            rw = W;
            rh = W / a;
        }
    }
    const double theta = radians(angle);
    const double sn = std::sin(std::abs(theta));
    const double cs = std::cos(theta);
    // The turned base rectangle's bounding box must fit; never enlarge.
    const double k =
        std::fmin(std::fmin((W / 2) / (cs * rw / 2 + sn * rh / 2), (H / 2) / (sn * rw / 2 + cs * rh / 2)), 1.0);
    return {{(W / 2 - k * rw / 2) / W, (H / 2 - k * rh / 2) / H, (W / 2 + k * rw / 2) / W, (H / 2 + k * rh / 2) / H},
            angle};
}

CropGeometry CropGeometry::constrained(double W, double H) const {
    if (is_within_image(W, H)) return *this;
    const Point c = pixel_centre(rect, W, H);
    const Point d{W / 2 - c.x, H / 2 - c.y};
    const double hx = (W * rect.x1 - W * rect.x0) / 2;
    const double hy = (H * rect.y1 - H * rect.y0) / 2;

    // Slide towards the centre, keeping the size; the 32nd step is centred.
    for (int i = 1; i <= 32; ++i) {
        const double t = i / 32.0;
        const CropGeometry moved{centred({c.x + d.x * t, c.y + d.y * t}, hx, hy, W, H), angle};
        if (moved.is_within_image(W, H)) return moved;
    }

    // Shrink about the picture centre until the turned box fits. The box is sized by the
    // magnitudes, so a rectangle given with reversed corners fits too.
    const double theta = radians(angle);
    const double sn = std::sin(std::abs(theta));
    const double cs = std::cos(theta);
    const double ax = std::abs(hx);
    const double ay = std::abs(hy);
    const double b = std::fmin((W / 2) / (cs * ax + sn * ay), (H / 2) / (cs * ay + sn * ax));
    const CropGeometry shrunk{centred({W / 2, H / 2}, b * hx, b * hy, W, H), angle};
    if (all_finite(shrunk.rect)) return shrunk;

    return crop_fit_angle((W / H) * ((rect.x1 - rect.x0) / (rect.y1 - rect.y0)), W, H, angle);
}

CropGeometry CropGeometry::with_angle(double n, double W, double H) const {
    const double pw = W * rect.x1 - W * rect.x0;
    const double ph = H * rect.y1 - H * rect.y0;
    const double aspect = pw / ph;

    // A fitted crop stays fitted: it shrinks as the angle grows and grows back.
    const Rect old_fit = crop_fit_angle(aspect, W, H, angle).rect;
    if (std::abs(rect.x0 - old_fit.x0) < 1e-9 && std::abs(rect.y0 - old_fit.y0) < 1e-9 &&
        std::abs(rect.x1 - old_fit.x1) < 1e-9 && std::abs(rect.y1 - old_fit.y1) < 1e-9)
        return crop_fit_angle(aspect, W, H, n);

    const CropGeometry same{rect, n};
    if (same.is_within_image(W, H)) return same;

    const CropGeometry fit = crop_fit_angle(aspect, W, H, n);
    if (!usable(aspect)) return fit;

    const Point p = pixel_centre(rect, W, H);
    const Affine m = frame_map(n, W, H);
    const Point mp = m.apply(p.x, p.y);
    if (mp.x >= 0 && mp.x <= W && mp.y >= 0 && mp.y <= H) {
        // Shrink about the crop's own centre until every corner is inside.
        double s = 1;
        for (const Point& k : pixel_corners(rect, W, H)) {
            const Point mk = m.apply(k.x, k.y);
            const double dx = mk.x - mp.x;
            const double dy = mk.y - mp.y;
            if (dx > 0) s = std::fmin(s, (W - mp.x) / dx);
            if (dx < 0) s = std::fmin(s, mp.x / (-dx));
            if (dy > 0) s = std::fmin(s, (H - mp.y) / dy);
            if (dy < 0) s = std::fmin(s, mp.y / (-dy));
        }
        // Below 2 % of the shorter side the crop would be useless; fall back instead.
        if (s > 0 && std::isfinite(s) && std::fmin(pw, ph) * s >= 0.02 * std::fmin(W, H))
            return {centred(p, pw * s / 2, ph * s / 2, W, H), n};
    }

    // The fitted crop, or one of the old size in the middle of the picture. A reversed
    // crop (r < 0) could be scaled past the picture: it gets the fitted crop.
    const double fw = W * fit.rect.x1 - W * fit.rect.x0;
    const double r = pw / fw;
    if (std::isfinite(r) && r > 0 && r < 1) {
        const Point fc = pixel_centre(fit.rect, W, H);
        const double fh = H * fit.rect.y1 - H * fit.rect.y0;
        return {centred(fc, fw * r / 2, fh * r / 2, W, H), n};
    }
    return fit;
}

}  // namespace zorva::geom::crop
