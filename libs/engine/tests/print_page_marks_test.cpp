// Drawing onto a print page after its photos: the crop marks around them and the page texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "zorva/engine/print/prepared.h"

namespace {

namespace pcx = zorva::print::compose;
namespace pj = zorva::engine::print_job;
using pcx::Image16;
using pcx::PageRgb16;

// Draws crop marks and page texts onto plain pages and judges the result pixel by pixel.
// Background and ink are far apart and distinct, so a pixel equal to the ink is a mark at full
// coverage, and anything unlike the background has been drawn on. The drawing calls change the
// image they are given, so each check starts from a new page.
constexpr PageRgb16 BACKGROUND{60000, 60000, 60000};
constexpr PageRgb16 INK{1, 2, 3};

PageRgb16 pixel(const Image16& img, std::size_t x, std::size_t y) {
    const std::uint16_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
}

Image16 page(std::size_t w, std::size_t h) { return *Image16::filled(w, h, BACKGROUND); }

int ink_pixels(const Image16& img) {
    int n = 0;
    for (std::size_t y = 0; y < img.height; ++y)
        for (std::size_t x = 0; x < img.width; ++x) n += pixel(img, x, y) == INK;
    return n;
}

pcx::Marks crop_marks(std::uint64_t length, std::uint64_t gap, std::uint64_t weight) {
    pcx::Marks m;
    m.crop_marks = true;
    m.mark_length = length;
    m.mark_gap = gap;
    m.mark_weight = weight;
    m.ink = INK;
    return m;
}

TEST(PrintCropMarks, ClippedAtThePageEdge) {
    Image16 p = page(100, 100);
    const std::vector<pcx::PixelRect> drawn{{0, 0, 50, 40}};
    // The photo ends at x 50 and y 40. With a gap of 5 the right bars cover x 55 to 74 and the
    // lower ones y 45 to 64; those above and to the left would start off the page.
    pj::draw_crop_marks(p, drawn, crop_marks(20, 5, 3));
    // Only the four bars on the right and below reach the page: 20 × 3 each.
    EXPECT_EQ(ink_pixels(p), 240);
    EXPECT_EQ(pixel(p, 55, 0), INK);
    EXPECT_EQ(pixel(p, 74, 2), INK);
    EXPECT_EQ(pixel(p, 0, 45), INK);
    EXPECT_EQ(pixel(p, 49, 64), INK);

    Image16 none = page(100, 100);
    pcx::Marks off = crop_marks(20, 5, 3);
    off.crop_marks = false;
    pj::draw_crop_marks(none, drawn, off);
    EXPECT_EQ(ink_pixels(none), 0);
}

TEST(PrintCropMarks, NeverOverAPhoto) {
    Image16 p = page(200, 100);
    const std::vector<pcx::PixelRect> drawn{{10, 30, 50, 40}, {70, 30, 50, 40}};
    pj::draw_crop_marks(p, drawn, crop_marks(20, 5, 3));
    for (const auto& r : drawn)
        for (std::size_t y = r.y; y < r.y + r.height; ++y)
            for (std::size_t x = r.x; x < r.x + r.width; ++x) ASSERT_NE(pixel(p, x, y), INK) << x << "," << y;
    // The left photo ends at x 60, so its bar starts at 65. It would be 20 long, but the other
    // photo begins at 70 and cuts it to 5 pixels.
    EXPECT_EQ(pixel(p, 65, 30), INK);  // the left photo's bar, up to the right photo
    EXPECT_EQ(pixel(p, 69, 32), INK);
    EXPECT_EQ(pixel(p, 62, 50), BACKGROUND);
    // A bar is no thicker than the photo: here both vertical bars of an edge coincide.
    Image16 q = page(100, 100);
    const std::vector<pcx::PixelRect> thin{{40, 40, 2, 20}};
    pj::draw_crop_marks(q, thin, crop_marks(10, 2, 5));
    // The weight of 5 drops to 2, the photo's smaller side. Four horizontal bars remain, while the
    // vertical ones fall together into two: six bars of 10 × 2.
    EXPECT_EQ(ink_pixels(q), 6 * 10 * 2);
}

TEST(PrintPageTexts, NumberAndInfoInTheBottomMargin) {
    pcx::Marks m;
    m.page_numbers = true;
    m.page_info = "Print Sharpening: Off";
    m.text_size = 24;
    m.ink = INK;
    // The area ends before x 370 and y 470, which leaves the 50 rows below for the texts.
    m.printable = pcx::PixelRect{30, 30, 340, 440};
    Image16 p = page(400, 520);
    pj::draw_page_texts(p, 6, m);
    std::size_t left = 400, right = 0, top = 520, changed = 0;
    for (std::size_t y = 0; y < p.height; ++y)
        for (std::size_t x = 0; x < p.width; ++x)
            if (pixel(p, x, y) != BACKGROUND) {
                ++changed;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
            }
    EXPECT_GT(changed, 100u);
    EXPECT_GE(top, 470u) << "below the printable area";
    EXPECT_GE(left, 30u);
    EXPECT_LE(right, 372u);
    EXPECT_LT(left, 60u) << "the info line starts at the printable area's left";
    EXPECT_GT(right, 340u) << "the number ends at its right";
    // Full coverage reaches the ink exactly.
    EXPECT_GT(ink_pixels(p), 0);

    // Default marks ask for nothing, so the page must stay identical in every sample.
    Image16 quiet = page(400, 520);
    pj::draw_page_texts(quiet, 0, pcx::Marks{});
    EXPECT_EQ(quiet.pixels, page(400, 520).pixels);
}

}  // namespace
