// Geometry frames over a W × H oriented source for the sampling and coverage tests: crops,
// straighten, flips, and warps with perspective, distortion, embedded lens models, chromatic
// aberration and vignetting.
#pragma once

#include <string>
#include <vector>

#include "zorva/pipeline/geometry/frame.h"

namespace zorva::gpu::test {

using pipeline::geometry::Frame;
using pipeline::optics::Warp;

// Sets only sizes and orientation; the rest of the frame keeps its defaults. `src_w` and `src_h`
// are the size as stored, `ow` and `oh` the size once oriented, so a quarter turn exchanges them:
// 640×427 under Rotate90 gives `ow` 427 and `oh` 640.
inline Frame plain_frame(std::uint32_t sw, std::uint32_t sh, base::Orientation o = base::Orientation::Normal) {
    Frame f;
    f.src_w = sw;
    f.src_h = sh;
    f.orient = o;
    const bool swap = base::exchanges_width_height(o);
    f.ow = swap ? sh : sw;
    f.oh = swap ? sw : sh;
    return f;
}

inline develop::settings::EmbeddedWarp embedded_warp(bool per_channel) {
    develop::settings::EmbeddedWarp e;
    e.planes = {{{1.0, -0.08, 0.03, -0.01, 0.002, -0.001}, {1.0, -0.08, 0.03, -0.01, 0.002, -0.001},
                 {1.0, -0.08, 0.03, -0.01, 0.002, -0.001}}};
    // The planes start out equal. Moving the leading coefficient of the first and third, and
    // leaving the middle one at 1.0, sets those two 0.005 apart, so code that reads one plane for
    // all channels gives a different result.
    if (per_channel) {
        e.planes[0][0] = 1.002;
        e.planes[2][0] = 0.997;
    }
    e.center = {0.52, 0.47};
    e.radius = 0.6;
    return e;
}

inline develop::settings::EmbeddedVignette embedded_vignette() {
    develop::settings::EmbeddedVignette v;
    v.k = {0.4, -0.1, 0.05, 0.0, 0.01};
    v.center = {0.5, 0.5};
    v.radius = 0.7;
    return v;
}

// All planes get the same coefficients; entries not assigned here keep the type's defaults.
inline develop::settings::EmbeddedWarpStage warp_stage(double k1) {
    develop::settings::EmbeddedWarpStage s;
    for (auto& p : s.planes) {
        p[0] = 1.0;
        p[2] = k1;
        p[develop::settings::EmbeddedWarpStage::R_MIN] = 0.0;
        p[develop::settings::EmbeddedWarpStage::R_MAX] = 2.0;
    }
    s.center = {0.5, 0.5};
    s.radius = 0.7;
    return s;
}

struct WarpCase {
    std::string name;
    Frame frame;
};

// Each over a W × H picture: every kind of warp the device evaluates, and a lens with
// embedded stages, which it leaves to the CPU.
inline std::vector<WarpCase> warp_cases(std::uint32_t W, std::uint32_t H) {
    std::vector<WarpCase> out;
    // Every case starts from a fresh frame and a neutral warp, so nothing carries over from the
    // case before.
    const auto with = [&](std::string name, auto&& change) {
        Frame f = plain_frame(W, H);
        Warp w = Warp::neutral(W, H);
        change(f, w);
        // Copied in after `change` has run, so a case must edit `w`; anything it wrote to `f.warp`
        // would be overwritten here.
        f.warp = w;
        out.push_back({std::move(name), std::move(f)});
    };
    with("perspective", [](Frame& f, Warp& w) {
        w.persp.m = {1.0, 0.06, 0.0, 0.03, 1.0, 0.0, 0.12, -0.07, 1.0};
        // The inverse is stored separately and has to follow any edit of `m`. It is dereferenced
        // unchecked, so `m` must stay invertible; its determinant here is 1 - 0.06 × 0.03 =
        // 0.9982.
        w.persp_inv = *w.persp.inverse();
        f.crop.angle = 3.0;
    });
    with("barrel k1", [](Frame&, Warp& w) { w.k1 = -0.12; });
    with("pincushion k1 with a 7 degree straighten", [](Frame& f, Warp& w) {
        w.k1 = 0.09;
        f.crop.angle = 7.0;
        f.flip_h = true;
    });
    with("chromatic aberration", [](Frame&, Warp& w) { w.ca = {0.003, 0.0, -0.002}; });
    with("vignette gain", [](Frame&, Warp& w) {
        w.vig_stops = 0.8;
        w.vig_power = 3.0;
    });
    with("embedded lens and vignette", [](Frame& f, Warp& w) {
        // The lens has to be filled in before `w.lens->` may be used.
        w.lens = develop::settings::EmbeddedLens{};
        w.lens->warp = embedded_warp(true);
        w.lens->vignette = embedded_vignette();
        w.lens_dist = 0.8;
        w.lens_vig = 1.0;
        w.ca = {0.001, 0.0, 0.001};
        f.crop.rect = {0.05, 0.1, 0.9, 0.85};
    });
    with("three embedded stages", [](Frame&, Warp& w) {
        w.lens = develop::settings::EmbeddedLens{};
        w.lens->stages = {warp_stage(-0.05), warp_stage(0.02), warp_stage(-0.01)};
        w.lens_dist = 1.0;
    });
    return out;
}

}  // namespace zorva::gpu::test
