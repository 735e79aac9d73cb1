/*
 * Resamples the source image into a w by h output, as the frame's geometry asks. The pixels go
 * through up to three stages: turning to the right orientation, shrinking, and then an affine or a
 * warped lookup; a stage that is not needed is skipped and the next reads the earlier buffer. The
 * sample plan decides which stages run. An empty result means that the device cannot do the job
 * and the caller has to handle it.
 */
#include "zorva/gpu/render/sample.h"

#include <algorithm>

#include "zorva/gpu/passes.h"
#include "zorva/gpu/render/coverage.h"
#include "zorva/pipeline/geometry/frame.h"

namespace zorva::gpu::render {

namespace {

using pipeline::geometry::SampleMode;
using pipeline::geometry::SamplePlan;

std::uint32_t f32_word(double v) { return passes::word(static_cast<float>(v)); }
// Negative values keep their two's complement bits: -1 is sent as 0xFFFFFFFF.
std::uint32_t i32_word(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// Rounds up to whole groups of 16 by 16 pixels, at least one each way: 1920 by 1080 takes 120 by
// 68.
std::array<std::uint32_t, 3> groups16(std::uint32_t w, std::uint32_t h) {
    return {std::max<std::uint32_t>(1, (w + 15) / 16), std::max<std::uint32_t>(1, (h + 15) / 16), 1};
}

}  // namespace

// Maps an output pixel back to its source: sx = m0*x + m1*y + m2 and sy = m3*x + m4*y + m5, where
// w and h are the source's size. With Rotate90 and a height of 3, output (0, 0) reads source (0,
// 2), the bottom left corner.
std::array<std::int32_t, 6> orientation_map(base::Orientation o, std::int32_t w, std::int32_t h) {
    using base::Orientation;
    switch (o) {
        case Orientation::Normal: return {1, 0, 0, 0, 1, 0};
        case Orientation::FlipH: return {-1, 0, w - 1, 0, 1, 0};
        case Orientation::Rotate180: return {-1, 0, w - 1, 0, -1, h - 1};
        case Orientation::FlipV: return {1, 0, 0, 0, -1, h - 1};
        case Orientation::Transpose: return {0, 1, 0, 1, 0, 0};
        case Orientation::Rotate90: return {0, 1, 0, -1, 0, h - 1};
        case Orientation::Transverse: return {0, -1, w - 1, -1, 0, h - 1};
        case Orientation::Rotate270: return {0, -1, w - 1, 1, 0, 0};
    }
    return {1, 0, 0, 0, 1, 0};
}

// Positions are fixed and the array starts zeroed, so a missing lens part leaves zeros and its
// flag, word 29 or 54, at 0. Moving a value here means moving it in the kernel too.
std::array<std::uint32_t, WARP_WORDS> warp_block(const pipeline::optics::Warp& warp, const SamplePlan& plan,
                                                  std::uint32_t bw, std::uint32_t bh, std::uint32_t w,
                                                  std::uint32_t h) {
    std::array<std::uint32_t, WARP_WORDS> p{};
    const auto& m = plan.out_to_src;
    p[0] = bw;
    p[1] = bh;
    p[2] = w;
    p[3] = h;
    const double affine[] = {m.a, m.b, m.c, m.d, m.e, m.f};
    for (int i = 0; i < 6; ++i) p[4 + i] = f32_word(affine[i]);
    p[10] = f32_word(plan.scale.first);
    p[11] = f32_word(plan.scale.second);
    p[12] = f32_word(warp.w);
    p[13] = f32_word(warp.h);
    // Written even when the flag before it says there is no perspective, which keeps the later
    // positions unchanged.
    p[14] = warp.persp == geom::homography::Homography{} ? 0u : 1u;
    for (int i = 0; i < 9; ++i) p[15 + i] = f32_word(warp.persp_inv.m[i]);
    p[24] = f32_word(warp.k1);
    for (int c = 0; c < 3; ++c) p[25 + c] = f32_word(warp.ca[c]);
    p[28] = f32_word(warp.lens_dist);
    if (warp.lens && warp.lens->warp) {
        const auto& e = *warp.lens->warp;
        p[29] = 1;
        // Three channels of six values fill words 30 to 47, right up to the centre at 48.
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 6; ++k) p[30 + 6 * c + k] = f32_word(e.planes[c][k]);
        p[48] = f32_word(e.center.x);
        p[49] = f32_word(e.center.y);
        p[50] = f32_word(e.radius);
    }
    p[51] = f32_word(warp.vig_stops);
    p[52] = f32_word(warp.vig_power);
    p[53] = f32_word(warp.lens_vig);
    if (warp.lens && warp.lens->vignette) {
        const auto& v = *warp.lens->vignette;
        p[54] = 1;
        for (int k = 0; k < 5; ++k) p[55 + k] = f32_word(v.k[k]);
        p[60] = f32_word(v.center.x);
        p[61] = f32_word(v.center.y);
        p[62] = f32_word(v.radius);
    }
    p[63] = warp.per_channel() ? 1u : 0u;
    p[64] = warp.shades() ? 1u : 0u;
    return p;
}

std::optional<ctx::Buf> sample(passes::Cx& cx, const ctx::Buf& src, std::uint32_t sw, std::uint32_t sh,
                               const pipeline::geometry::Frame& frame, std::uint32_t w, std::uint32_t h) {
    // Multiplied in 64 bits, since 65536 by 65536 would wrap to 0 in 32 bits and pass for an empty
    // image.
    if (std::uint64_t{sw} * sh == 0) return std::nullopt;
    // The kernels get their parameters as f32, so a warp that needs double precision is declined
    // before any work is done.
    if (frame.warp && frame.warp->needs_f64()) return std::nullopt;
    const SamplePlan plan = frame.sample_plan(sw, sh, w, h);
    const auto& gpu = cx.gpu();

    // `turned` and `shrunk` own the intermediate buffers; `oriented` and `base` merely refer to
    // them, so they must last until the final run.
    std::optional<ctx::Buf> turned;
    if (frame.orient != base::Orientation::Normal) {
        const std::uint32_t ow = plan.oriented_w, oh = plan.oriented_h;
        const auto m = orientation_map(frame.orient, static_cast<std::int32_t>(sw), static_cast<std::int32_t>(sh));
        const std::uint32_t params[] = {sw, sh, ow, oh, i32_word(m[0]), i32_word(m[1]), i32_word(m[2]),
                                        i32_word(m[3]), i32_word(m[4]), i32_word(m[5])};
        turned = gpu.buffer(3 * std::size_t{ow} * oh);
        cx.run("orient", params, {&src, &*turned, nullptr}, groups16(ow, oh));
    }
    const ctx::Buf& oriented = turned ? *turned : src;
    std::uint32_t bw = plan.oriented_w, bh = plan.oriented_h;
    std::optional<ctx::Buf> shrunk;
    if (plan.resize) {
        // From here bw and bh are the size of `base`, which the sampling kernels get as their
        // input size.
        std::tie(bw, bh) = *plan.resize;
        shrunk = passes::resize(cx, oriented, plan.oriented_w, plan.oriented_h, bw, bh, 3, 3);
    }
    const ctx::Buf& base = shrunk ? *shrunk : oriented;

    switch (plan.mode) {
        case SampleMode::Identity:
            // The shrunken buffer is tested first because it was made from the turned one. If
            // neither exists, the source is copied, as the result must be a buffer of its own.
            if (shrunk) return std::move(*shrunk);
            if (turned) return std::move(*turned);
            return cx.copy(src);
        case SampleMode::Affine: {
            const auto& m = plan.out_to_src;
            const std::uint32_t params[] = {bw,         bh,         w,          h,          f32_word(m.a),
                                            f32_word(m.b), f32_word(m.c), f32_word(m.d), f32_word(m.e), f32_word(m.f)};
            ctx::Buf out = gpu.buffer(3 * std::size_t{w} * h);
            cx.run("sample_affine", params, {&base, &out, nullptr}, groups16(w, h));
            return out;
        }
        case SampleMode::Warped: break;
    }
    // Relies on the plan choosing Warped just for frames that have a warp, as the pointer is not
    // tested here.
    const auto& warp = *frame.warp;
    // Worked out on the CPU from the same map and output size as the kernel's block, so that the
    // mask and the sampled pixels line up.
    const auto mask = coverage_mask(warp, plan.out_to_src, w, h);
    const ctx::Buf coverage = gpu.upload(std::span<const std::uint32_t>(mask));
    const auto params = warp_block(warp, plan, bw, bh, w, h);
    ctx::Buf out = gpu.buffer(3 * std::size_t{w} * h);
    cx.run("sample_warp", params, {&base, &out, &coverage}, groups16(w, h));
    return out;
}

}  // namespace zorva::gpu::render
