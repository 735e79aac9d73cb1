#pragma once
// Brush strokes: each stroke becomes a list of round dabs in output pixels (shared with the
// GPU path, the spot retouching and the live brush preview), and the dabs of a brush
// component render into its alpha plane with pressure, flow, density, erase and auto-mask.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "zorva/develop/brush_stroke.h"
#include "zorva/develop/mask_shape.h"
#include "zorva/geom/point.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::masks {

using develop::settings::BrushShape;
using develop::settings::BrushStroke;
using geometry::Frame;
using raster::Plane;
using raster::RgbImage;

// At most this many dabs per stroke (later points are ignored), and this many steps per
// segment.
inline constexpr std::size_t MAX_STROKE_DABS = BrushStroke::MAX_STROKE_DABS;
inline constexpr std::size_t MAX_SEGMENT_DABS = BrushStroke::MAX_SEGMENT_DABS;

// Auto-mask: the units of log-luminance and chromaticity difference from a dab's reference
// pixel.
inline constexpr float AUTO_TOL_EV = static_cast<float>(BrushStroke::AUTO_MASK_LUMA_UNIT);
inline constexpr float AUTO_TOL_CHROMA = static_cast<float>(BrushStroke::AUTO_MASK_CHROMA_UNIT);

struct BrushDabs {
    std::vector<geom::Point> dabs;  // output pixels
    std::vector<float> pressures;   // empty, or one per dab
    double radius = 0.5;            // output pixels, at least 0.5
    double inner = 0;               // radius of the fully opaque core
    float flow = 1;
    float density = 1;
    bool erase = false;
    bool auto_mask = false;
};

// The dabs of one stroke for a render of out_w × out_h through the frame.
BrushDabs brush_dabs(const BrushStroke& stroke, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h);

// Appends the dabs from the previous dab (none: q alone) to q, a quarter radius apart and
// never closer than half a pixel, q itself last. False, with nothing appended, for a
// non-finite q or a move of at most 1e-6 px.
bool push_dabs(std::vector<geom::Point>& dabs, const std::optional<geom::Point>& previous, double x, double y,
               double radius);

// Appends a + (b − a)·k/n for k = 1 … n.
void push_pressures(std::vector<float>& pressures, std::size_t n, float a, float b);

// The auto-mask's similarity (0..1) of a pixel to a dab's reference pixel.
float auto_similarity(float log_l, const raster::Rgb& chroma, float ref_log_l, const raster::Rgb& ref_chroma);

// What one render may spend on brush strokes: DAB_VISITS_PER_PIXEL × W × H pixel visits over
// all its brush components. A crafted document can otherwise ask one render for about 10^13
// visits. Each dab costs the pixels of its square within the picture (at least 1), each
// stroke the points it walks, and each auto-mask edge pass AUTO_MASK_PASS_VISITS × W × H.
// Once a cost does not fit, it and everything after it are left out, and the render logs
// one warning.
class BrushBudget {
public:
    static constexpr std::uint64_t DAB_VISITS_PER_PIXEL = 1024;
    static constexpr std::uint64_t AUTO_MASK_PASS_VISITS = 1;

    BrushBudget(std::uint32_t out_w, std::uint32_t out_h);
    // No limit at all (for comparing a render with the limit against one without).
    static BrushBudget unlimited();

    // Takes `cost` when it fits; otherwise the budget is spent for good.
    bool take(std::uint64_t cost);
    // How many of the leading costs fit, taking them.
    std::size_t take_prefix(const std::vector<std::uint64_t>& costs);
    bool exhausted() const { return exhausted_; }
    std::uint64_t left() const { return exhausted_ ? 0 : left_; }

private:
    void exhaust();

    std::uint64_t left_;
    bool exhausted_ = false;
};

// The brush component's plane: strokes in order, erase strokes removing what is under them.
// The working image and log-luminance plane (W × H) feed the auto-mask. Without a budget the
// call has one of its own.
Plane brush_alpha(const BrushShape& shape, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h,
                  const RgbImage& image, const Plane& log_l, BrushBudget* budget = nullptr);

}  // namespace zorva::pipeline::masks
