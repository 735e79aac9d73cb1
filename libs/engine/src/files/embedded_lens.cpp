/*
 * Gathers the lens corrections among a raw file's opcodes into one EmbeddedLens, with centres and
 * radii expressed relative to the default crop. embedded_lens() settles the active area and crop,
 * then walks the applied opcodes in their order and converts each through Geometry::place() and
 * stage_of(). If a WarpRectilinear2 is present, the warps of both kinds become stages; otherwise
 * the first usable WarpRectilinear fills lens.warp. The result is turned to the picture's
 * orientation at the end.
 */
#include "zorva/engine/files/embedded_lens.h"

#include <algorithm>
#include <cmath>

#include "zorva/pipeline/optics/lens.h"
#include "zorva/raw/raw_image.h"

namespace zorva::engine::files {
namespace {

namespace op = raw::opcodes;
using develop::settings::EmbeddedLens;
using develop::settings::EmbeddedVignette;
using develop::settings::EmbeddedWarp;
using develop::settings::EmbeddedWarpStage;

// An opcode's optical centre and radius on the active area, relative to the crop.
struct Place {
    geom::Point center;
    double radius;
};

struct Geometry {
    double W, H;
    double x0, y0, w, h;

    // cx and cy are fractions of the last pixel index, and the added 0.5 moves from that index to
    // the pixel's middle. With W = 101, x0 = 10, w = 80 and cx = 0.5, X is 50 and the centre is
    // (50.5 - 10) / 80 = 0.50625.
    Place place(double cx, double cy) const {
        const double X = cx * (W - 1.0);
        const double Y = cy * (H - 1.0);
        const double d = op::max_radius(X, Y, W - 1.0, H - 1.0);
        // The radius is in units of the crop's longer side; the tiny floor keeps it above zero for
        // whoever divides by it.
        return {geom::Point{(X + 0.5 - x0) / w, (Y + 0.5 - y0) / h}, std::max(d, 1e-9) / std::max(w, h)};
    }
};

// Plane i of a correction: the opcode's plane i, or its last one when it has fewer.
template <class Sets>
const auto& plane(const Sets& sets, std::size_t i) {
    // sets must not be empty, or size() - 1 wraps round; embedded_lens() skips such opcodes first.
    // With a single set, planes 0, 1 and 2 all get set 0.
    return sets[std::min(i, sets.size() - 1)];
}

EmbeddedWarpStage stage_of(const op::WarpRectilinear& warp, const Place& at) {
    EmbeddedWarpStage s;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& k = plane(warp.sets, i);
        auto& p = s.planes[i];
        p.fill(0.0);
        // The four radial terms go to the even slots 0, 2, 4 and 6; the odd ones keep the zero
        // from fill().
        p[0] = k[0];
        p[2] = k[1];
        p[4] = k[2];
        p[6] = k[3];
        p[EmbeddedWarpStage::KT0] = k[4];
        p[EmbeddedWarpStage::KT1] = k[5];
        p[EmbeddedWarpStage::R_MIN] = 0.0;
        p[EmbeddedWarpStage::R_MAX] = 1'000'000.0;
    }
    s.center = at.center;
    s.radius = at.radius;
    s.reciprocal = false;
    return s;
}

EmbeddedWarpStage stage_of(const op::WarpRectilinear2& warp, const Place& at) {
    EmbeddedWarpStage s;
    for (std::size_t i = 0; i < 3; ++i) s.planes[i] = plane(warp.sets, i);
    s.center = at.center;
    s.radius = at.radius;
    s.reciprocal = warp.reciprocal;
    return s;
}

}  // namespace

std::optional<EmbeddedLens> embedded_lens(const raw::RawInfo& info) {
    const std::size_t W = info.active_area.width;
    const std::size_t H = info.active_area.height;
    // place() measures across W - 1 and H - 1, which would be zero for a single row or column.
    if (W < 2 || H < 2) return std::nullopt;
    raw::Rect crop = info.default_crop.clipped(W, H);
    // An empty crop falls back to the whole active area, so w and h are never zero as divisors.
    if (crop.width == 0 || crop.height == 0) crop = raw::Rect{0, 0, W, H};
    const Geometry g{static_cast<double>(W),          static_cast<double>(H),
                     static_cast<double>(crop.x),     static_cast<double>(crop.y),
                     static_cast<double>(crop.width), static_cast<double>(crop.height)};

    const auto ops = op::applied_ops(info.opcodes3);
    const bool has_warp2 =
        std::any_of(ops.begin(), ops.end(), [](const op::Opcode& o) { return o.is<op::WarpRectilinear2>(); });

    EmbeddedLens lens;
    std::size_t stages = 0;
    const auto add_stage = [&](EmbeddedWarpStage s) {
        // Stages beyond the array's size are dropped, while those before them keep their order.
        if (stages < lens.stages.size()) lens.stages[stages] = std::move(s);
        ++stages;
    };
    for (const op::Opcode& o : ops) {
        if (const auto* v = o.get_if<op::FixVignetteRadial>()) {
            // The first vignette wins; later ones are ignored.
            if (lens.vignette) continue;
            const Place at = g.place(v->cx, v->cy);
            lens.vignette = EmbeddedVignette{v->k, at.center, at.radius};
        } else if (const auto* w = o.get_if<op::WarpRectilinear>()) {
            if (w->sets.empty()) continue;
            const Place at = g.place(w->cx, w->cy);
            if (has_warp2) {
                add_stage(stage_of(*w, at));
            } else if (!lens.warp) {
                EmbeddedWarp warp;
                for (std::size_t i = 0; i < 3; ++i) warp.planes[i] = plane(w->sets, i);
                warp.center = at.center;
                warp.radius = at.radius;
                lens.warp = warp;
            }
        } else if (const auto* w2 = o.get_if<op::WarpRectilinear2>()) {
            if (w2->sets.empty()) continue;
            add_stage(stage_of(*w2, g.place(w2->cx, w2->cy)));
        }
    }
    if (!lens.warp && !lens.vignette && !lens.has_stages()) return std::nullopt;
    // Comes last because centres and radii were worked out on the unturned crop, whose sides are
    // passed along.
    return pipeline::optics::reorient_lens(lens, info.orientation, g.w, g.h);
}

}  // namespace zorva::engine::files
