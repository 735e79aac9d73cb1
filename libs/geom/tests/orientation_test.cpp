/*
 * Checks how images and normalised rectangles are turned and mirrored. Pixel results are compared
 * with ImageMagick's convert, exchanging images through PPM files in a scratch folder. Once
 * `oriented` is tied to that outside reference, a marked block in an image serves as the reference
 * for `map_norm_rect`. The remaining tests need no outside program: they pin worked rectangles,
 * the quarter-turn cycles, the EXIF numbers and the inverses.
 */
#include <cmath>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools.h"
#include "zorva/geom/orientation.h"
#include "zorva/raster/image.h"

using zorva::geom::Orientation;
using zorva::geom::Rect;
using zorva::raster::Image;
using zorva::raster::Rgba8;

namespace {

// Listed in the order of EXIF values 1 to 8, so Rotate90 at index 5 has EXIF value 6. The loops
// below walk this array, not the enum, so an orientation left out here would go untested by them.
constexpr Orientation ALL[] = {Orientation::Normal,    Orientation::FlipH,    Orientation::Rotate180,
                               Orientation::FlipV,     Orientation::Transpose, Orientation::Rotate90,
                               Orientation::Transverse, Orientation::Rotate270};

// 5 x 3 with every pixel a different colour, so any wrong turn or mirror shows.
Image<Rgba8> asymmetric_image() {
    // The factors keep each channel within a byte for x up to 4 and y up to 2: red ends at 170,
    // green at 200, and blue falls to 200 - 13 * 14 = 18. A larger image would wrap.
    return Image<Rgba8>::from_fn(5, 3, [](std::size_t x, std::size_t y) {
        return Rgba8{static_cast<std::uint8_t>(10 + 40 * x), static_cast<std::uint8_t>(20 + 90 * y),
                     static_cast<std::uint8_t>(200 - 13 * (x + 5 * y)), 255};
    });
}

// Alpha is dropped, as P6 has three samples per pixel. The channels are 8-bit unsigned integers,
// which a stream writes as raw bytes; widened to int they would come out as decimal digits.
void write_ppm(const std::string& path, const Image<Rgba8>& img) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << img.width() << " " << img.height() << "\n255\n";
    for (const Rgba8& p : img.pixels()) out << p.r << p.g << p.b;
}

// Reads the binary 8-bit PPM that convert writes (no comments).
Image<Rgba8> read_ppm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    std::size_t w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Takes the single white-space byte that ends the header. Left in place, it would become the
    // first sample and shift all the others by one.
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxval, 255u);
    // Stream-buffer iterators do not skip white space, so samples that happen to equal 10 or 32
    // are kept.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), 3 * w * h);
    // The check above only records a failure and goes on; returning an empty image here keeps the
    // lambda from indexing past the end of a short file.
    if (bytes.size() != 3 * w * h) return {};
    return Image<Rgba8>::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        // Rows are stored top to bottom with three bytes per pixel: in a 5-wide image, pixel (2,
        // 1) starts at byte 3 * (1 * 5 + 2) = 21. Alpha is set to 255 to match the fixture, so
        // whole pixels can be compared.
        const std::size_t i = 3 * (y * w + x);
        return Rgba8{static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(bytes[i + 1]),
                     static_cast<std::uint8_t>(bytes[i + 2]), 255};
    });
}

}  // namespace

TEST(Orientation, OrientedMatchesImageMagick) {
    // The operation ImageMagick needs to show each orientation upright.
    const std::pair<Orientation, const char*> cases[] = {
        {Orientation::Normal, ""},
        {Orientation::FlipH, "-flop"},
        {Orientation::Rotate180, "-rotate 180"},
        {Orientation::FlipV, "-flip"},
        {Orientation::Transpose, "-transpose"},
        {Orientation::Rotate90, "-rotate 90"},
        {Orientation::Transverse, "-transverse"},
        {Orientation::Rotate270, "-rotate 270"},
    };
    geom_test::ScratchDir dir("orientation");
    const Image<Rgba8> img = asymmetric_image();
    write_ppm(dir.file("fixture.ppm"), img);
    std::string out;
    // Each case below reads this PNG, so a failed conversion ends the test here.
    ASSERT_TRUE(geom_test::run("convert '" + dir.file("fixture.ppm") + "' '" + dir.file("fixture.png") + "'", out));

    for (const auto& [o, op] : cases) {
        SCOPED_TRACE(std::string(zorva::geom::name(o)));
        const std::string result = dir.file(std::string(zorva::geom::name(o)) + ".ppm");
        // `op` stands outside the quotes so that the shell splits "-rotate 180" into two arguments
        // and drops the empty one for Normal. The depth of 8 keeps one byte per sample, which
        // read_ppm relies on.
        ASSERT_TRUE(geom_test::run("convert '" + dir.file("fixture.png") + "' " + op + " -depth 8 '" + result + "'", out));
        const Image<Rgba8> expected = read_ppm(result);
        const Image<Rgba8> ours = img.oriented(o);
        EXPECT_EQ(ours.width(), expected.width());
        EXPECT_EQ(ours.height(), expected.height());
        EXPECT_TRUE(ours == expected);
        // The width changes exactly when the sides are exchanged because the fixture is 5 x 3; a
        // square one could not show it.
        EXPECT_EQ(zorva::geom::exchanges_width_height(o), ours.width() != img.width());
    }
}

// The bounding box of a marked block after `oriented` is map_norm_rect of the block.
TEST(Orientation, MapNormRectAgreesWithOriented) {
    const std::size_t W = 7, H = 4;
    // Off centre and 2 x 1 pixels in size, so a mirrored or transposed result lands elsewhere.
    // Under Rotate90 it becomes x 2 to 3 of 4 and y 1 to 3 of 7, that is {0.5, 1/7, 0.75, 3/7}.
    const std::size_t bx0 = 1, by0 = 1, bx1 = 3, by1 = 2;  // pixels [bx0, bx1) x [by0, by1)
    const Image<float> marked = Image<float>::from_fn(
        W, H, [&](std::size_t x, std::size_t y) { return x >= bx0 && x < bx1 && y >= by0 && y < by1 ? 1.0f : 0.0f; });
    const Rect block{double(bx0) / W, double(by0) / H, double(bx1) / W, double(by1) / H};

    for (Orientation o : ALL) {
        SCOPED_TRACE(std::string(zorva::geom::name(o)));
        const Image<float> turned = marked.oriented(o);
        // Starts as an inside-out box, so the first marked pixel sets all four bounds. If none
        // were found, the box would stay inside out and the comparisons would fail.
        std::size_t x0 = turned.width(), y0 = turned.height(), x1 = 0, y1 = 0;
        for (std::size_t y = 0; y < turned.height(); ++y)
            for (std::size_t x = 0; x < turned.width(); ++x)
                if (turned(x, y) == 1.0f) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    // The far bounds are exclusive, like bx1 and by1, hence the + 1.
                    x1 = std::max(x1, x + 1);
                    y1 = std::max(y1, y + 1);
                }
        const Rect mapped = zorva::geom::map_norm_rect(o, block);
        const double tw = double(turned.width()), th = double(turned.height());
        EXPECT_NEAR(mapped.x0, x0 / tw, 1e-12);
        EXPECT_NEAR(mapped.y0, y0 / th, 1e-12);
        EXPECT_NEAR(mapped.x1, x1 / tw, 1e-12);
        EXPECT_NEAR(mapped.y1, y1 / th, 1e-12);
    }
}

TEST(Orientation, MapNormRectCases) {
    using zorva::geom::map_norm_rect;
    const Rect r{0.1, 0.2, 0.5, 0.6};
    // A clockwise turn takes x from 1 - y and y from x: 1 - 0.6 = 0.4 and 1 - 0.2 = 0.8 across,
    // 0.1 to 0.5 down.
    const Rect rot90 = map_norm_rect(Orientation::Rotate90, r);
    EXPECT_NEAR(rot90.x0, 0.4, 1e-15);
    EXPECT_NEAR(rot90.y0, 0.1, 1e-15);
    EXPECT_NEAR(rot90.x1, 0.8, 1e-15);
    EXPECT_NEAR(rot90.y1, 0.5, 1e-15);
    // The other way round, x comes from y and y from 1 - x: 1 - 0.5 = 0.5 and 1 - 0.1 = 0.9 down.
    const Rect rot270 = map_norm_rect(Orientation::Rotate270, r);
    EXPECT_NEAR(rot270.x0, 0.2, 1e-15);
    EXPECT_NEAR(rot270.y0, 0.5, 1e-15);
    EXPECT_NEAR(rot270.x1, 0.6, 1e-15);
    EXPECT_NEAR(rot270.y1, 0.9, 1e-15);

    // Even Normal puts the corners in order: x given as 0.7 to 0.3 comes back as 0.3 to 0.7.
    EXPECT_EQ(map_norm_rect(Orientation::Normal, {0.7, 0.2, 0.3, 0.6}), (Rect{0.3, 0.2, 0.7, 0.6}));
    EXPECT_EQ(map_norm_rect(Orientation::Transpose, {0, 0, 1, 1}), (Rect{0, 0, 1, 1}));
    // Computed stepwise: FlipV is 1 - (1 - x), not x.
    EXPECT_EQ(map_norm_rect(Orientation::FlipV, {0.1, 0.2, 0.5, 0.6}).x0, 1 - (1 - 0.1));
    // A NaN on one axis leaves the other mapped value in both places.
    const Rect nan_x = map_norm_rect(Orientation::Normal, {std::nan(""), 0.2, 0.5, 0.6});
    EXPECT_EQ(nan_x.x0, 0.5);
    EXPECT_EQ(nan_x.x1, 0.5);
}

TEST(Orientation, QuarterTurnsAndExifValues) {
    using zorva::geom::turned_ccw;
    using zorva::geom::turned_cw;
    EXPECT_EQ(turned_cw(Orientation::FlipH), Orientation::Transverse);
    EXPECT_EQ(turned_ccw(Orientation::Normal), Orientation::Rotate270);
    const Orientation plain[] = {Orientation::Normal, Orientation::Rotate90, Orientation::Rotate180,
                                 Orientation::Rotate270};
    // Mirrored orientations form a cycle of their own under clockwise turns, and a turn never
    // leads from one cycle to the other. The order of both arrays matters, as each entry must be
    // the clockwise turn of the one before; the last wraps round to the first.
    const Orientation mirrored[] = {Orientation::FlipH, Orientation::Transverse, Orientation::FlipV,
                                    Orientation::Transpose};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(turned_cw(plain[i]), plain[(i + 1) % 4]);
        EXPECT_EQ(turned_cw(mirrored[i]), mirrored[(i + 1) % 4]);
        EXPECT_EQ(turned_ccw(plain[(i + 1) % 4]), plain[i]);
        EXPECT_EQ(turned_ccw(mirrored[(i + 1) % 4]), mirrored[i]);
    }
    for (Orientation o : ALL) {
        EXPECT_EQ(turned_cw(turned_cw(turned_cw(turned_cw(o)))), o);
        EXPECT_EQ(zorva::geom::from_exif_value(zorva::geom::exif_value(o)), o);
    }
    EXPECT_EQ(zorva::geom::exif_value(Orientation::Rotate90), 6u);
    // 0 and 9 lie just outside the EXIF range of 1 to 8 and must give no orientation.
    EXPECT_FALSE(zorva::geom::from_exif_value(0));
    EXPECT_FALSE(zorva::geom::from_exif_value(9));
}

// The named ordinals: Rotate90 (5) and Rotate270 (7) undo each other, every other value
// itself. In EXIF numbers those are 6 and 8, not 5 and 7.
TEST(Orientation, InverseUndoesTheTurnOfImagesAndRectangles) {
    using zorva::geom::inverse;
    using zorva::geom::map_norm_rect;
    EXPECT_EQ(inverse(Orientation::Rotate90), Orientation::Rotate270);
    EXPECT_EQ(inverse(Orientation::Rotate270), Orientation::Rotate90);
    for (Orientation o : {Orientation::Normal, Orientation::FlipH, Orientation::Rotate180, Orientation::FlipV,
                          Orientation::Transpose, Orientation::Transverse})
        EXPECT_EQ(inverse(o), o) << zorva::geom::name(o);

    // x * 10 + y is different for each pixel, as y stays below 10, and is exact in a float, so the
    // round trip can be compared without a tolerance.
    const Image<float> marked =
        Image<float>::from_fn(5, 3, [](std::size_t x, std::size_t y) { return static_cast<float>(x * 10 + y); });
    const Rect rects[] = {{0.1, 0.2, 0.45, 0.6}, {0.0, 0.0, 1.0, 1.0}, {0.3, 0.7, 0.31, 0.71}, {1.0 / 3, 0.2, 0.8, 2.0 / 3}};
    for (Orientation o : ALL) {
        SCOPED_TRACE(std::string(zorva::geom::name(o)));
        const Image<float> back = marked.oriented(o).oriented(inverse(o));
        EXPECT_TRUE(std::ranges::equal(back.pixels(), marked.pixels()));
        for (const Rect& r : rects) {
            const Rect back = map_norm_rect(inverse(o), map_norm_rect(o, r));
            // A tolerance is needed here because mirroring twice computes 1 - (1 - x), which
            // rounding can leave slightly off x.
            EXPECT_NEAR(back.x0, r.x0, 1e-12);
            EXPECT_NEAR(back.y0, r.y0, 1e-12);
            EXPECT_NEAR(back.x1, r.x1, 1e-12);
            EXPECT_NEAR(back.y1, r.y1, 1e-12);
        }
    }
}
