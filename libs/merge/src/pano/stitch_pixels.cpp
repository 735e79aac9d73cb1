/*
 * Decides which frame owns each canvas pixel, turns a tile into log colour plus a 0/1 ownership
 * mask, and brings the blended log canvas back to linear light. seam_map has to come first,
 * because log_tile and compose both read its owners. log_tile empties the tile's pixels but leaves
 * the weights.
 */
#include "stitch_pixels.h"

#include <cmath>

#include "zorva/raster/par_rows.h"

namespace zorva::merge::pano {

SeamMap seam_map(std::span<const std::optional<Tile>> tiles, std::size_t pw, std::size_t ph) {
    // The best weights are needed only while the owners are found.
    std::vector<float> best(pw * ph, 0.0f);
    SeamMap map{std::vector<std::uint16_t>(pw * ph, NO_OWNER), pw};
    // Tile after tile in frame order; a tile's rows are canvas rows of their own.
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        if (!tiles[k]) continue;
        const Tile& t = *tiles[k];
        // The index must stay below NO_OWNER (65535), or an owned pixel would read as unowned.
        const auto index = static_cast<std::uint16_t>(k);
        // Only rows run in parallel. Tiles overlap on the canvas and share best and owner, so the
        // outer loop stays serial.
        base::par_for(t.height, [&](std::size_t r) {
            const std::size_t p0 = (t.y + r) * pw + t.x;
            const float* w = t.weights.data() + r * t.width;
            for (std::size_t c = 0; c < t.width; ++c)
                if (w[c] > best[p0 + c]) {
                    // best starts at 0 and the test is strict, so a weight of 0 or NaN never
                    // claims a pixel.
                    best[p0 + c] = w[c];
                    map.owner[p0 + c] = index;
                }
        });
    }
    return map;
}

LogTile log_tile(Tile& tile, float gain, const SeamMap& seams, std::uint16_t index) {
    LogTile out;
    out.image.width = tile.width;
    out.image.height = tile.height;
    out.image.channels = 3;
    out.image.data = std::move(tile.pixels);
    tile.pixels = {};
    out.seam = blend::Buf::unset(tile.width, tile.height, 1);
    const float floor_value = std::log(1e-6f);
    const auto log_of = [gain, floor_value](float v) {
        const float p = v * gain;
        return p > 1e-6f ? std::log(p) : floor_value;  // NaN takes the floor too
    };
    raster::par_rows(out.seam.data, tile.width, [&](std::size_t r, std::span<float> seam) {
        float* image = out.image.row(r);
        const float* w = tile.weights.data() + r * tile.width;
        // The map spans the whole canvas: on one 1000 wide, row 1 of a tile at (64, 32) starts at
        // 33 × 1000 + 64 = 33064.
        const std::uint16_t* owner = seams.owner.data() + (tile.y + r) * seams.width + tile.x;
        for (std::size_t c = 0; c < tile.width; ++c) {
            const bool covered = w[c] > 0;
            for (std::size_t ch = 3 * c; ch < 3 * c + 3; ++ch) image[ch] = covered ? log_of(image[ch]) : 0.0f;
            seam[c] = owner[c] == index ? 1.0f : 0.0f;
        }
    });
    return out;
}

Composed compose(const blend::Buf& canvas, const SeamMap& seams, std::size_t width, std::size_t height) {
    Composed out{raster::RgbImage(width, height, raster::PixelVec<raster::Rgb>(width * height)),
                 raster::Plane(width, height, raster::PixelVec<float>(width * height))};
    float* coverage = out.coverage.pixels().data();
    raster::par_rows(out.image.pixels(), width, [&](std::size_t r, std::span<raster::Rgb> row) {
        const float* blended = canvas.row(r);
        const std::uint16_t* owner = seams.owner.data() + r * seams.width;
        float* cov = coverage + r * width;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Unowned pixels are set to black here, since exp of a blended 0 would give 1.
            if (owner[c] == NO_OWNER) {
                row[c] = {0, 0, 0};
                cov[c] = 0;
                continue;
            }
            row[c] = {std::exp(blended[3 * c]), std::exp(blended[3 * c + 1]), std::exp(blended[3 * c + 2])};
            cov[c] = 1;
        }
    });
    return out;
}

}  // namespace zorva::merge::pano
