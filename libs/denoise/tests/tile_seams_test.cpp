// Tile seams of a whole denoise run with the processor runner: a photo mosaicked in each Bayer
// layout, run in tiles of 64 overlapping by 16 and as one tile covering the cell grid. A
// network that sees only its own cell gives the same picture; one with a receptive radius of R
// cells differs only where a tile's edge was within R, by at most what the blend weights let
// through of the network's own error at a tile edge.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu_nets.h"
#include "zorva/denoise/cpu/net_runner.h"
#include "zorva/denoise_core/run/run.h"
#include "zorva/denoise_core/tiles.h"

namespace tile_seams_test {

using namespace zorva::denoise;
namespace run = zorva::denoise_core::run;
namespace bayer = zorva::denoise_core::bayer;
namespace fs = std::filesystem;

constexpr std::size_t CELLS = 256, TILE = 64, OVERLAP = 16;
const fs::path FLOWER = "/usr/share/libjxl-testdata/jxl/flower/flower.png";

const fs::path& mosaics() {
    static zorva_test::TempDir dir;
    static const bool made = [] {
        if (!fs::exists(FLOWER)) {
            ADD_FAILURE() << FLOWER << " is missing: install libjxl-testdata (scripts/install-deps)";
            return false;
        }
        std::string out;
        return zorva_test::shared_python().run(cpu_nets::SCRIPT, "mosaics '" + FLOWER.string() + "' '" + dir.path().string() + "'",
                                               out);
    }();
    EXPECT_TRUE(made);
    return dir.path();
}

float smoothstep(float s) { return s * s * (3.0f - 2.0f * s); }

// The blend weight of tile position k along an axis whose low or high side has a neighbour.
float edge_weight(std::size_t k, bool low, bool high) {
    const float ramp = static_cast<float>(std::max<std::size_t>(OVERLAP, 1));
    auto side = [&](std::size_t from_edge) {
        return std::max(smoothstep(std::min((static_cast<float>(from_edge) + 0.5f) / ramp, 1.0f)), 0.001f);
    };
    return std::min(low ? side(k) : 1.0f, high ? side(TILE - 1 - k) : 1.0f);
}

struct Place {
    std::size_t x, y;
    bool left, right, top, bottom;
    // Whether tile cell (j, i) lies within `r` cells of an edge shared with another tile.
    bool near_edge(std::size_t j, std::size_t i, std::size_t r) const {
        return (left && j < r) || (right && j + r >= TILE) || (top && i < r) || (bottom && i + r >= TILE);
    }
};

std::vector<Place> places() {
    const std::vector<std::size_t> starts = zorva::denoise_core::tiles::starts(CELLS, TILE, OVERLAP);
    std::vector<Place> out;
    for (std::size_t row = 0; row < starts.size(); ++row)
        for (std::size_t col = 0; col < starts.size(); ++col)
            out.push_back({starts[col], starts[row], col > 0, col + 1 < starts.size(), row > 0, row + 1 < starts.size()});
    return out;
}

struct Mosaic {
    bayer::Layout layout;
    std::size_t width, height;
    std::vector<float> samples;
};

Mosaic mosaic(std::size_t rx, std::size_t ry) {
    Mosaic m{{rx, ry}, 512 - rx, 512 - ry, cpu_nets::read_floats(mosaics() / ("mosaic-" + std::to_string(rx) + std::to_string(ry) + ".f32"))};
    EXPECT_EQ(m.samples.size(), m.width * m.height);
    return m;
}

std::vector<float> packed(const Mosaic& m, std::size_t x, std::size_t y, std::size_t side) {
    std::vector<float> t(4 * side * side);
    EXPECT_TRUE(bayer::pack_tile(m.samples, m.width, m.height, m.layout, x, y, side, t));
    return t;
}

// Over every tile of the run, the largest difference between its own output and the whole
// grid's at cells within `r` of a shared edge (`edge`), and elsewhere (`inside`).
struct EdgeErrors {
    double edge = 0, inside = 0;
};
EdgeErrors edge_errors(const Mosaic& m, const cpu::NetRunner& tiles, const cpu::NetRunner& whole, std::size_t r) {
    const std::vector<float> all = *whole.run(packed(m, 0, 0, CELLS));
    const std::size_t big = 2 * CELLS, small = 2 * TILE;
    EdgeErrors e;
    for (const Place& p : places()) {
        const std::vector<float> own = *tiles.run(packed(m, p.x, p.y, TILE));
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t v = 0; v < small; ++v)
                for (std::size_t u = 0; u < small; ++u) {
                    const double d = std::fabs(own[(c * small + v) * small + u] -
                                               all[(c * big + 2 * p.y + v) * big + 2 * p.x + u]);
                    double& into = p.near_edge(u / 2, v / 2, r) ? e.edge : e.inside;
                    into = std::max(into, d);
                }
    }
    return e;
}

// The largest share of a cell's blend weight that comes from tiles with a shared edge within
// `r` of it.
double largest_edge_share(std::size_t r) {
    std::vector<double> total(CELLS * CELLS, 0.0), near(CELLS * CELLS, 0.0);
    for (const Place& p : places())
        for (std::size_t i = 0; i < TILE; ++i)
            for (std::size_t j = 0; j < TILE; ++j) {
                const double w = static_cast<double>(edge_weight(j, p.left, p.right)) * edge_weight(i, p.top, p.bottom);
                const std::size_t at = (p.y + i) * CELLS + p.x + j;
                total[at] += w;
                if (p.near_edge(j, i, r)) near[at] += w;
            }
    double share = 0;
    for (std::size_t k = 0; k < total.size(); ++k) share = std::max(share, near[k] / total[k]);
    return share;
}

// Cells within `r` of a shared edge of any tile of the run.
std::vector<bool> boundary_cells(std::size_t r) {
    std::vector<bool> cells(CELLS * CELLS, false);
    for (const Place& p : places())
        for (std::size_t i = 0; i < TILE; ++i)
            for (std::size_t j = 0; j < TILE; ++j)
                if (p.near_edge(j, i, r)) cells[(p.y + i) * CELLS + p.x + j] = true;
    return cells;
}

zorva::raster::RgbImage denoised(const Mosaic& m, const cpu::NetRunner& runner, std::size_t tile) {
    run::RunOptions options;
    options.tile = tile;
    options.overlap = OVERLAP;
    options.parallel = 4;
    auto out = run::denoise_bayer(m.samples, m.width, m.height, m.layout, runner, options, {});
    EXPECT_TRUE(out) << out.error().message();
    return std::move(*out);
}

struct Differences {
    double picture = 0, boundary = 0;
};
Differences differences(const Mosaic& m, const zorva::raster::RgbImage& a, const zorva::raster::RgbImage& b, std::size_t r) {
    const std::vector<bool> boundary = boundary_cells(r);
    Differences d;
    for (std::size_t y = 0; y < m.height; ++y)
        for (std::size_t x = 0; x < m.width; ++x) {
            const zorva::raster::Rgb p = a.pixels()[y * m.width + x], q = b.pixels()[y * m.width + x];
            const double most = std::max({std::fabs(p.r - q.r), std::fabs(p.g - q.g), std::fabs(p.b - q.b)});
            d.picture = std::max(d.picture, most);
            if (boundary[((y + m.layout.red_y) / 2) * CELLS + (x + m.layout.red_x) / 2]) d.boundary = std::max(d.boundary, most);
        }
    return d;
}

TEST(TileSeams, TiledRunsDifferFromOneTileOnlyAsTheBlendWeightsAllow) {
    struct Network {
        const char* what;
        net::Net net;
        std::size_t radius;  // in cells: one per 3 × 3 layer
    };
    const Network networks[] = {
        {"1 × 1 convolutions", cpu_nets::stack(21, 2, 8, 1), 0},
        {"3 × 3 convolutions", cpu_nets::stack(22, 2, 8, 3), 3},
    };
    for (const Network& n : networks) {
        const auto tiles = cpu::NetRunner::create(n.net, TILE);
        const auto whole = cpu::NetRunner::create(n.net, CELLS);
        ASSERT_TRUE(tiles && whole);
        const double share = largest_edge_share(n.radius);
        for (const std::size_t ry : {0u, 1u})
            for (const std::size_t rx : {0u, 1u}) {
                SCOPED_TRACE(std::string(n.what) + ", red at " + std::to_string(rx) + ", " + std::to_string(ry));
                const Mosaic m = mosaic(rx, ry);
                const Differences d = differences(m, denoised(m, *tiles, TILE), denoised(m, *whole, CELLS), n.radius);
                if (n.radius == 0) {
                    std::printf("%s, red at %zu, %zu: largest difference %.3g\n", n.what, rx, ry, d.picture);
                    EXPECT_LE(d.picture, 1e-6);
                    continue;
                }
                const EdgeErrors e = edge_errors(m, *tiles, *whole, n.radius);
                const double bound = share * e.edge + 1e-6;
                std::printf("%s, red at %zu, %zu: largest difference %.3g over the picture, %.3g along tile boundaries; "
                            "bound %.3g (edge share %.3g × edge error %.3g); away from edges a tile differs by %.3g\n",
                            n.what, rx, ry, d.picture, d.boundary, bound, share, e.edge, e.inside);
                EXPECT_LE(e.inside, 1e-6) << "a tile differs farther than its radius from its edges";
                EXPECT_GT(e.edge, 1e-3) << "zero padding at a tile edge changes the answer there";
                EXPECT_LE(d.picture, bound);
                EXPECT_EQ(d.picture, d.boundary) << "the largest difference lies along a tile boundary";
            }
    }
}

}  // namespace tile_seams_test
