#pragma once
// The tiled denoise run: a whole Bayer mosaic, normalised to 0..1, cut into overlapping
// square tiles on the grid of 2×2 cells whose top-left sample is red, each tile denoised by a
// runner, corrected (gain matching, highlight protection) and blended back with smooth
// weights into a full-size camera-RGB picture of the mosaic's size. Cell (X, Y) covers mosaic
// columns 2X − red_x and 2X − red_x + 1, and rows 2Y − red_y and 2Y − red_y + 1.
//
// Tiles are blended strictly in order, one at a time, so the result never depends on thread
// timing; while the runner computes one group of tiles the group before is blended.

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "zorva/denoise_core/bayer.h"
#include "zorva/denoise_core/manifest/gain.h"
#include "zorva/denoise_core/run/error.h"
#include "zorva/denoise_core/run/executor.h"
#include "zorva/denoise_core/run/runner.h"
#include "zorva/denoise_core/reserve.h"
#include "zorva/raster/image.h"

namespace zorva::denoise_core::run {

struct RunOptions {
    std::optional<float> clip;      // highlight clip in mosaic units; none: no protection
    std::size_t tile = 0;           // tile side T in cells
    std::size_t overlap = 0;        // least overlap O of neighbouring tiles, in cells
    std::size_t parallel = 1;       // tiles handed to the runner at once (0 as 1, at most 4)
    manifest::Gain gain;
};

struct RunProgress {
    // (tiles blended, tiles of the run), after each tile, from any thread.
    std::shared_ptr<const std::function<void(std::size_t, std::size_t)>> progress;
    // Read before each group of tiles.
    std::shared_ptr<const std::atomic<bool>> cancel;
};

// A tile's first cell and which sides have another tile of the run.
struct TilePlace {
    std::size_t x = 0, y = 0;
    bool left = false, right = false, top = false, bottom = false;
};

// Blocks until the run is over.
std::expected<raster::RgbImage, Error> denoise_bayer(std::span<const float> mosaic, std::size_t width, std::size_t height,
                                                     bayer::Layout layout, const TileRunner& runner,
                                                     const RunOptions& options, const RunProgress& progress,
                                                     const Executor& executor = pool_executor());

// ---- the run's steps ----

// Gain matching, then protect_clipped, on one tile's output in place.
void finish_tile(std::span<const float> input, std::span<float> output, const RunOptions& options, const TilePlace& place);
// Moves each output cell whose 3 × 3 neighbourhood comes within 0.03 of `clip` towards the
// undenoised input, fully at the clip; nothing when no input cell reaches it.
void protect_clipped(std::span<const float> input, std::span<float> output, std::size_t tile, float clip);

struct RunBuffers {
    std::span<raster::Rgb> colour;  // width × height
    std::span<float> weight;        // cells_x × cells_y
    std::size_t width, height, cells_x, cells_y;
};
// Adds one finished tile into the colour and weight sums.
void blend_tile(std::span<const float> output, const RunBuffers& sums, bayer::Layout layout, const TilePlace& place,
                const RunOptions& options);

// `count` copies of `value`, or "not enough memory for denoise" instead of an abort.
template <class Vec>
std::expected<Vec, Error> allocate(std::size_t count, const typename Vec::value_type& value) {
    return reserve_or<Vec>(count, value, [] { return Error::no_memory(); });
}

}  // namespace zorva::denoise_core::run
