// Drawing a photo into its cell on a print page: resize, turn, border, copy, stroke.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zorva/print/cell.h"
#include "zorva/print/image16.h"

namespace {

namespace pcx = zorva::print::compose;
using pcx::Image16;
using pcx::PageRgb16;

constexpr PageRgb16 BACKGROUND{60000, 60000, 60000};
constexpr PageRgb16 INK{1, 2, 3};

// Takes the first three samples at the position and does no bounds check of its own, so callers
// must stay inside the image.
PageRgb16 pixel(const Image16& img, std::size_t x, std::size_t y) {
    const std::uint16_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
}

// Every pixel tells where it is: R = x, G = y.
Image16 coordinates(std::size_t w, std::size_t h) {
    // The third channel stays 0, which lets a test compare whole pixels against the coordinates it
    // expects.
    Image16 img = *Image16::filled(w, h, {0, 0, 0});
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            img.at(x, y)[0] = static_cast<std::uint16_t>(x);
            img.at(x, y)[1] = static_cast<std::uint16_t>(y);
        }
    return img;
}

Image16 page(std::size_t w, std::size_t h) { return *Image16::filled(w, h, BACKGROUND); }

// The quarter turn is clockwise: output (x, y) shows source (y, 19 - x), so the photo's bottom
// left corner (0, 19) lands at the cell's top left. Turned, 40 by 20 becomes exactly the cell's 20
// by 40, so nothing is resampled and the coordinates can be compared exactly.
TEST(PrintDrawCell, ATurnLeavesTheTopEdgeAtTheRight) {
    pcx::CellStyle style;
    style.rotate_to_fit = true;
    Image16 p = page(60, 60);
    const auto photo = coordinates(40, 20);  // landscape, into a tall cell at its own size
    const auto rect = pcx::draw_cell(p, photo, 5, 10, 20, 40, style);
    ASSERT_TRUE(rect) << rect.error().message();
    EXPECT_EQ(*rect, (pcx::PixelRect{5, 10, 20, 40}));
    for (std::size_t y = 0; y < 40; ++y)
        for (std::size_t x = 0; x < 20; ++x)
            ASSERT_EQ(pixel(p, 5 + x, 10 + y), (PageRgb16{static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(19 - x), 0}))
                << x << "," << y;
    // The photo's top row (G = 0) is the rightmost column.
    EXPECT_EQ(pixel(p, 24, 10)[1], 0);
    EXPECT_EQ(pixel(p, 4, 10), BACKGROUND);
}

// The 15 by 10 photo already has the cell's height, so filling keeps its scale and leaves 5
// columns too many. Source columns 2 to 11 remain, and the returned rectangle is the whole cell.
TEST(PrintDrawCell, FillCutsTheSurplusEquallyOddPixelRight) {
    pcx::CellStyle style;
    style.zoom_to_fill = true;
    Image16 p = page(30, 30);
    const auto rect = pcx::draw_cell(p, coordinates(15, 10), 0, 0, 10, 10, style);
    ASSERT_TRUE(rect);
    EXPECT_EQ(*rect, (pcx::PixelRect{0, 0, 10, 10}));
    EXPECT_EQ(pixel(p, 0, 0)[0], 2);  // 2 cut on the left
    EXPECT_EQ(pixel(p, 9, 0)[0], 11);  // 3 on the right
    EXPECT_EQ(pixel(p, 10, 0), BACKGROUND);
}

TEST(PrintDrawCell, TheBorderHugsTheFittedPhoto) {
    pcx::CellStyle style;
    style.border_width = 10;
    style.border_colour = {7, 7, 7};
    Image16 p = page(120, 120);
    // The border is taken off the cell first: 100 less 10 on both sides leaves 80. The photo is
    // enlarged to 80 by 40 and centred, so it starts at y = 10 + 20 = 30. The returned rectangle
    // covers the photo without its border.
    const auto rect = pcx::draw_cell(p, *Image16::filled(40, 20, {500, 500, 500}), 0, 0, 100, 100, style);
    ASSERT_TRUE(rect);
    EXPECT_EQ(*rect, (pcx::PixelRect{10, 30, 80, 40}));  // fitted 80 × 40 in the 80 × 80 inner cell
    struct Probe {
        std::size_t x, y;
        PageRgb16 want;
    };
    // The frame follows the photo, not the cell, so it spans rows 20 to 79 and columns 0 to 99.
    // The probes sit on both sides of those edges; rows 19 and 80 lie inside the cell but keep the
    // page's colour.
    for (const Probe& q : {Probe{50, 10, BACKGROUND}, Probe{50, 19, BACKGROUND}, Probe{50, 20, {7, 7, 7}},
                           Probe{0, 50, {7, 7, 7}}, Probe{99, 79, {7, 7, 7}}, Probe{50, 80, BACKGROUND},
                           Probe{50, 50, {500, 500, 500}}, Probe{100, 50, BACKGROUND}})
        EXPECT_EQ(pixel(p, q.x, q.y), q.want) << q.x << "," << q.y;
}

// The short side is 40, so a stroke of 50 is capped at 20. Twenty rows from the top and twenty
// from the bottom meet in the middle, and no photo pixel is left showing.
TEST(PrintDrawCell, StrokeInsideTheEdgeCappedAtHalfTheShortSide) {
    pcx::CellStyle style;
    style.stroke_width = 50;
    style.stroke_colour = {9, 9, 9};
    Image16 p = page(80, 80);
    const auto rect = pcx::draw_cell(p, *Image16::filled(60, 40, {500, 500, 500}), 0, 0, 60, 40, style);
    ASSERT_TRUE(rect);
    for (std::size_t y = 0; y < 40; ++y)
        for (std::size_t x = 0; x < 60; ++x) ASSERT_EQ(pixel(p, x, y), (PageRgb16{9, 9, 9})) << x << "," << y;

    // With a width of 2 the photo covers columns 10 to 69 and rows 10 to 49. The stroke takes
    // columns 10 and 11 on the left and rows 48 and 49 at the bottom, while column 9 outside keeps
    // the background.
    style.stroke_width = 2;
    Image16 q = page(80, 80);
    ASSERT_TRUE(pcx::draw_cell(q, *Image16::filled(60, 40, {500, 500, 500}), 10, 10, 60, 40, style));
    EXPECT_EQ(pixel(q, 11, 30), (PageRgb16{9, 9, 9}));
    EXPECT_EQ(pixel(q, 12, 30), (PageRgb16{500, 500, 500}));
    EXPECT_EQ(pixel(q, 40, 47), (PageRgb16{500, 500, 500}));
    EXPECT_EQ(pixel(q, 40, 48), (PageRgb16{9, 9, 9}));
    EXPECT_EQ(pixel(q, 9, 30), BACKGROUND);
}

TEST(PrintDrawCell, ClippedToThePageAndRefusingEmptyPhotos) {
    pcx::CellStyle style;
    style.border_width = 3;
    style.stroke_width = 1;
    Image16 p = page(20, 20);
    const auto rect = pcx::draw_cell(p, *Image16::filled(30, 30, {5, 5, 5}), 10, 10, 30, 30, style);
    ASSERT_TRUE(rect);
    // The rectangle is reported unclipped: 30 less a border of 3 on both sides gives 24 by 24 at
    // (13, 13), although the page ends at 20. Only the drawing is clipped.
    EXPECT_EQ(*rect, (pcx::PixelRect{13, 13, 24, 24}));
    EXPECT_EQ(pixel(p, 19, 19), (PageRgb16{5, 5, 5}));
    EXPECT_EQ(pcx::draw_cell(p, Image16{}, 0, 0, 10, 10, style).error().message(), "a photo has no size");
    // A cell without width is refused with the same message as a photo without pixels.
    EXPECT_EQ(pcx::draw_cell(p, *Image16::filled(3, 3, {5, 5, 5}), 0, 0, 0, 10, style).error().message(), "a photo has no size");
    // A cell that starts beyond the page draws nothing there.
    const Image16 before = p;
    // Starting at x = 25 on a page 20 wide is a success that draws nothing, not an error, so the
    // page is compared sample by sample with a copy.
    const auto beyond = pcx::draw_cell(p, *Image16::filled(3, 3, {5, 5, 5}), 25, 2, 6, 6, style);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(p.pixels, before.pixels);
}

// A fill that would outgrow the page is cut before it is resized; below that size nothing changes.
TEST(PrintDrawCell, OversizedFillIsCutFirst) {
    pcx::CellStyle style;
    style.zoom_to_fill = true;
    Image16 photo = *Image16::filled(300, 200, {0, 0, 0});
    for (std::size_t y = 0; y < 200; ++y)
        for (std::size_t x = 0; x < 300; ++x)
            for (int c = 0; c < 3; ++c) photo.at(x, y)[c] = static_cast<std::uint16_t>((x * 97 + y * 31 + c * 1000) % 65536);
    Image16 a = page(400, 300), b = page(400, 300);
    // Filling 200 by 250 needs a scale of 1.25, so the photo becomes 375 by 250, or 93,750 pixels
    // against the page's 120,000. The default limit must therefore give the same samples as the
    // huge one passed to the second call.
    ASSERT_TRUE(pcx::draw_cell(a, photo, 20, 20, 200, 250, style));
    ASSERT_TRUE(pcx::draw_cell(b, photo, 20, 20, 200, 250, style, std::uint64_t{1} << 62));
    EXPECT_EQ(a.pixels, b.pixels);

    // A 40:1 strip filling a tall cell: 4000 × 100 against a page of 10,000 pixels.
    Image16 strip = *Image16::filled(400, 10, {0, 0, 0});
    // The ramp peaks at 399 * 150 + 9 * 300 + 2 = 62,552, which fits 16 bits. A wrap would put
    // sharp jumps between neighbours and spoil the small tolerance used below.
    for (std::size_t y = 0; y < 10; ++y)
        for (std::size_t x = 0; x < 400; ++x)
            for (int c = 0; c < 3; ++c) strip.at(x, y)[c] = static_cast<std::uint16_t>(x * 150 + y * 300 + c);
    for (bool turn : {false, true}) {
        SCOPED_TRACE(turn ? "turned" : "upright");
        pcx::CellStyle s = style;
        s.rotate_to_fit = turn;
        const std::uint64_t cw = turn ? 100 : 10, ch = turn ? 10 : 100;
        Image16 cut = page(turn ? 200 : 50, turn ? 50 : 200), whole = cut;
        const auto r1 = pcx::draw_cell(cut, strip, 5, 5, cw, ch, s);
        const auto r2 = pcx::draw_cell(whole, strip, 5, 5, cw, ch, s, std::uint64_t{1} << 62);
        ASSERT_TRUE(r1 && r2);
        EXPECT_EQ(*r1, *r2);
        int worst = 0;
        for (std::size_t i = 0; i < cut.pixels.size(); ++i)
            worst = std::max(worst, std::abs(int{cut.pixels[i]} - int{whole.pixels[i]}));
        // Cutting first may shift the resampling slightly, so exact equality is not asked for. In
        // the upright case, enlarging tenfold turns the step of 150 per source column into 15 per
        // output column, so 40 is less than three columns of drift.
        EXPECT_LE(worst, 40) << "of 60,000 across the strip";
    }
}

}  // namespace
