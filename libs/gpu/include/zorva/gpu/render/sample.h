#pragma once
// The sample stage on the device: the source through the photo's orientation, an optional
// Lanczos-3 pre-shrink and one bilinear resampling (an affine, or the lens and perspective
// warp) into the output window, with all its geometry from the pipeline's frame and sample
// plan, so that it reads the source pixels Frame::sample reads.

#include <array>
#include <cstdint>
#include <optional>

#include "zorva/base/orientation.h"
#include "zorva/gpu/ctx.h"

namespace zorva::pipeline::geometry {
struct Frame;
struct SamplePlan;
}  // namespace zorva::pipeline::geometry
namespace zorva::pipeline::optics {
struct Warp;
}
namespace zorva::gpu::passes {
class Cx;
}

namespace zorva::gpu::render {

inline constexpr std::size_t WARP_WORDS = 65;

// Output pixel (x, y) of the turned image reads source pixel (m0·x + m1·y + m2, m3·x + m4·y + m5)
// of the w × h source.
std::array<std::int32_t, 6> orientation_map(base::Orientation o, std::int32_t w, std::int32_t h);

// The parameter block of sample_warp for a base (the oriented, maybe pre-shrunk source) of
// bw × bh and an output of w × h.
std::array<std::uint32_t, WARP_WORDS> warp_block(const pipeline::optics::Warp& warp,
                                                  const pipeline::geometry::SamplePlan& plan, std::uint32_t bw,
                                                  std::uint32_t bh, std::uint32_t w, std::uint32_t h);

// The sw × sh RGB source on the device sampled into w × h RGB pixels. None when the frame's
// warp needs double precision or the source is empty: the caller samples on the CPU.
std::optional<ctx::Buf> sample(passes::Cx& cx, const ctx::Buf& src, std::uint32_t sw, std::uint32_t sh,
                               const pipeline::geometry::Frame& frame, std::uint32_t w, std::uint32_t h);

}  // namespace zorva::gpu::render
