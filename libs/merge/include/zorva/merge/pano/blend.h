#pragma once
// The panorama's multi-band blender: tiles (a three-channel image and a one-channel weight
// placed at an offset in the canvas) are split into Laplacian bands, each band accumulated
// with the weight blurred to its scale, and the pyramid collapsed into one canvas. Fine
// detail therefore changes over a narrow seam and coarse tones over a wide one. Also the two
// resampling filters it shares with the hole filler, and the float buffer all of it works in.
//
// Everything is 32-bit float, summed in a fixed order, and row loops write only their own rows:
// results are the same bit for bit on any number of threads. Broken preconditions (an empty
// buffer, a tile and weight of different sizes, a mask too short) throw std::logic_error; a
// failed allocation throws std::bad_alloc. Both reach the caller's boundary.

#include <cstddef>
#include <span>
#include <vector>

#include "zorva/raster/image.h"

namespace zorva::merge::pano::blend {

// Interleaved floats: channel c of pixel (x, y) is data[(y * width + x) * channels + c].
struct Buf {
    raster::PixelVec<float> data;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t channels = 0;

    Buf() = default;
    // All zeros.
    Buf(std::size_t width, std::size_t height, std::size_t channels);
    // Values left unset, for results whose every value the maker writes.
    static Buf unset(std::size_t width, std::size_t height, std::size_t channels);

    bool empty() const noexcept { return data.empty(); }
    std::size_t row_length() const noexcept { return width * channels; }
    float* row(std::size_t y) noexcept { return data.data() + y * width * channels; }
    const float* row(std::size_t y) const noexcept { return data.data() + y * width * channels; }
    friend bool operator==(const Buf&, const Buf&) = default;
};

// Blur with the taps (1, 4, 6, 4, 1) / 16 and halve to ceil(w/2) x ceil(h/2); output column i
// is centred on source column 2i, edges repeat the border pixel.
Buf down(const Buf& source);

// Bilinear doubling to exactly width x height: the source is taken as the half-resolution
// level of the target whatever the target's size, edges clamped.
Buf up(const Buf& source, std::size_t width, std::size_t height);

class Blender {
public:
    // levels detail bands: levels + 1 zeroed canvas levels, level k of (width >> k) x
    // (height >> k).
    Blender(std::size_t width, std::size_t height, std::size_t levels);

    // Adds the tile whose top-left pixel lies at canvas column x, row y. image has 3
    // channels, weight 1 channel and the image's size. Whatever falls outside the canvas is
    // dropped at every level; weights of 0 or less count for nothing.
    void add(std::size_t x, std::size_t y, Buf image, Buf weight);

    // Normalises every level by its weight sum (0 where the sum is at most 1e-8) and
    // collapses the pyramid from the coarsest level: width x height x 3. The blender is left
    // empty.
    Buf finish() &&;

    // Accumulated weighted bands (3 channels) and weights (1 channel), level 0 first.
    const std::vector<Buf>& bands() const noexcept { return bands_; }
    const std::vector<Buf>& weights() const noexcept { return weights_; }
    std::size_t levels() const noexcept { return levels_; }
    std::size_t width() const noexcept { return width_; }
    std::size_t height() const noexcept { return height_; }

private:
    std::vector<Buf> bands_;
    std::vector<Buf> weights_;
    std::size_t levels_ = 0;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
};

// Fills the holes of buffer in place: when some mask value is > 0 and some is not, every
// pixel whose mask is <= 0 gets a smooth continuation of the pixels with a positive mask (a
// premultiplied push-pull pyramid through down and up). Other pixels keep their values bit
// for bit; a NaN mask is not a hole. mask holds one value per pixel (at least width x height
// of them, else std::logic_error); an empty mask leaves the buffer alone. No allocation when
// there is nothing to fill.
void push_pull(Buf& buffer, std::span<const float> mask);

}  // namespace zorva::merge::pano::blend
