/*
 * Turns masks into alpha planes of the output size. Each component's shape is evaluated on its own
 * and combined with the running plane in list order, and the finished plane is then refined along
 * image edges, inverted and scaled by its amount, in that order. One brush budget runs through all
 * the masks given to a single evaluate call, so their order decides which strokes are left out
 * when it runs short.
 */
#include "zorva/pipeline/masks/evaluate.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "zorva/pipeline/local/filters.h"
#include "zorva/pipeline/masks/shapes.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::masks {

using namespace develop::settings;

// Picks the evaluator by the shape's type, with the budget passed to brushes alone. Depth range
// and landscape shapes give an all-zero plane, which an inverted component turns into full
// coverage. Types not named here go to learned_alpha, which takes the whole shape because it
// visits the value again.
Plane shape_alpha(const MaskShape& shape, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h,
                  const RgbImage& image, const Plane& log_l, const Mattes* mattes, float exposure,
                  BrushBudget* budget) {
    return std::visit(
        [&]<class S>(const S& s) -> Plane {
            if constexpr (std::is_same_v<S, BrushShape>) {
                return brush_alpha(s, frame, out_w, out_h, image, log_l, budget);
            } else if constexpr (std::is_same_v<S, LinearShape>) {
                return linear_alpha(s, frame, out_w, out_h);
            } else if constexpr (std::is_same_v<S, RadialShape>) {
                return radial_alpha(s, frame, out_w, out_h);
            } else if constexpr (std::is_same_v<S, ColorRangeShape>) {
                return color_range_alpha(s, out_w, out_h, image, exposure);
            } else if constexpr (std::is_same_v<S, LuminanceRangeShape>) {
                return luminance_range_alpha(s, out_w, out_h, log_l, exposure);
            } else if constexpr (std::is_same_v<S, DepthRangeShape> || std::is_same_v<S, LandscapeShape>) {
                return Plane::zeroed(out_w, out_h);
            } else {
                return learned_alpha(shape, frame, out_w, out_h, image, log_l, mattes, exposure);
            }
        },
        shape.value);
}

Plane evaluate_one(const Mask& mask, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h,
                   const RgbImage& image, const Plane& log_l, const Mattes* mattes, float exposure,
                   BrushBudget* budget) {
    BrushBudget own(out_w, out_h);
    if (!budget) budget = &own;
    Plane a = Plane::zeroed(out_w, out_h);
    bool first = true;
    for (const MaskComponent& component : mask.components) {
        const Plane c = shape_alpha(component.shape, frame, out_w, out_h, image, log_l, mattes, exposure, budget);
        std::span<float> av = a.pixels();
        const std::span<const float> cv = c.pixels();
        const bool inv = component.invert;
        const auto value = [&](std::size_t i) { return inv ? 1.0f - cv[i] : cv[i]; };
        // The first component replaces the empty plane whether it adds or subtracts. A first
        // Intersect goes to the multiply below and leaves the plane at zero.
        if (first && component.op != MaskOp::Intersect) {
            for (std::size_t i = 0; i < av.size(); ++i) av[i] = value(i);
        } else if (component.op == MaskOp::Add) {
            for (std::size_t i = 0; i < av.size(); ++i) av[i] = raster::max_ignore_nan(av[i], value(i));
        } else if (component.op == MaskOp::Subtract) {
            for (std::size_t i = 0; i < av.size(); ++i) av[i] = av[i] * (1.0f - value(i));
        } else {
            for (std::size_t i = 0; i < av.size(); ++i) av[i] = av[i] * value(i);
        }
        first = false;
    }
    // Refinement is skipped when log_l has another size than the mask.
    if (mask.refine > 0 && !a.empty() && log_l.width() == a.width() && log_l.height() == a.height()) {
        const float s = std::min(static_cast<float>(mask.refine / 100.0), 1.0f);
        double side = std::max(out_w, out_h);
        // A window of a larger render refines with the whole picture's radius.
        if (frame.view) side = std::trunc(std::max(frame.view->full_w, frame.view->full_h));
        const float radius = std::fmax(static_cast<float>(side) * static_cast<float>(Mask::REFINE_WINDOW) * s,
                                       static_cast<float>(Mask::REFINE_MIN_SIGMA));
        const Plane r = local::guided_cross(log_l, a, radius, static_cast<float>(Mask::REFINE_REGULARISATION));
        // The radius grows with s but the blend with its square root: a refine of 25 asks for a
        // quarter of the full radius, subject to the minimum, and mixes in half of the filtered
        // plane.
        const float k = std::sqrt(s);
        std::span<float> av = a.pixels();
        for (std::size_t i = 0; i < av.size(); ++i) av[i] = av[i] + k * (r.pixels()[i] - av[i]);
    }
    if (mask.invert)
        for (float& v : a.pixels()) v = 1.0f - v;
    // Applied after inversion and not clamped: 0.2 inverted is 0.8, and an amount of 50 makes it
    // 0.4.
    const float k = static_cast<float>(mask.adjust.amount / 100.0);
    if (std::fabs(k - 1.0f) > static_cast<float>(Mask::AMOUNT_EPSILON))
        for (float& v : a.pixels()) v = v * k;
    return a;
}

std::vector<Evaluated> evaluate(std::span<const Mask> masks, const Frame& frame, std::uint32_t out_w,
                                std::uint32_t out_h, const RgbImage& image, const Plane& log_l,
                                const Mattes* mattes, float exposure) {
    BrushBudget budget(out_w, out_h);
    std::vector<Evaluated> out;
    for (const Mask& mask : masks) {
        // Hidden and empty masks leave no entry, so results do not line up with masks by index;
        // the id tells which is which.
        if (!mask.visible || mask.components.empty()) continue;
        out.push_back({evaluate_one(mask, frame, out_w, out_h, image, log_l, mattes, exposure, &budget), mask.adjust,
                       mask.id});
    }
    return out;
}

}  // namespace zorva::pipeline::masks
