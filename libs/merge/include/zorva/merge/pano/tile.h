#pragma once
// One frame resampled onto the panorama canvas at the output scale: its colour inside the
// bounding box of its projected outline (plus a margin), on the blender's block grid, with a
// tent weight per pixel; and the exposure gains that make overlapping tiles agree.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "zorva/merge/frame.h"
#include "zorva/merge/pano/camera.h"
#include "zorva/merge/pano/project.h"
#include "zorva/raster/image.h"

namespace zorva::merge::pano {

// Tile pixel (c, r) is canvas pixel (x + c, y + r); x, y, width and height are multiples of
// the canvas block (or reach the canvas edge, itself on the grid).
struct Tile {
    // r, g, b of each pixel in turn, row-major; (0, 0, 0) where the frame does not reach. Flat,
    // so that the blender's buffer can take the memory over.
    raster::PixelVec<float> pixels;
    std::vector<float> weights;  // at least 1e-6 where the frame reaches, else 0
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t width = 0;
    std::size_t height = 0;

    raster::Rgb at(std::size_t k) const noexcept { return {pixels[3 * k], pixels[3 * k + 1], pixels[3 * k + 2]}; }
    void put(std::size_t k, const raster::Rgb& v) noexcept {
        pixels[3 * k] = v.r;
        pixels[3 * k + 1] = v.g;
        pixels[3 * k + 2] = v.b;
    }
};

// Where the tiles go: the projection at the scaled focal length, the projected coordinates of
// the top-left corner of canvas pixel (0, 0), the block B of the blender's grid and the padded
// canvas size (multiples of B).
struct Canvas {
    Projection projection = Projection::Spherical;
    double focal = 1;
    double x0 = 0;
    double y0 = 0;
    std::size_t block = 2;
    std::size_t width = 0;
    std::size_t height = 0;
};

// None without a camera, when an outline point has no projection, or when the box misses the
// canvas. Rows are rendered in parallel; the result does not depend on the thread count.
std::optional<Tile> render_tile(const raster::RgbImage& frame, const std::optional<camera::Camera>& camera,
                                const Canvas& canvas);

// Gains that pull every overlap's mean luminances together while staying near the starting
// gains (those of the frames' exposures). `gains` holds one start per tile and is replaced
// by the solution, or left alone when there is no usable one. Only the frames' clip levels
// are read: overlap samples with a channel at 0.95 of a frame's clip level are left out.
void compensate_gains(std::span<const std::optional<Tile>> tiles, std::span<double> gains,
                      std::span<const frame::Frame> frames);

}  // namespace zorva::merge::pano
