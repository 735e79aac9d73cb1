// The normalising radius of the radial opcodes, and re-mapping the lens opcodes onto a crop.
#include <algorithm>
#include <cmath>
#include <utility>

#include "zorva/raw/opcode.h"

namespace zorva::raw::opcodes {

namespace {

// Re-expresses a radial lens opcode in the coordinates of a crop window. Opcode::cropped turns the
// opcode's centre into pixels, shifts it by the window origin, takes the ratio of the two
// normalising radii from max_radius and hands the result to Recrop as a CropMap. Recrop then
// rescales each coefficient by a power of that ratio. Opcodes without a centre and windows that do
// not fit give nullopt.
struct CropMap {
    double cx = 0;
    double cy = 0;
    double s = 1;  // crop radius over full radius

    // A radius r in crop units is s * r in full units, so a term k * r^i keeps its value when k is
    // multiplied by s^i. With s = 0.5 an r^2 coefficient shrinks to a quarter.
    double pow(int i) const { return std::pow(s, static_cast<double>(i)); }
};

struct Recrop {
    const CropMap& m;

    std::optional<Opcode> operator()(const WarpRectilinear& w) const {
        WarpRectilinear out = w;
        out.cx = m.cx;
        out.cy = m.cy;
        for (auto& set : out.sets) {
            set[1] *= m.pow(2);
            set[2] *= m.pow(4);
            set[3] *= m.pow(6);
            // Tangential terms are quadratic in the offset, and the displacement is itself
            // measured in radii, so one power of s cancels and one remains.
            set[4] *= m.s;
            set[5] *= m.s;
        }
        return Opcode{std::move(out)};
    }
    std::optional<Opcode> operator()(const WarpRectilinear2& w) const {
        WarpRectilinear2 out = w;
        out.cx = m.cx;
        out.cy = m.cy;
        for (auto& set : out.sets) {
            for (int i = 1; i <= 14; ++i) set[static_cast<std::size_t>(i)] *= m.pow(i);
            set[15] *= m.s;
            set[16] *= m.s;
            // These are radii, not coefficients, so they divide: 0.4 of the full radius is 0.8 of
            // a crop radius half as long.
            set[WarpRectilinear2::MIN_RADIUS] /= m.s;
            set[WarpRectilinear2::MAX_RADIUS] /= m.s;
        }
        return Opcode{std::move(out)};
    }
    std::optional<Opcode> operator()(const FixVignetteRadial& v) const {
        FixVignetteRadial out = v;
        out.cx = m.cx;
        out.cy = m.cy;
        // k[i] belongs to r^(2i + 2), so k[0] scales by s^2 and k[1] by s^4.
        for (std::size_t i = 0; i < out.k.size(); ++i) out.k[i] *= m.pow(2 * static_cast<int>(i) + 2);
        return Opcode{out};
    }
    template <class T>
    std::optional<Opcode> operator()(const T&) const {
        return std::nullopt;
    }
};

std::optional<std::pair<double, double>> centre(const Opcode& op) {
    if (const auto* w = op.get_if<WarpRectilinear>()) return std::pair{w->cx, w->cy};
    if (const auto* w = op.get_if<WarpRectilinear2>()) return std::pair{w->cx, w->cy};
    if (const auto* v = op.get_if<FixVignetteRadial>()) return std::pair{v->cx, v->cy};
    return std::nullopt;
}

}  // namespace

double max_radius(double cx, double cy, double right, double bottom) noexcept {
    double best = 0.0;
    // The point of a rectangle farthest from any centre, inside or outside it, is a corner, so
    // four distances are enough.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{right, 0.0}, std::pair{0.0, bottom}, std::pair{right, bottom}}) {
        const double d = std::hypot(x - cx, y - cy);
        if (d > best) best = d;  // false for NaN: ignored
    }
    // The floor keeps callers that divide by the radius away from zero.
    return std::max(best, 1e-9);
}

std::optional<Opcode> Opcode::cropped(std::uint32_t full_width, std::uint32_t full_height, CropWindow window) const {
    const std::uint64_t W = full_width, H = full_height;
    if (std::uint64_t{window.left} + window.width > W || std::uint64_t{window.top} + window.height > H) return std::nullopt;
    // Both axes need two pixels, because w1 and h1 become divisors below.
    if (W <= 1 || H <= 1 || window.width <= 1 || window.height <= 1) return std::nullopt;
    const auto c = centre(*this);
    if (!c) return std::nullopt;

    // Example on one axis: centre 0.5 of width 101 is pixel 50; a window from 20 of width 41 gives
    // dx = 30 and a new centre of 30 / 40 = 0.75.
    const double px = c->first * static_cast<double>(W - 1);
    const double py = c->second * static_cast<double>(H - 1);
    const double dx = px - static_cast<double>(window.left);
    const double dy = py - static_cast<double>(window.top);
    const double w1 = static_cast<double>(window.width - 1);
    const double h1 = static_cast<double>(window.height - 1);
    const double crop_r = max_radius(dx, dy, w1, h1);
    const double full_r = max_radius(px, py, static_cast<double>(W - 1), static_cast<double>(H - 1));
    const double s = crop_r / full_r;
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(s) || !(s > 0.0)) return std::nullopt;

    const CropMap m{dx / w1, dy / h1, s};
    return std::visit(Recrop{m}, op);
}

}  // namespace zorva::raw::opcodes
