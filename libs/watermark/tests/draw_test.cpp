/*
 * Draws marks on pictures in memory and checks where pixels changed, how they were blended and how
 * colours convert. The placement tests compare a picture before and after drawing and measure the
 * bounding box of the change. The logo and colour tests run a Python script for the expected
 * values and allow a difference of one per channel. The drawing goes through one shared logo
 * cache.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "codec_logos.h"
#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "zorva/base/log_capture.h"
#include "zorva/codecs/encode.h"
#include "zorva/codecs/encode_png.h"
#include "zorva/codecs/decode.h"
#include "zorva/pipeline/output.h"
#include "zorva/watermark/draw.h"

namespace {

namespace fs = std::filesystem;
using zorva_test::write_logo;
using namespace zorva::watermark;
using zorva::base::ErrorCause;
using zorva::pipeline::output::DeepImage;
using zorva::raster::PixelVec;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

// The logos of these tests: files decoded as they are, their sizes from their headers.
LogoCache& logos() { return zorva_test::codec_logos(); }

// Opaque black unless told otherwise, so the default white text shows.
Rgba8Image filled(std::size_t w, std::size_t h, Rgba8 p = {0, 0, 0, 255}) {
    return Rgba8Image(w, h, PixelVec<Rgba8>(w * h, p));
}

// No shadow and full opacity, so a measured box holds the letters alone. The rest keeps its
// defaults: white, bottom right, insets of 0.025 and a size of 0.035.
Watermark text_mark(std::string text = "Kelvara") {
    Watermark m;
    m.text = std::move(text);
    m.shadow = false;
    m.opacity = 1.0f;
    return m;
}

// Starts inside out, so the first changed pixel sets all four sides. The width and height mean
// something only when the box isn't empty.
struct Box {
    std::size_t x0 = SIZE_MAX, y0 = SIZE_MAX, x1 = 0, y1 = 0;  // inclusive
    bool empty() const { return x0 == SIZE_MAX; }
    std::size_t w() const { return x1 - x0 + 1; }
    std::size_t h() const { return y1 - y0 + 1; }
};

// The bounding box of the pixels that differ in at least one channel, alpha included; both
// pictures must have the same size.
Box changed(const Rgba8Image& before, const Rgba8Image& after) {
    Box b;
    for (std::size_t y = 0; y < after.height(); ++y)
        for (std::size_t x = 0; x < after.width(); ++x)
            if (after.at(x, y) != before.at(x, y)) {
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            }
    return b;
}

Box drawn_box(std::size_t w, std::size_t h, const Watermark& m, float scale = 1.0f) {
    const Rgba8Image before = filled(w, h, {128, 128, 128, 255});  // a black shadow shows too
    Rgba8Image img = before;
    blend_watermark(img, m, scale, logos());
    return changed(before, img);
}

// Works mostly with boxes of changed pixels and compares whole pictures where two marks must draw
// exactly the same.
TEST(WatermarkDraw, PlacementByAnchorInsetAndTurn) {
    // Anchor bottomRight, insets 0.025 of 4000 x 3000: the text ends 75 pixels from the right
    // and bottom edges (ink lies inside the layout box).
    const Box corner = drawn_box(4000, 3000, text_mark("Hallo"));
    ASSERT_FALSE(corner.empty());
    EXPECT_LE(corner.x1, 4000u - 75u);
    // The ink may end a little before the layout box does.
    EXPECT_GE(corner.x1, 4000u - 75u - 12u);
    EXPECT_LE(corner.y1, 3000u - 75u);
    // More room than at the side: the text is 105 pixels in size (0.035 of 3000), and its box
    // leaves space below the baseline that "Hallo" has no letter to fill.
    EXPECT_GE(corner.y1, 3000u - 75u - 40u);

    // Every anchor puts the ink in its third of the picture; the inset keeps it off the edge.
    for (int a = 0; a < 9; ++a) {
        Watermark m = text_mark("Ab");
        m.anchor = static_cast<Anchor>(a);
        m.inset_x = m.inset_y = 0.1f;  // 30 pixels
        const Box b = drawn_box(600, 300, m);
        ASSERT_FALSE(b.empty()) << a;
        // The middle of the ink is tested, in cells of 200 x 100 pixels: anchor 5 (right) must
        // fall in column 2 and row 1.
        const std::size_t cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
        EXPECT_EQ(cx / 200, static_cast<std::size_t>(a % 3)) << a;
        EXPECT_EQ(cy / 100, static_cast<std::size_t>(a / 3)) << a;
        if (a % 3 == 0) {
            EXPECT_GE(b.x0, 30u) << a;
        }
        if (a % 3 == 2) {
            // 600 less the inset of 30; the lower limit further down is 300 less 30.
            EXPECT_LE(b.x1, 570u) << a;
        }
        if (a / 3 == 0) {
            EXPECT_GE(b.y0, 30u) << a;
        }
        if (a / 3 == 2) {
            EXPECT_LE(b.y1, 270u) << a;
        }
    }

    // Returns the whole picture, so equality below means every pixel agrees.
    auto picture = [](const Watermark& m, float scale = 1.0f) {
        Rgba8Image img = filled(400, 300);
        blend_watermark(img, m, scale, logos());
        return img;
    };
    // Clamps: size 0.9 draws as 0.5, insetX 0.9 as 0.4; a centred anchor ignores insets.
    Watermark big = text_mark("W"), half = text_mark("W");
    big.size = 0.9f, half.size = 0.5f;
    EXPECT_EQ(picture(big), picture(half));
    Watermark far = text_mark(), limit = text_mark();
    far.inset_x = 0.9f, limit.inset_x = 0.4f;
    EXPECT_EQ(picture(far), picture(limit));
    Watermark centred = text_mark(), centred_inset = text_mark();
    centred.anchor = centred_inset.anchor = Anchor::Center;
    centred.inset_x = centred.inset_y = 0;
    centred_inset.inset_x = centred_inset.inset_y = 0.3f;
    EXPECT_EQ(picture(centred), picture(centred_inset));

    // Turns: 45 draws unturned; 90 stands a line on its end; 180 keeps the box's shape.
    Watermark line = text_mark("WWWWWWWW");
    // Centred, so that the turned line has room on both sides and the insets play no part.
    line.anchor = Anchor::Center;
    const Box flat = drawn_box(400, 300, line);
    line.rotation = 45;
    {
        Watermark unturned = text_mark("WWWWWWWW");
        unturned.anchor = Anchor::Center;
        EXPECT_EQ(picture(line), picture(unturned));
    }
    line.rotation = 90;
    const Box standing = drawn_box(400, 300, line);
    EXPECT_GT(flat.w(), flat.h());
    EXPECT_GT(standing.h(), standing.w());
    // Turned text is drawn point by point and not by the layout's own placement, so the ink may
    // differ by a pixel at each end.
    EXPECT_NEAR(static_cast<double>(standing.h()), static_cast<double>(flat.w()), 2.0);
    line.rotation = 180;
    const Box upside = drawn_box(400, 300, line);
    EXPECT_NEAR(static_cast<double>(upside.w()), static_cast<double>(flat.w()), 2.0);

    // Least text size: 200 x 100 with size 0.035 gives 3.5 px, raised to 6 at scale 1 and
    // kept at scale 0.5; the shadow lies down and to the right.
    Watermark tiny = text_mark("H");
    tiny.size = 0.035f;
    // At scale 0.5 the floor is 3 pixels, which lies under 3.5 and so has no effect.
    EXPECT_GT(drawn_box(200, 100, tiny, 1.0f).h(), drawn_box(200, 100, tiny, 0.5f).h());
    Watermark shadowed = text_mark("H");
    shadowed.shadow = true;
    // The text is 10.5 pixels in size, and 5% of that is under a pixel, so the shadow is shifted
    // by the floor of one pixel. The letters don't move, which is why the left edge stays equal.
    const Box with_shadow = drawn_box(400, 300, shadowed);
    const Box without = drawn_box(400, 300, text_mark("H"));
    EXPECT_GT(with_shadow.x1, without.x1);
    EXPECT_GT(with_shadow.y1, without.y1);
    EXPECT_EQ(with_shadow.x0, without.x0);

    // Preview: an output short edge of 0 is scale 1.
    Rgba8Image preview = filled(300, 200), plain = filled(300, 200);
    draw_watermark_preview(preview, text_mark(), 0, logos());
    blend_watermark(plain, text_mark(), 1.0f, logos());
    EXPECT_EQ(preview, plain);
}

TEST(WatermarkDraw, PixelRules) {
    // Alpha is never touched, opacity 0 changes nothing.
    Rgba8Image img = filled(300, 200, {10, 20, 30, 77});
    const Rgba8Image before = img;
    Watermark m = text_mark("Alpha");
    m.shadow = true;
    blend_watermark(img, m, 1.0f, logos());
    // Without this the alpha test below would also pass if nothing were drawn.
    ASSERT_FALSE(changed(before, img).empty());
    // 77 is neither 0 nor 255, so an alpha that was cleared or made opaque would show.
    for (const Rgba8& p : img.pixels()) ASSERT_EQ(p.a, 77);
    Rgba8Image clear = before;
    m.opacity = 0;
    blend_watermark(clear, m, 1.0f, logos());
    EXPECT_EQ(clear, before);

    // 16-bit deep: white at full strength writes 65535; floats get the decoded colour.
    DeepImage deep;
    deep.width = 300;
    deep.height = 200;
    deep.samples = std::vector<std::uint16_t>(300 * 200 * 3, 1000);
    Watermark white = text_mark("IIII");
    // 0.3 of 200 is 60 pixels, large enough for the stems of the letters to cover whole pixels,
    // where the strength reaches 1.
    white.size = 0.3f;
    draw_watermark_deep(deep, white, logos());
    const auto& s16 = std::get<zorva::pipeline::output::SampleBuffer<std::uint16_t>>(deep.samples);
    // Full strength replaces the sample with 257 * 255, and no trace of the 1000 is left.
    EXPECT_EQ(*std::max_element(s16.begin(), s16.end()), 65535);
    // The buffer starts at 1.0, above the linear value of the grey, so its smallest sample is a
    // pixel the mark covers fully.
    deep.samples = std::vector<float>(300 * 200 * 3, 1.0f);
    deep.space = OutputSpace::ProPhoto;
    Watermark grey = white;
    grey.color = {128, 128, 128};
    draw_watermark_deep(deep, grey, logos());
    const auto& sf = std::get<zorva::pipeline::output::SampleBuffer<float>>(deep.samples);
    // The grey is taken as a ProPhoto value: text colours are decoded with the curve of the
    // picture's space and not converted from sRGB.
    const float want = zorva::pipeline::output::trc_of(OutputSpace::ProPhoto).decode(128.0f / 255.0f);
    EXPECT_NEAR(*std::min_element(sf.begin(), sf.end()), want, 1e-6);

    // In a rectangle: nothing outside it changes, and the picture's edge clips.
    Rgba8Image sheet = filled(500, 400);
    const Rgba8Image blank = sheet;
    Watermark corner = text_mark("Sheet");
    corner.anchor = Anchor::TopLeft;
    // Without insets the text starts at the rectangle's own corner, (100, 50), so a wrong offset
    // would show at once.
    corner.inset_x = corner.inset_y = 0;
    draw_watermark_in(sheet, corner, 100, 50, 200, 100, logos());
    const Box in = changed(blank, sheet);
    ASSERT_FALSE(in.empty());
    EXPECT_GE(in.x0, 100u);
    EXPECT_GE(in.y0, 50u);
    // The rectangle ends at 100 + 200 across and 50 + 100 down.
    EXPECT_LT(in.x1, 300u);
    EXPECT_LT(in.y1, 150u);
    Rgba8Image edge = filled(120, 80);
    // Only 20 x 10 pixels of the rectangle lie on the 120 x 80 picture; the rest must be dropped.
    draw_watermark_in(edge, corner, 100, 70, 200, 100, logos());  // mostly beyond the picture
    // Starts far outside the picture, so no pixel may be written. Both calls pass by running to
    // the end.
    draw_watermark_in(edge, corner, UINT32_MAX, UINT32_MAX, 200, 100, logos());
}

// Compares a blended logo byte by byte with the script's result, which covers placement, opacity
// and the path's trimming at once.
TEST(WatermarkDraw, LogoAtItsOwnSizeMatchesTheNumpyBlend) {
    zorva_test::TempDir tmp;
    const fs::path logo = write_logo(tmp / "logo.png", 40, 20, 200);
    PixelVec<Rgba8> px(200 * 100);
    // Red and green vary from pixel to pixel, so a logo that is off by one column or row gives
    // other results.
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = {static_cast<std::uint8_t>(i % 251), static_cast<std::uint8_t>(i % 13 * 19), 90, 255};
    Rgba8Image pic(200, 100, std::move(px));
    {
        // Written before the blend, because the script needs the untouched pixels.
        std::ofstream raw(tmp / "pic.raw", std::ios::binary);
        raw.write(reinterpret_cast<const char*>(pic.pixels().data()), static_cast<std::streamsize>(200 * 100 * 4));
    }
    Watermark m;
    // The white space around the path must be trimmed before the file is looked up.
    m.image = "  " + logo.string() + " ";
    m.image_width = 0.2f;  // 40 pixels: the logo's own size
    m.anchor = Anchor::TopLeft;
    m.inset_x = 0.05f;  // 5 pixels
    m.inset_y = 0.1f;   // 10 pixels
    m.opacity = 0.8f;
    blend_watermark(pic, m, 1.0f, logos());
    std::string out;
    // The numbers are the picture's width and height, the logo's left and top, and the opacity.
    // Left and top are 0.05 and 0.1 of the short edge, 100.
    ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/data/watermark_ref.py",
                                                "logo " + logo.string() + " " + (tmp / "pic.raw").string() + " 200 100 5 10 0.8",
                                                out));
    std::istringstream ref(out);
    const auto bytes = reinterpret_cast<const std::uint8_t*>(pic.pixels().data());
    // The bytes are compared row by row, four to a pixel, so a failing index divided by 4 gives
    // the pixel.
    for (std::size_t i = 0; i < 200 * 100 * 4; ++i) {
        int want = 0;
        ASSERT_TRUE(ref >> want);
        ASSERT_NEAR(static_cast<int>(bytes[i]), want, 1) << "byte " << i;
    }
}

// Converts the same colours to four output spaces and compares each channel with the script's.
TEST(WatermarkDraw, ColourInAnOutputSpaceMatchesNumpy) {
    std::vector<int> colours;
    // The factors spread the channels over the whole range: i = 1 gives (37, 98, 253).
    for (int i = 0; i < 60; ++i) colours.insert(colours.end(), {(i * 37) % 256, (i * 91 + 7) % 256, (i * 53 + 200) % 256});
    // White, black and pure red add the ends of the range, where rounding and the cap at 255
    // matter.
    colours.insert(colours.end(), {255, 255, 255, 0, 0, 0, 255, 0, 0});
    std::string args;
    for (int v : colours) args += " " + std::to_string(v);
    for (const auto& [space, name] : {std::pair{OutputSpace::DisplayP3, "displayP3"}, {OutputSpace::AdobeRgb, "adobeRgb"},
                                      {OutputSpace::ProPhoto, "proPhoto"}, {OutputSpace::Rec2020, "rec2020"}}) {
        std::string out;
        ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/data/watermark_ref.py",
                                                    std::string("srgb ") + name + args, out));
        std::istringstream ref(out);
        for (std::size_t i = 0; i < colours.size(); i += 3) {
            // Red goes in the lowest byte, the order srgb8_in unpacks.
            const std::uint32_t packed = static_cast<std::uint32_t>(colours[i]) |
                                         static_cast<std::uint32_t>(colours[i + 1]) << 8 |
                                         static_cast<std::uint32_t>(colours[i + 2]) << 16;
            const std::uint32_t got = srgb8_in(space, packed);
            for (int k = 0; k < 3; ++k) {
                // The script's output is read as three numbers a colour, in the order they were
                // passed.
                int want = 0;
                ASSERT_TRUE(ref >> want);
                EXPECT_NEAR(static_cast<int>((got >> (8 * k)) & 0xFF), want, 1) << name << " colour " << i / 3;
            }
        }
    }
    // sRGB must come back exactly, with no tolerance, since nothing is converted.
    EXPECT_EQ(srgb8_in(OutputSpace::Srgb, 0x123456), 0x123456u);
}

}  // namespace
