// Face tiles cut from a file's own preview: which previews and boxes are refused, the tile's
// size and edges, the request made of the loader, and a tile against ImageMagick's crop and
// Mitchell resize in linear light.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "shared_tools.h"
#include "zorva/engine/faces/preview_cut.h"
#include "zorva/engine/files/hooks.h"

namespace face_tiles_test {
namespace {

namespace ft = zorva::engine::face_tiles;
namespace files = zorva::engine::files;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

// NaN and INF stand in the refusal table both as an aspect and as a box edge. Comparisons with NaN
// are false, so a check written as "refuse when too far off" would let it through, which is why
// both positions are tried.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Smooth gradients with a ripple, so that the resize has detail to weigh.
Rgba8Image picture(std::size_t w, std::size_t h) {
    // Needs w and h of at least 2, since the gradients divide by w - 1 and h - 1. Red runs from 0
    // in the first column to 255 in the last, green does the same down the rows.
    zorva::raster::PixelVec<Rgba8> px(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const double r = 255.0 * x / (w - 1), g = 255.0 * y / (h - 1);
            // Stays between 7.5 and 247.5, so the rounded value fits a byte without clamping.
            const double b = 127.5 + 120 * std::sin(x * 0.21) * std::cos(y * 0.17);
            // Alpha is 200 on purpose: a tile whose pixels all have alpha 255 then shows that the
            // cut sets it and does not carry over the preview's.
            px[y * w + x] = Rgba8{static_cast<std::uint8_t>(std::lround(r)), static_cast<std::uint8_t>(std::lround(g)),
                                  static_cast<std::uint8_t>(std::lround(b)), 200};
        }
    return Rgba8Image(w, h, std::move(px));
}

// A cut for a box in fractions of the photo, with the photo's aspect as width over height. The
// preview's longer side is what has to reach min_side: 200 x 300 passes in the table below, 299 x
// 199 does not.
ft::PreviewCut request(double aspect, std::array<double, 4> rect, std::uint64_t size) {
    ft::PreviewCut c;
    c.path = "/photos/a.raf";
    c.want = 400;
    c.min_side = 300;
    c.rect = rect;
    c.aspect = aspect;
    c.size = size;
    return c;
}

// Each row changes one thing about an ordinary request. A refusal is an empty result, while an odd
// size is clamped instead: 0 gives a 1 x 1 tile and 600 gives 512 x 512.
TEST(FaceTiles, PreviewsAndBoxesThatCannotShowTheFaceAreRefused) {
    struct Case {
        const char* why;
        std::size_t w, h;
        double aspect;
        std::array<double, 4> rect;
        std::uint64_t size;
        std::optional<std::pair<std::size_t, std::size_t>> tile;  // none: refused
    };
    // The shape rows measure against the asked aspect: a 300 x 200 preview is 1.5, so 1.52 is off
    // by 0.02 / 1.52 = 1.3 % and 1.54 by 0.04 / 1.54 = 2.6 %. The tolerance lies between the two.
    // The narrow box spans 0.001 x 300 = 0.3 pixel.
    const Case cases[] = {
        {"an ordinary box", 300, 200, 1.5, {0.2, 0.2, 0.4, 0.5}, 64, std::pair{64, 64}},
        {"1.3 % off the photo's shape", 300, 200, 1.52, {0.2, 0.2, 0.4, 0.5}, 64, std::pair{64, 64}},
        {"2.6 % off the photo's shape", 300, 200, 1.54, {0.2, 0.2, 0.4, 0.5}, 64, std::nullopt},
        {"a box past the edge", 300, 200, 1.5, {0.8, 0.1, 1.2, 0.5}, 32, std::pair{32, 32}},
        {"narrower than half a pixel", 300, 200, 1.5, {0.5, 0.2, 0.501, 0.5}, 32, std::nullopt},
        {"an empty box", 300, 200, 1.5, {0.5, 0.5, 0.5, 0.5}, 32, std::nullopt},
        {"a box the wrong way round", 300, 200, 1.5, {0.6, 0.2, 0.4, 0.5}, 32, std::nullopt},
        {"a box wholly outside", 300, 200, 1.5, {1.1, 0.2, 1.5, 0.5}, 32, std::nullopt},
        {"size 0", 300, 200, 1.5, {0.2, 0.2, 0.4, 0.5}, 0, std::pair{1, 1}},
        {"size 600", 300, 200, 1.5, {0.2, 0.2, 0.4, 0.5}, 600, std::pair{512, 512}},
        {"a preview below the least side", 299, 199, 1.5, {0.2, 0.2, 0.4, 0.5}, 32, std::nullopt},
        {"a tall preview long enough", 200, 300, 2.0 / 3, {0.2, 0.2, 0.4, 0.5}, 32, std::pair{32, 32}},
        {"an empty preview", 0, 0, 1.5, {0.2, 0.2, 0.4, 0.5}, 32, std::nullopt},
        {"an aspect that is not a number", 300, 200, NaN, {0.2, 0.2, 0.4, 0.5}, 32, std::nullopt},
        {"an infinite aspect", 300, 200, INF, {0.2, 0.2, 0.4, 0.5}, 32, std::nullopt},
        {"an aspect of 0", 300, 200, 0, {0.2, 0.2, 0.4, 0.5}, 32, std::nullopt},
        {"a negative aspect", 300, 200, -1.5, {0.2, 0.2, 0.4, 0.5}, 32, std::nullopt},
        {"a box value that is not a number", 300, 200, 1.5, {0.2, NaN, 0.4, 0.5}, 32, std::nullopt},
        {"an infinite box value", 300, 200, 1.5, {0.2, 0.2, INF, 0.5}, 32, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto preview = c.w ? picture(c.w, c.h) : Rgba8Image();
        const auto tile = request(c.aspect, c.rect, c.size).cut_from(preview);
        // Has to stop the test on a mismatch, because the lines after it read both the tile and
        // the expected size.
        ASSERT_EQ(tile.has_value(), c.tile.has_value()) << c.why;
        if (!tile) continue;
        EXPECT_EQ(tile->width(), c.tile->first) << c.why;
        EXPECT_EQ(tile->height(), c.tile->second) << c.why;
        for (const auto& p : tile->pixels()) ASSERT_EQ(p.a, 255) << c.why;
    }
}

// With clamping done before the resize, both boxes cover x 240 to 300 and y 20 to 100 of the
// preview and give identical pixels. Scaling by the unclamped width of 120 pixels would squeeze
// the picture or leave part of the tile empty.
TEST(FaceTiles, ABoxPastTheEdgeIsCutAtTheEdge) {
    const auto preview = picture(300, 200);
    const auto past = request(1.5, {0.8, 0.1, 1.2, 0.5}, 24).cut_from(preview);
    const auto at_edge = request(1.5, {0.8, 0.1, 1.0, 0.5}, 24).cut_from(preview);
    ASSERT_TRUE(past && at_edge);
    EXPECT_EQ(*past, *at_edge);
}

TEST(FaceTiles, CutAsksTheLoaderForThePathAtTheWantedSide) {
    std::vector<std::pair<std::string, std::uint64_t>> asked;
    // Empty at first, so the first cut meets a loader that has no preview. The loader's function
    // reads this variable by reference, so filling it later changes what the next cut gets.
    std::optional<Rgba8Image> gives;
    auto c = request(1.5, {0.2, 0.2, 0.4, 0.5}, 16);
    c.loader = std::make_shared<const files::PreviewLoader>(
        files::PreviewLoader{[&](const std::string& path, std::uint64_t side) -> std::optional<Rgba8Image> {
            asked.emplace_back(path, side);
            return gives;
        }});
    EXPECT_FALSE(c.cut());
    gives = picture(300, 200);
    const auto tile = c.cut();
    ASSERT_TRUE(tile);
    // Ties the two entry points together: cut is the loader's picture passed through cut_from,
    // with nothing added.
    EXPECT_EQ(*tile, *c.cut_from(*gives));
    // Two entries, as the failed first cut asked the loader too. The side asked for is want (400),
    // not min_side (300) or the tile's size (16).
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::uint64_t>>{{"/photos/a.raf", 400}, {"/photos/a.raf", 400}}));
    c.loader = nullptr;
    EXPECT_FALSE(c.cut());
}

// PPM has no alpha channel, so the preview's alpha of 200 is dropped here and plays no part in the
// comparison.
void write_ppm(const std::filesystem::path& path, const Rgba8Image& img) {
    std::string bytes = "P6\n" + std::to_string(img.width()) + " " + std::to_string(img.height()) + "\n255\n";
    for (const auto& p : img.pixels()) bytes += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
    zorva_test::write_text(path, bytes);
}

// The pixels of a binary PPM with a maximum of 255, as R, G, B bytes.
std::vector<std::uint8_t> read_ppm(const std::filesystem::path& path, std::size_t& w, std::size_t& h) {
    // Copying the first 64 bytes into a string gives sscanf a terminated text to read, which raw
    // pixel bytes would not.
    const auto bytes = zorva_test::read_file(path);
    std::string header(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64));
    int max = 0, used = 0;
    // %n stores how many characters were read and is not counted in the result, so 3 means that
    // width, height and maximum were all found. A header with a comment line in it fails here and
    // gives an empty vector.
    if (std::sscanf(header.c_str(), "P6 %zu %zu %d%n", &w, &h, &max, &used) != 3 || max != 255) return {};
    // Exactly one whitespace byte separates the maximum from the pixels; skipping more could eat
    // pixels whose value happens to be a space or newline. For "P6 40 40 255" on three lines, used
    // is 12 and the pixels start at 13.
    const std::size_t start = static_cast<std::size_t>(used) + 1;
    if (bytes.size() < start + w * h * 3) return {};
    return {bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(start + w * h * 3)};
}

TEST(FaceTiles, TheTileMatchesImageMagicksCropAndMitchellResizeInLinearLight) {
    zorva_test::require_tool("convert");
    zorva_test::TempDir dir;
    const auto preview = picture(360, 240);
    write_ppm(dir.path() / "preview.ppm", preview);
    // (0.3, 0.25) to (0.55, 0.625) of 360 x 240: x 108 to 198, y 60 to 150, a 90 x 90 box.
    const auto tile = request(1.5, {0.3, 0.25, 0.55, 0.625}, 40).cut_from(preview);
    ASSERT_TRUE(tile);
    // The crop leaves a canvas offset that +repage removes. -colorspace RGB makes the values
    // linear before the Mitchell filter weighs them, and -colorspace sRGB encodes them again
    // afterwards; filtering the encoded values would give other levels. The "!" forces exactly 40
    // x 40.
    const auto run = zorva_test::run("convert " + zorva_test::shell_quote(dir.path() / "preview.ppm") +
                                     " -crop 90x90+108+60 +repage -colorspace RGB -filter Mitchell -resize 40x40! "
                                     "-colorspace sRGB " +
                                     zorva_test::shell_quote(dir.path() / "tile.ppm"));
    ASSERT_EQ(run.status, 0) << run.output;
    std::size_t w = 0, h = 0;
    const auto theirs = read_ppm(dir.path() / "tile.ppm", w, h);
    ASSERT_EQ(w, 40u);
    ASSERT_EQ(h, 40u);
    // The loop below reads up to index 4799 without checks, so a short or unreadable file has to
    // end the test here.
    ASSERT_EQ(theirs.size(), 40u * 40 * 3);
    int worst = 0;
    for (std::size_t i = 0; i < 40 * 40; ++i) {
        const Rgba8& p = tile->pixels()[i];
        // The bytes are promoted to int before subtracting, so a difference can be negative and
        // abs sees its true size.
        worst = std::max({worst, std::abs(p.r - theirs[3 * i]), std::abs(p.g - theirs[3 * i + 1]),
                          std::abs(p.b - theirs[3 * i + 2])});
    }
    // Two levels of 255 leave room for rounding in two separate resize implementations, but not
    // for a shifted crop or a resize done on the encoded values.
    EXPECT_LE(worst, 2);
    std::cout << "largest difference from ImageMagick: " << worst << " levels\n";
}

}  // namespace
}  // namespace face_tiles_test
