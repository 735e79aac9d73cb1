#pragma once
// The row painter: one demo scene turned into pixels. Each pixel averages a small grid of
// samples of the scene's picture and is converted once from linear sRGB primaries into the
// Rec. 2020 working space. The picture is a pure function of (kind, seed, width, height):
// rows painted in parallel or one after another give the same pixels.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "zorva/raster/image.h"
#include "zorva/scenes/primitives.h"

namespace zorva::scenes {

// The painter of a scene.
enum class SceneKind : std::uint8_t {
    MountainLake = 0,
    Dunes = 1,
    Seascape = 2,
    Aurora = 3,
    ForestFog = 4,
    Lavender = 5,
    Flower = 6,
    Canyon = 7,
    Lagoon = 8,
    BluePeaks = 9,
};

inline constexpr int SCENE_KIND_COUNT = 10;

namespace paint {

// Pictures of up to this many pixels get four samples per pixel, larger ones one.
inline constexpr std::size_t SUPERSAMPLE_LIMIT = 300'000;

// Samples per pixel along each side: 2 up to SUPERSAMPLE_LIMIT pixels, else 1.
inline unsigned supersampling(std::size_t width, std::size_t height) noexcept {
    return width * height <= SUPERSAMPLE_LIMIT ? 2u : 1u;
}

// The colour of one sample of the scene at (px, py), linear light with sRGB primaries.
Rgb sample(SceneKind kind, const PaintCtx& ctx, float px, float py) noexcept;

// The painted picture, linear Rec. 2020; rows spread over the data-parallel pool that is
// current for the calling thread when `parallel`, else painted in order on this thread.
// A width or height of 0 gives an empty picture of that size.
raster::RgbImage render_rows(SceneKind kind, std::uint32_t seed, std::size_t width, std::size_t height,
                             bool parallel);

// Asked before each row; once it answers true no further row starts. Any thread.
using Stop = std::function<bool()>;

// render_rows, or none when `stop` ended the painting before its last row: a picture is
// whole or not given at all.
std::optional<raster::RgbImage> render_rows_unless(SceneKind kind, std::uint32_t seed, std::size_t width,
                                                   std::size_t height, bool parallel, const Stop& stop);

}  // namespace paint

// Where the parts of the composed scenes lie.
namespace layout {
inline constexpr float SEA_HORIZON = 0.56f;
inline constexpr float AURORA_LAKE = 0.69f;
inline constexpr float LAGOON_HORIZON = 0.42f;
// The crest line of dune ridge `i` (0 nearest, 4 farthest) above px.
float dune_crest(const PaintCtx& ctx, int i, float px) noexcept;
// The lagoon's shoreline above px: beach at and below it.
float lagoon_shore(std::uint32_t seed, float px) noexcept;
}  // namespace layout

}  // namespace zorva::scenes
