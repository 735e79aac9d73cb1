#pragma once
// Which output pixels of a warped sample map inside the source, decided on the CPU in double
// precision with the pipeline's own warp, so that the device's edge falls where the CPU puts
// it. One bit per pixel, row by row, ceil(w/32) words a row: pixel (x, y) is bit x mod 32 of
// word y·ceil(w/32) + x/32; the bits past w are 0.

#include <cstdint>
#include <vector>

namespace zorva::geom {
struct Affine;
}
namespace zorva::pipeline::optics {
struct Warp;
}

namespace zorva::gpu::render {

// `out_to_transformed` is the sample plan's affine (output pixel centres to the warp's input).
// Bands of 16 rows run in parallel; whole 32 × 16 blocks are settled by one interval test and
// only those straddling the edge are tested pixel by pixel. Empty when w or h is 0.
std::vector<std::uint32_t> coverage_mask(const pipeline::optics::Warp& warp, const geom::Affine& out_to_transformed,
                                         std::uint32_t w, std::uint32_t h);

}  // namespace zorva::gpu::render
