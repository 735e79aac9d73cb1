/*
 * Turns a pointer offset into a new crop by proposing a pixel rectangle and pulling it back until
 * it fits the picture. drag_crop turns away unusable input, constrains the start crop, converts it
 * and the offset to pixels, and takes one of three paths: a move, a free drag of edges or an
 * aspect-locked drag. Each path asks Frame whether a candidate is inside and bisects towards the
 * furthest one that is, so the start rectangle has to be brought inside before a path begins. The
 * result is divided back into 0..1 coordinates.
 */
#include "zorva/geom/crop_drag.h"

#include <array>
#include <cmath>

namespace zorva::geom::crop_drag {

using crop::CropGeometry;

namespace {

// Indexed by the value of CropHandle, in both directions, so the order here must follow the enum.
constexpr std::array<std::string_view, 9> NAMES{"topLeft", "topRight", "bottomRight", "bottomLeft", "top",
                                                "right",   "bottom",   "left",        "move"};

constexpr int BISECTIONS = 48;
constexpr int SLIDE_STEPS = 128;
constexpr int SLIDE_REFINES = 40;

// Which edges a free drag of a handle moves.
struct Edges {
    bool left, top, right, bottom;
};

Edges edges_of(CropHandle h) {
    switch (h) {
        case CropHandle::TopLeft: return {true, true, false, false};
        case CropHandle::TopRight: return {false, true, true, false};
        case CropHandle::BottomRight: return {false, false, true, true};
        case CropHandle::BottomLeft: return {true, false, false, true};
        case CropHandle::Top: return {false, true, false, false};
        case CropHandle::Right: return {false, false, true, false};
        case CropHandle::Bottom: return {false, false, false, true};
        case CropHandle::Left: return {true, false, false, false};
        case CropHandle::Move: break;
    }
    return {false, false, false, false};
}

bool is_corner(CropHandle h) { return static_cast<unsigned>(h) <= 3; }

Rect ordered(double xa, double ya, double xb, double yb) {
    return {std::fmin(xa, xb), std::fmin(ya, yb), std::fmax(xa, xb), std::fmax(ya, yb)};
}

Rect lerp(const Rect& q, const Rect& t, double s) {
    return {q.x0 + s * (t.x0 - q.x0), q.y0 + s * (t.y0 - q.y0), q.x1 + s * (t.x1 - q.x1), q.y1 + s * (t.y1 - q.y1)};
}

Rect shifted(const Rect& q, double ox, double oy) { return {q.x0 + ox, q.y0 + oy, q.x1 + ox, q.y1 + oy}; }

// Everything one drag needs to know about the picture.
struct Frame {
    double W, H, angle;

    // Pixel rectangle inside the picture: exact edges when straight, else the crop test.
    bool inside(const Rect& q) const {
        if (angle == 0) return 0 <= q.x0 && 0 <= q.y0 && q.x1 <= W && q.y1 <= H;
        return CropGeometry{{q.x0 / W, q.y0 / H, q.x1 / W, q.y1 / H}, angle}.is_within_image(W, H);
    }

    // How far along family(s), s in 0..1, stays inside; s = 0 itself is never tested.
    template <class Family>
    double bisect(Family&& family) const {
        // The full way is tried first, so an unhindered drag lands exactly on its target.
        // Otherwise lo only takes values that tested inside; if none does, the answer is 0, the
        // start of the path. Halving finds the limit because the picture is convex: a straight
        // path that starts inside leaves it only once.
        if (inside(family(1.0))) return 1.0;
        double lo = 0, hi = 1;
        for (int i = 0; i < BISECTIONS; ++i) {
            const double mid = (lo + hi) / 2;
            if (inside(family(mid))) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        return lo;
    }
};

// The vertical part starts from where the horizontal part stopped, so a box pressed against one
// side still slides along it. With W = 1000, a straight box from 100 to 300 and dx = 900, t1 is
// about 700/900 and the right edge stops at 1000.
Rect drag_move(const Frame& f, Rect p, double dx, double dy) {
    const double t1 = f.bisect([&](double s) { return shifted(p, dx * s, 0); });
    p = shifted(p, dx * t1, 0);
    const double t2 = f.bisect([&](double s) { return shifted(p, 0, dy * s); });
    return shifted(p, 0, dy * t2);
}

// Moves the handle's edges by (ex, ey), never closer than m to the opposite edge.
Rect free_step(const Frame& f, const Rect& q, Edges e, double ex, double ey, double m) {
    // The dragged edge is stopped m short of the opposite one instead of crossing it. With x0 =
    // 100, x1 = 300 and m = 20, dragging the left edge by 250 gives min(350, 280) = 280. A side
    // already shorter than m is widened to m, even for an offset of 0.
    const Rect target{e.left ? std::fmin(q.x0 + ex, q.x1 - m) : q.x0, e.top ? std::fmin(q.y0 + ey, q.y1 - m) : q.y0,
                      e.right ? std::fmax(q.x1 + ex, q.x0 + m) : q.x1,
                      e.bottom ? std::fmax(q.y1 + ey, q.y0 + m) : q.y1};
    const double s = f.bisect([&](double t) { return lerp(q, target, t); });
    return lerp(q, target, s);
}

// An aspect-locked handle: G(w, o) builds the rectangle of width w slid sideways by o,
// and `wanted` is the width the pointer asks for.
struct LockedHandle {
    CropHandle handle;
    Rect p;
    double R;
    double wanted = 0;
    // (ax, ay) is the anchor that stays put opposite the handle, (sx, sy) the direction in which
    // the box grows away from it, and (cx, cy) the old centre, about which an edge handle spreads
    // the other dimension.
    double ax = 0, ay = 0, sx = 1, sy = 1, cx = 0, cy = 0;

    LockedHandle(CropHandle h, const Rect& p_, double R_, double dx, double dy, double m, double u)
        : handle(h), p(p_), R(R_) {
        const bool on_left = h == CropHandle::TopLeft || h == CropHandle::BottomLeft || h == CropHandle::Left;
        const bool at_bottom = h == CropHandle::BottomRight || h == CropHandle::BottomLeft || h == CropHandle::Bottom;
        sx = on_left ? -1 : 1;
        sy = at_bottom ? 1 : -1;
        ax = on_left ? p.x1 : p.x0;
        ay = at_bottom ? p.y0 : p.y1;
        const double mx = on_left ? p.x0 : p.x1;
        const double my = at_bottom ? p.y1 : p.y0;
        cx = (p.x0 + p.x1) / 2;
        cy = (p.y0 + p.y1) / 2;
        if (is_corner(h)) {
            // The mean of the widths asked for by the two directions of movement.
            const double wx = sx * (dx + mx - ax);
            const double hy = sy * (dy + my - ay);
            // For R = 2 and a 200 x 100 box pulled by its bottom right corner with dx = 20 and dy
            // = 0, the two widths are 220 and 2 * 100, so 210 is wanted.
            wanted = std::fmax((wx + R * hy) / 2, u);
        } else if (h == CropHandle::Left || h == CropHandle::Right) {
            wanted = std::fmax(sx * (dx + mx - ax), u);
        } else {
            // The pointer asks for a height here. R times the floor max(m, m / R) is max(R * m,
            // m), the same minimum width u as for the other handles.
            wanted = R * std::fmax(sy * (dy + my - ay), std::fmax(m, m / R));
        }
    }

    // Corners ignore o, since their anchor fixes both directions.
    Rect generate(double w, double o) const {
        if (is_corner(handle)) return ordered(ax, ay, ax + sx * w, ay + sy * w / R);
        if (handle == CropHandle::Left || handle == CropHandle::Right)
            return ordered(ax, cy + o - w / (2 * R), ax + sx * w, cy + o + w / (2 * R));
        return ordered(cx + o - w / 2, ay, cx + o + w / 2, ay + sy * w / R);
    }

    // The rectangle of width w inside the picture: centred, or slid along the dragged
    // edge to the inside position nearest the centred one.
    std::optional<Rect> fit(const Frame& f, double w) const {
        const Rect centred = generate(w, 0);
        if (f.inside(centred)) return centred;
        if (is_corner(handle)) return std::nullopt;
        const bool vertical_edge = handle == CropHandle::Left || handle == CropHandle::Right;
        const double step = (vertical_edge ? f.H : f.W) / SLIDE_STEPS;
        for (int k = 1; k <= SLIDE_STEPS; ++k) {
            // Both sides are tried at each distance before going further out, so the first hit is
            // the nearest on this grid; at equal distance the positive side wins.
            for (const double sign : {1.0, -1.0}) {
                double good = sign * k * step;
                if (!f.inside(generate(w, good))) continue;
                // The previous step on this side has already tested outside (for k = 1 it is the
                // centred box), so the border lies between bad and good. good stays inside
                // throughout and is what gets returned.
                double bad = sign * (k - 1) * step;
                for (int i = 0; i < SLIDE_REFINES; ++i) {
                    const double mid = (bad + good) / 2;
                    if (f.inside(generate(w, mid))) {
                        good = mid;
                    } else {
                        bad = mid;
                    }
                }
                return generate(w, good);
            }
        }
        return std::nullopt;
    }
};

Rect drag_locked(const Frame& f, const Rect& p, CropHandle h, double dx, double dy, double m, double ratio) {
    const double R = std::fmin(std::fmax(ratio, 0.05), 20.0);
    // The smallest width that leaves both sides at least m long. For m = 20, R = 2 gives 40 x 20
    // and R = 0.5 gives 20 x 40.
    const double u = std::fmax(m, R * m);
    const LockedHandle g(h, p, R, dx, dy, m, u);
    // If not even the smallest box fits at this anchor, the drag has no effect. Passing this test
    // also makes u a valid lower end for the bisection below.
    if (!g.fit(f, u)) return p;
    double hi = std::fmax(std::fmin(g.wanted, 2 * std::fmax(f.W, R * f.H)), u);
    if (auto r = g.fit(f, hi)) return *r;
    double lo = u;
    for (int i = 0; i < BISECTIONS; ++i) {
        const double mid = (lo + hi) / 2;
        if (g.fit(f, mid)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    // lo is u or a width that fitted in the loop, and fit gives the same answer for the same
    // width, so there is a rectangle to dereference.
    return *g.fit(f, lo);
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

std::string_view name(CropHandle h) {
    // The unsigned cast sends a value outside the enum past the end of the table, which yields an
    // empty name.
    const auto i = static_cast<unsigned>(h);
    return i < NAMES.size() ? NAMES[i] : std::string_view{};
}

std::optional<CropHandle> from_name(std::string_view text) {
    for (unsigned i = 0; i < NAMES.size(); ++i)
        if (NAMES[i] == text) return static_cast<CropHandle>(i);
    return std::nullopt;
}

CropGeometry drag_crop(const CropGeometry& start, CropHandle handle, bool keep_ratio, Point from, Point to, double W,
                       double H, double ratio) {
    const Rect& s = start.rect;
    const bool usable = finite(from) && finite(to) && std::isfinite(W) && std::isfinite(H) && std::isfinite(s.x0) &&
                        std::isfinite(s.y0) && std::isfinite(s.x1) && std::isfinite(s.y1) &&
                        std::isfinite(start.angle) && W > 0 && H > 0 && s.x1 > s.x0 && s.y1 > s.y0 &&
                        (!keep_ratio || (ratio > 0 && std::isfinite(ratio)));
    if (!usable) return start;

    // Bisection never tests its starting point, so the start crop must be made to fit first.
    CropGeometry c = start.constrained(W, H);
    if (c.angle == 0) {
        // The containment test in constrained allows a millionth of the side as slack, while
        // Frame::inside is exact for a straight picture. Without this clamp an edge at 1.0000005
        // would make every candidate that keeps it fail.
        for (double* v : {&c.rect.x0, &c.rect.y0, &c.rect.x1, &c.rect.y1}) *v = std::fmin(std::fmax(*v, 0.0), 1.0);
    }
    const Frame f{W, H, c.angle};
    Rect p{W * c.rect.x0, H * c.rect.y0, W * c.rect.x1, H * c.rect.y1};
    // Two picture sizes reach past any limit inside the picture, and an offset that overflowed to
    // infinity is cut to the same bound.
    const double dx = std::fmin(std::fmax((to.x - from.x) * W, -2 * W), 2 * W);
    const double dy = std::fmin(std::fmax((to.y - from.y) * H, -2 * H), 2 * H);
    // A 4000 x 3000 picture gives a minimum side of 60 pixels.
    const double m = 0.02 * std::fmin(W, H);

    if (handle == CropHandle::Move) {
        p = drag_move(f, p, dx, dy);
    } else if (!keep_ratio) {
        const Edges e = edges_of(handle);
        // One axis at a time, so a corner blocked horizontally can still follow the pointer
        // vertically.
        p = free_step(f, p, e, dx, 0, m);
        p = free_step(f, p, e, 0, dy, m);
    } else {
        p = drag_locked(f, p, handle, dx, dy, m, ratio);
    }

    const Rect out{p.x0 / W, p.y0 / H, p.x1 / W, p.y1 / H};
    if (!std::isfinite(out.x0) || !std::isfinite(out.y0) || !std::isfinite(out.x1) || !std::isfinite(out.y1))
        return start;
    return {out, c.angle};
}

}  // namespace zorva::geom::crop_drag
