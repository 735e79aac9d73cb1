/*
 * Checks slide layout and composition against numbers worked out by hand. The layout tests compare
 * whole rectangles for ordinary and degenerate input, without drawing. The compose tests then look
 * at pixels: output sizes, the order in which the parts are painted, and the shadow around the
 * border. One of them composes each look along two paths that must agree byte for byte. The last
 * test covers draw_image alone, with its destination, clip and opacity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "settings_change.h"
#include "zorva/slideshow/compose.h"

namespace {

using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;
using zorva::slideshow::compose::Layout;
using zorva::slideshow::compose::Rect;
using zorva::slideshow::compose::Size;
using zorva::slideshow::settings::SlideSettings;
namespace cs = zorva::slideshow::compose;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using slideshow_test::with;

// Sets the four sides only and leaves link_margins as it was.
void margins(SlideSettings& s, double v) { s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = v; }

// Used in failure messages; std::to_string prints six decimals, so a rectangle off by a fraction
// shows up.
std::string text(const Rect& r) {
    return "(" + std::to_string(r.x0) + ", " + std::to_string(r.y0) + ", " + std::to_string(r.x1) + ", " +
           std::to_string(r.y1) + ")";
}

// Most rows differ from the defaults in one setting, so a failing name points at the rule that
// broke. Rectangles are compared exactly, because margins, borders and photo edges are expected on
// whole pixels.
TEST(SlideLayout, PlacesThePhotoAsTheEdgeCasesSay) {
    struct Case {
        const char* name;
        SlideSettings settings;
        std::uint64_t w, h;
        double aspect;
        // `cell` is the slide less its margins, and `placed` is the whole photo, which may reach
        // beyond the cell. `photo` is the part of it inside the cell, and `frame` is that part
        // grown by the border and cut to the slide.
        Rect cell, placed, photo, frame;
    };
    // Fitted, a 3:2 photo is 1080 × 1.5 = 1620 wide, leaving (1920 - 1620) / 2 = 150 on each side.
    // Filling, it is 1920 / 1.5 = 1280 high and starts at (1080 - 1280) / 2 = -100. Margins are
    // fractions of the shorter side: 0.45 of 50 is 22.5, rounded to 23, on all four sides. On 4 x
    // 4 the same margin is held to 1 so that a cell remains. An aspect that is zero, NaN or too
    // extreme to leave a whole pixel takes the cell.
    const std::vector<Case> cases = {
        {"3:2 on 1920 x 1080", {}, 1920, 1080, 1.5, {0, 0, 1920, 1080}, {150, 0, 1770, 1080}, {150, 0, 1770, 1080},
         {150, 0, 1770, 1080}},
        {"3:2 filling 1920 x 1080", with([](SlideSettings& s) { s.zoom_to_fill = true; }), 1920, 1080, 1.5,
         {0, 0, 1920, 1080}, {0, -100, 1920, 1180}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {"margins 0.45 on 1000 x 1000", with([](SlideSettings& s) { margins(s, 0.45); }), 1000, 1000, 1,
         {450, 450, 550, 550}, {450, 450, 550, 550}, {450, 450, 550, 550}, {450, 450, 550, 550}},
        {"margins 0.45 on 4 x 4", with([](SlideSettings& s) { margins(s, 0.45); }), 4, 4, 1, {1, 1, 3, 3},
         {1, 1, 3, 3}, {1, 1, 3, 3}, {1, 1, 3, 3}},
        {"margins 0.45 on 50 x 1000", with([](SlideSettings& s) { margins(s, 0.45); }), 50, 1000, 1,
         {23, 23, 27, 977}, {23, 498, 27, 502}, {23, 498, 27, 502}, {23, 498, 27, 502}},
        {"aspect 0 takes the cell", with([](SlideSettings& s) { s.margin_left = 0.1; s.link_margins = false; }), 1000,
         500, 0, {50, 0, 1000, 500}, {50, 0, 1000, 500}, {50, 0, 1000, 500}, {50, 0, 1000, 500}},
        {"aspect NaN takes the cell", {}, 1000, 500, NaN, {0, 0, 1000, 500}, {0, 0, 1000, 500}, {0, 0, 1000, 500},
         {0, 0, 1000, 500}},
        {"aspect 1000 takes the cell", {}, 300, 200, 1000, {0, 0, 300, 200}, {0, 0, 300, 200}, {0, 0, 300, 200},
         {0, 0, 300, 200}},
        {"aspect 0.001 takes the cell", {}, 300, 200, 0.001, {0, 0, 300, 200}, {0, 0, 300, 200}, {0, 0, 300, 200},
         {0, 0, 300, 200}},
        {"0 x 0 is 1 x 1", {}, 0, 0, 2, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {"20000 x 10000 is 8192 x 4096", {}, 20000, 10000, 2, {0, 0, 8192, 4096}, {0, 0, 8192, 4096},
         {0, 0, 8192, 4096}, {0, 0, 8192, 4096}},
        {"thinnest border is a pixel", with([](SlideSettings& s) { s.stroke_border = true; s.stroke_width = 0.0001; margins(s, 0.1); }),
         1000, 1000, 1, {100, 100, 900, 900}, {100, 100, 900, 900}, {100, 100, 900, 900}, {99, 99, 901, 901}},
        {"border of width 0 is none", with([](SlideSettings& s) { s.stroke_border = true; s.stroke_width = 0; }), 1000,
         1000, 1, {0, 0, 1000, 1000}, {0, 0, 1000, 1000}, {0, 0, 1000, 1000}, {0, 0, 1000, 1000}},
        {"border is cut to the slide", with([](SlideSettings& s) { s.stroke_border = true; s.stroke_width = 0.05; }),
         1000, 1000, 2, {0, 0, 1000, 1000}, {0, 250, 1000, 750}, {0, 250, 1000, 750}, {0, 200, 1000, 800}},
        {"filling a tall cell with a wide photo", with([](SlideSettings& s) { s.zoom_to_fill = true; }), 100, 400, 1,
         {0, 0, 100, 400}, {-150, 0, 250, 400}, {0, 0, 100, 400}, {0, 0, 100, 400}},
    };
    for (const auto& c : cases) {
        const Layout L = cs::layout(c.settings, c.w, c.h, c.aspect);
        EXPECT_EQ(L.cell, c.cell) << c.name << " cell " << text(L.cell);
        EXPECT_EQ(L.placed, c.placed) << c.name << " placed " << text(L.placed);
        EXPECT_EQ(L.photo, c.photo) << c.name << " photo " << text(L.photo);
        EXPECT_EQ(L.frame, c.frame) << c.name << " frame " << text(L.frame);
        // Only the origin is checked here; the slide's own size shows in the cells of the rows
        // without margins.
        EXPECT_EQ(L.slide, (Rect{0, 0, L.slide.x1, L.slide.y1}));
        // No row turns on cast_shadow.
        EXPECT_FALSE(L.shadow) << c.name;
    }
}

// Only the shadow's switch and the margins are set, so the default offset, angle and radius are
// pinned here too: 12 pixels on a slide of 1000, at -45 degrees, with a sigma of 10.
TEST(SlideLayout, ShadowMovesTheFrameByTheOffsetAlongTheAngle) {
    const Layout L = cs::layout(with([](SlideSettings& s) { s.cast_shadow = true; margins(s, 0.1); }), 1000, 1000, 1);
    ASSERT_TRUE(L.shadow);
    // The long factor is π / 180. The cosine of -45 degrees gives 12 × 0.7071 = 8.485 to the
    // right.
    const double d = 12 * std::cos(-45 * 0.017453292519943295);
    // The plain number guards against the formula being wrong in the test and in the code alike.
    EXPECT_NEAR(L.shadow->rect.x0, 100 + 8.485, 0.001);
    EXPECT_DOUBLE_EQ(L.shadow->rect.x0, L.frame.x0 + d);
    // y grows downwards, so the sine is negated: a negative angle moves the shadow down.
    EXPECT_DOUBLE_EQ(L.shadow->rect.y0, L.frame.y0 + 12 * -std::sin(-45 * 0.017453292519943295));
    // The shadow is moved, not resized.
    EXPECT_DOUBLE_EQ(L.shadow->rect.x1 - L.shadow->rect.x0, L.frame.width());
    EXPECT_DOUBLE_EQ(L.shadow->sigma, 10);
    // A shadow that couldn't be seen is left out of the layout altogether.
    EXPECT_FALSE(cs::layout(with([](SlideSettings& s) { s.cast_shadow = true; s.shadow_opacity = 0; }), 10, 10, 1).shadow);
}

// Gives the pixel size a photo is wanted at. When filling, an extreme aspect would ask for a huge
// picture, so the longer side stops at four times the slide's.
TEST(SlideLayout, PhotoSizeIsThePlacedSizeUpToFourSlides) {
    struct Case {
        SlideSettings settings;
        std::uint64_t w, h;
        double aspect;
        Size expected;
    };
    const SlideSettings fill = with([](SlideSettings& s) { s.zoom_to_fill = true; });
    // Filling 1000 x 1000 at aspect 100 would need 100000 x 1000; the width is held to 4000 and
    // the height follows as 4000 / 100 = 40. Without filling, aspect 1e6 takes the cell, as in the
    // layout test.
    const std::vector<Case> cases = {
        {{}, 1920, 1080, 1.5, {1620, 1080}},
        {fill, 1920, 1080, 1.5, {1920, 1280}},
        {fill, 1000, 1000, 100, {4000, 40}},
        {fill, 1000, 1000, 0.01, {40, 4000}},
        {{}, 0, 0, 1, {1, 1}},
        {{}, 1000, 1000, 1e6, {1000, 1000}},
    };
    for (const auto& c : cases) EXPECT_EQ(cs::photo_size(c.settings, c.w, c.h, c.aspect), c.expected) << c.aspect;
}

// A size of zero gives a single black pixel, not an empty image.
TEST(SlideCompose, SizesAndEmptyInputs) {
    const Rgba8Image none;
    const Rgba8Image slide = cs::compose(none, nullptr, {}, 0, 0);
    EXPECT_EQ(slide.width(), 1u);
    EXPECT_EQ(slide.height(), 1u);
    EXPECT_EQ(slide(0, 0), (Rgba8{0, 0, 0, 255}));
    // Both sides shrink by the same factor: 10 × 8192 / 20000 = 4.096, rounded to 4.
    const Rgba8Image big = cs::compose(none, nullptr, {}, 20000, 10);
    EXPECT_EQ(big.width(), 8192u);
    EXPECT_EQ(big.height(), 4u);

    // A background named but not supplied, and one supplied but not named, draw nothing.
    const Rgba8Image white = Rgba8Image::filled(8, 8, Rgba8{255, 255, 255, 255});
    // The settings only name the background, while its pixels come in as a separate argument; it
    // is drawn when both are there.
    const SlideSettings named = with([](SlideSettings& s) { s.background_image = 4; s.background_opacity = 1; });
    EXPECT_EQ(cs::compose(none, nullptr, named, 8, 8), Rgba8Image::filled(8, 8, Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(cs::compose(none, &white, {}, 8, 8), Rgba8Image::filled(8, 8, Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(cs::compose(none, &white, named, 8, 8), white);

    // Without a photo the border fills its whole frame, laid out for the cell's shape.
    SlideSettings framed;
    // The shorter side is 20, so a margin of 0.25 is 5 pixels and a stroke of 0.05 is 1.
    framed.margin_left = framed.margin_right = framed.margin_top = framed.margin_bottom = 0.25;
    framed.stroke_border = true;
    framed.stroke_width = 0.05;
    framed.stroke_color = {9, 8, 7};
    const Rgba8Image bordered = cs::compose(none, nullptr, framed, 40, 20);
    for (std::size_t y = 0; y < 20; ++y)
        for (std::size_t x = 0; x < 40; ++x) {
            const bool in_frame = x >= 4 && x < 36 && y >= 4 && y < 16;  // cell (5, 5, 35, 15) grown by 1
            EXPECT_EQ(bordered(x, y), in_frame ? (Rgba8{9, 8, 7, 255}) : (Rgba8{0, 0, 0, 255})) << x << ", " << y;
        }
}

// The step overwrites the entire slide, so the pixels read afterwards show what was painted later
// than it.
TEST(SlideCompose, TheStepRunsOnceBetweenWashAndShadow) {
    const SlideSettings s = with([](SlideSettings& x) {
        margins(x, 0.2);
        x.cast_shadow = true;
        x.shadow_opacity = 1;
    });
    int calls = 0;
    const Rgba8Image photo = Rgba8Image::filled(6, 6, Rgba8{10, 20, 30, 255});
    const auto out = cs::compose_with(photo, nullptr, s, 100, 100, [&](Rgba8Image& img, const Layout& L) {
        ++calls;
        // The photo is square, so the step must be given the layout for aspect 1.
        EXPECT_EQ(L, cs::layout(s, 100, 100, 1));
        for (auto& p : img.pixels()) p = {200, 200, 200, 255};
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(out.image(0, 0), (Rgba8{200, 200, 200, 255}));  // the step's paint
    // The margins are 20 pixels and the photo ends at 80, so this pixel lies just past its lower
    // right corner, the side the default angle throws the shadow to.
    EXPECT_LT(out.image(81, 81).r, 200);                       // darkened by the shadow after it
    EXPECT_EQ(out.image(50, 50), (Rgba8{10, 20, 30, 255}));    // the photo on top
}

// Without a step the backdrop leaves out what the border and an opaque photo cover; with one
// (doing nothing) it paints the whole slide first. Every look gives the same bytes both ways.
TEST(SlideCompose, LeavingOutCoveredPixelsChangesNoByte) {
    // The largest values are 29 × 8 = 232 and 19 × 12 = 228, so nothing wraps and every pixel has
    // its own colour. A photo shifted by one pixel would therefore show.
    const Rgba8Image opaque = Rgba8Image::from_fn(30, 20, [](std::size_t x, std::size_t y) {
        return Rgba8{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 12), 77, 255};
    });
    Rgba8Image translucent = opaque;
    // One pixel is enough to make the photo no longer opaque, and the backdrop has to be painted
    // beneath it.
    translucent(3, 4).a = 128;
    const Rgba8Image none;
    const Rgba8Image tiny = Rgba8Image::filled(3, 2, Rgba8{250, 10, 10, 255});  // scaled up to its place
    // The inner lambda captures by value, as it needs nothing but these four choices. The backdrop
    // and border colours differ clearly, so a pixel wrongly left out stands out.
    const auto look = [](double margin, bool border, bool shadow, bool fill) {
        return with([=](SlideSettings& s) {
            margins(s, margin);
            s.backdrop_color = {40, 90, 140};
            s.stroke_border = border;
            s.stroke_width = 0.04;
            s.stroke_color = {250, 250, 240};
            s.cast_shadow = shadow;
            s.shadow_opacity = 0.8;
            s.zoom_to_fill = fill;
        });
    };
    struct Case {
        const char* name;
        SlideSettings settings;
        const Rgba8Image* photo;
    };
    // The rows vary what covers the backdrop: border or none, a photo that is opaque, translucent,
    // enlarged or absent, and a shadow that may show around it.
    const Case cases[] = {
        {"plain", look(0, false, false, false), &opaque},
        {"margins", look(0.1, false, false, false), &opaque},
        {"shadow without border", look(0.15, false, true, false), &opaque},
        {"border and shadow", look(0.1, true, true, false), &opaque},
        {"border, zoom to fill", look(0.1, true, false, true), &opaque},
        {"translucent photo", look(0.1, true, true, false), &translucent},
        {"translucent, no border", look(0.1, false, true, false), &translucent},
        {"scaled photo", look(0.1, true, true, false), &tiny},
        {"no photo", look(0.1, true, true, false), &none},
    };
    // A wide, a tall and a larger slide; the odd sides of 41 x 67 make centring round, where a
    // covered area is easily off by one.
    for (const auto& [w, h] : {std::pair<std::uint64_t, std::uint64_t>{64, 40}, {41, 67}, {200, 120}})
        for (const Case& c : cases) {
            const Rgba8Image whole =
                cs::compose_with(*c.photo, nullptr, c.settings, w, h, [](Rgba8Image&, const Layout&) {}).image;
            EXPECT_EQ(cs::compose(*c.photo, nullptr, c.settings, w, h), whole) << c.name << " on " << w << " x " << h;
        }
}

// The shadow must show right beside the border on the left and top as well, although its offset
// points to the lower right; the wide radius carries it there.
TEST(SlideCompose, TheShadowReachesTheBorderOnEverySide) {
    const SlideSettings s = with([](SlideSettings& x) {
        margins(x, 0.2);
        x.stroke_border = true;
        x.stroke_width = 0.02;
        x.stroke_color = {250, 250, 250};
        x.cast_shadow = true;
        x.shadow_opacity = 1;
        x.shadow_radius = 0.1;
        x.backdrop_color = {200, 200, 200};
    });
    const Rgba8Image photo = Rgba8Image::filled(6, 6, Rgba8{10, 20, 30, 255});
    const auto out = cs::compose_with(photo, nullptr, s, 200, 200, [](Rgba8Image&, const Layout&) {});
    const Rect& f = out.layout.frame;
    // With margins of 40 and a border of 4 the frame runs from 36 to 164, so the casts lose
    // nothing and stepping two pixels outwards stays on the slide.
    const auto x0 = static_cast<std::size_t>(f.x0), y0 = static_cast<std::size_t>(f.y0);
    const auto x1 = static_cast<std::size_t>(f.x1), y1 = static_cast<std::size_t>(f.y1);
    const std::size_t mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    struct Side {
        const char* name;
        std::size_t inside_x, inside_y, next_x, next_y, far_x, far_y;  // the frame's edge pixel, then outward
    };
    // x1 and y1 are exclusive: the last border pixel on the right is at x1 - 1 and the first one
    // outside at x1, whereas on the left the outside begins at x0 - 1.
    const std::vector<Side> sides = {
        {"left", x0, my, x0 - 1, my, x0 - 2, my},
        {"right", x1 - 1, my, x1, my, x1 + 1, my},
        {"top", mx, y0, mx, y0 - 1, mx, y0 - 2},
        {"bottom", mx, y1 - 1, mx, y1, mx, y1 + 1},
    };
    for (const Side& side : sides) {
        EXPECT_EQ(out.image(side.inside_x, side.inside_y), (Rgba8{250, 250, 250, 255})) << side.name;
        // The backdrop is 200 in each channel, so a lower value beside the frame can only come
        // from the shadow.
        const std::uint8_t next = out.image(side.next_x, side.next_y).r, far = out.image(side.far_x, side.far_y).r;
        EXPECT_LT(next, 200) << side.name;
        // Equality is allowed because neighbouring pixels of a soft blur can round to the same
        // byte.
        EXPECT_LE(next, far) << side.name;  // darkest beside the frame, fading outward
    }
}

// The source has one colour throughout, so scaling can't alter it and each changed pixel has the
// same expected value, whatever the destination's size.
TEST(SlideDrawImage, DrawsOnlyInsideDestinationAndClipAndBlendsByAlpha) {
    const Rgba8Image src = Rgba8Image::filled(4, 4, Rgba8{200, 100, 0, 128});
    struct Case {
        const char* name;
        Rect dest, clip;
        float opacity;
        // Half open, like the rectangles; four zeros mean that nothing may change.
        std::size_t x0, y0, x1, y1;  // the pixels changed
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A clip side that isn't finite sets no limit, while a destination that isn't finite draws
    // nothing. The scaled row runs from -4 to 12 across and is cut to the slide's 0 to 10. In the
    // row without room the clip starts at 6, exactly where the destination ends, so they share no
    // pixel.
    const std::vector<Case> cases = {
        {"same size", {2, 2, 6, 6}, {0, 0, 10, 10}, 1, 2, 2, 6, 6},
        {"clipped", {2, 2, 6, 6}, {3, 0, 5, 10}, 1, 3, 2, 5, 6},
        {"scaled up and cut by the slide", {-4, -4, 12, 4}, {0, 0, 10, 10}, 1, 0, 0, 10, 4},
        {"no room", {2, 2, 6, 6}, {6, 6, 9, 9}, 1, 0, 0, 0, 0},
        {"opacity 0", {2, 2, 6, 6}, {0, 0, 10, 10}, 0, 0, 0, 0, 0},
        {"clip not finite", {2, 2, 6, 6}, {NaN, 0, inf, 10}, 1, 2, 2, 6, 6},
        {"destination not finite", {NaN, 2, 6, 6}, {0, 0, 10, 10}, 1, 0, 0, 0, 0},
        {"empty destination", {5, 5, 5, 9}, {0, 0, 10, 10}, 1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A fresh slide for each case, so no paint is left over from the one before.
        Rgba8Image slide = Rgba8Image::filled(10, 10, Rgba8{0, 0, 0, 255});
        cs::draw_image(slide, src, c.dest, c.clip, c.opacity);
        for (std::size_t y = 0; y < 10; ++y)
            for (std::size_t x = 0; x < 10; ++x) {
                // Every pixel is compared, inside and out, so paint beyond the expected area fails
                // too.
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                // a = 128 / 255: round(0.502 × 200) = 100, round(0.502 × 100) = 50.
                EXPECT_EQ(slide(x, y), inside ? (Rgba8{100, 50, 0, 255}) : (Rgba8{0, 0, 0, 255}))
                    << c.name << " at " << x << ", " << y;
            }
    }
    Rgba8Image slide = Rgba8Image::filled(10, 10, Rgba8{0, 0, 0, 255});
    // A source without pixels must leave the slide as it was.
    cs::draw_image(slide, Rgba8Image{}, {0, 0, 10, 10}, {0, 0, 10, 10}, 1);
    EXPECT_EQ(slide, Rgba8Image::filled(10, 10, Rgba8{0, 0, 0, 255}));
}

}  // namespace
