// Composed slides checked by numpy: the photo's box, the border ring, the wash formula, the
// shadow's darkest point and the symmetric crop of zoom to fill, on slides of four shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "png_file.h"
#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "zorva/slideshow/compose.h"

namespace {

using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;
using zorva::slideshow::compose::Layout;
using zorva::slideshow::compose::Rect;
using zorva::slideshow::settings::Rgb;
using zorva::slideshow::settings::SlideSettings;
namespace cs = zorva::slideshow::compose;

// Channels are either 0 or 255, so the five colours are far apart from each other and from the
// backdrops used below.
constexpr Rgba8 FRAME{255, 0, 255, 255};
constexpr Rgba8 TOP_LEFT{255, 0, 0, 255};
constexpr Rgba8 TOP_RIGHT{0, 255, 0, 255};
constexpr Rgba8 BOTTOM_LEFT{0, 0, 255, 255};
constexpr Rgba8 BOTTOM_RIGHT{255, 255, 0, 255};

// Four coloured quadrants inside a 1-pixel frame.
Rgba8Image quadrants(std::size_t w, std::size_t h) {
    return Rgba8Image::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        // Tested before the quadrants, so a photo two pixels wide or high is all frame. The frame
        // marks the photo's outermost pixels and disappears on a side that is cropped.
        if (x == 0 || y == 0 || x + 1 == w || y + 1 == h) return FRAME;
        const bool left = x < w / 2, top = y < h / 2;
        return top ? (left ? TOP_LEFT : TOP_RIGHT) : (left ? BOTTOM_LEFT : BOTTOM_RIGHT);
    });
}

struct Shape {
    std::uint64_t w, h;
};
// A wide slide, a square one, one so small that rounding decides everything, and a very narrow
// one.
const std::vector<Shape> SHAPES = {{1920, 1080}, {1000, 1000}, {4, 4}, {50, 1000}};

std::string name_of(const Shape& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// Hands composed slides to the Python script through PNG files kept in its own directory. A failed
// write or script run is recorded as a failure of the current test, and the test goes on.
class Checker {
public:
    // Writes the slide and runs the script on it; the script's output is returned.
    std::string check(const Rgba8Image& slide, const std::string& name, const std::string& args) {
        // The pixels' bytes copied as they lie, not inserted four at a time by a loop at the
        // tests' optimisation.
        static_assert(sizeof(Rgba8) == 4);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(slide.pixels().data());
        const zorva_test::Rgba8Picture pic{slide.width(), slide.height(),
                                           std::vector<std::uint8_t>(bytes, bytes + 4 * slide.pixels().size())};
        const auto path = dir_ / (name + ".png");
        // An EXPECT, because the ASSERT macros return without a value and can't be used in a
        // function that returns a string.
        EXPECT_TRUE(zorva_test::write_png(path, pic, zorva_test::PNG_FASTEST));
        // When the variable is set, a copy of each picture is kept for viewing. Names must differ
        // between pictures, since a later one replaces an earlier one of the same name.
        if (const char* look = std::getenv("ZORVA_TEST_SCREENSHOT_DIR"))
            std::filesystem::copy_file(path, std::filesystem::path(look) / (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        std::string out;
        // The first word of `args` is the script's mode, and the path is put in right after it:
        // "bbox 30 30 30" becomes "bbox", the quoted path, then " 30 30 30". `args` must therefore
        // not start with a space.
        const std::string mode = args.substr(0, args.find(' '));
        // One interpreter for all of a suite's checks.
        EXPECT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/slide_check.py",
                                                    mode + " " + zorva_test::shell_quote(path) + args.substr(mode.size()),
                                                    out))
            << name;
        return out;
    }

private:
    zorva_test::TempDir dir_;
};

// Every number brings its own leading space, so lists can be joined to a mode or to each other as
// they are: "ring" + nums({2}) is "ring 2.000000".
std::string nums(std::initializer_list<double> values) {
    std::string out;
    for (double v : values) out += " " + std::to_string(v);
    return out;
}
std::string rect(const Rect& r) { return nums({r.x0, r.y0, r.x1, r.y1}); }
std::string rgb(const Rgb& c) { return nums({double(c[0]), double(c[1]), double(c[2])}); }
// The alpha is dropped, so both overloads give the script three numbers.
std::string rgb(const Rgba8& c) { return nums({double(c.r), double(c.g), double(c.b)}); }

// Made at the size the layout wants for this slide, so that the quadrants aren't blurred by
// needless scaling.
Rgba8Image photo_for(const SlideSettings& s, const Shape& shape, double aspect) {
    const auto size = cs::photo_size(s, shape.w, shape.h, aspect);
    return quadrants(size.width, size.height);
}

// The four margins all differ, so two sides mixed up would move the box away from where the script
// looks for it.
TEST(SlideComposeNumpy, ThePhotosBoxIsTheLayoutsPhoto) {
    Checker checker;
    for (const Shape& shape : SHAPES) {
        for (double aspect : {1.5, 0.6}) {
            SlideSettings s;
            s.backdrop_color = {30, 30, 30};
            s.link_margins = false;
            s.margin_left = 0.05;
            s.margin_top = 0.1;
            s.margin_right = 0.2;
            s.margin_bottom = 0.02;
            const Rgba8Image photo = photo_for(s, shape, aspect);
            // compose_with is called with an idle step because it returns the layout along with
            // the image.
            const auto composed = cs::compose_with(photo, nullptr, s, shape.w, shape.h, [](Rgba8Image&, const Layout&) {});
            checker.check(composed.image, "box-" + name_of(shape) + "-" + std::to_string(aspect),
                          "bbox" + rgb(s.backdrop_color) + rect(composed.layout.photo));
        }
    }
}

// The margin of 0.1 is wider than the border of 0.03, which leaves a strip outside the ring where
// the backdrop or the wash can be seen.
TEST(SlideComposeNumpy, TheBorderIsARingWithBackdropOrWashOutside) {
    Checker checker;
    for (const Shape& shape : SHAPES) {
        for (bool washed : {false, true}) {
            SlideSettings s;
            s.backdrop_color = {20, 40, 60};
            s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = 0.1;
            s.stroke_border = true;
            s.stroke_color = {250, 250, 250};
            s.stroke_width = 0.03;
            s.color_wash = washed;
            s.wash_color = {200, 10, 100};
            s.wash_opacity = 0.9;
            s.wash_angle = 30;
            const Rgba8Image photo = photo_for(s, shape, 1.5);
            const auto c = cs::compose_with(photo, nullptr, s, shape.w, shape.h, [](Rgba8Image&, const Layout&) {});
            const double u = double(std::min(shape.w, shape.h));
            // Worked out apart from the layout: 0.03 of 1080 is 32.4, rounded to 32, and 0.03 of
            // 50 is 1.5, rounded to 2. On 4 x 4 it is 0.12, which would round to 0, so the border
            // is held to 1.
            const double width = std::max(std::round(0.03 * u), 1.0);
            const std::string name = "ring-" + name_of(shape) + (washed ? "-wash" : "");
            checker.check(c.image, name, "ring" + rgb(s.stroke_color) + nums({width}) + rect(c.layout.frame) + rect(c.layout.photo));
            // A wash leaves no single colour outside the frame, so the bounding box against the
            // backdrop works only without one; the washed slide is compared with the formula
            // instead, given the frame.
            if (washed) {
                const std::string out = checker.check(c.image, name, "wash" + nums({30, 0.9}) + rgb(s.wash_color) +
                                                                         rgb(s.backdrop_color) + rect(c.layout.frame));
                // The script's output must mention the wash as well.
                EXPECT_NE(out.find("wash"), std::string::npos) << out;
            } else {
                // A name of its own, so this picture doesn't replace the ring's.
                checker.check(c.image, name + "-box", "bbox" + rgb(s.backdrop_color) + rect(c.layout.frame));
            }
        }
    }
}

// The angles include a negative one and one beyond 90, where a wrong sign in the direction would
// show. Without photo or border the whole slide can be compared.
TEST(SlideComposeNumpy, TheWashFollowsItsFormula) {
    Checker checker;
    for (const Shape& shape : SHAPES) {
        for (double angle : {90.0, 0.0, -45.0, 160.0}) {
            SlideSettings s;
            s.backdrop_color = {10, 200, 30};
            s.color_wash = true;
            s.wash_color = {250, 250, 0};
            s.wash_opacity = 1;
            s.wash_angle = angle;
            const Rgba8Image slide = cs::compose(Rgba8Image{}, nullptr, s, shape.w, shape.h);
            checker.check(slide, "wash-" + name_of(shape) + "-" + std::to_string(int(angle)),
                          "wash" + nums({angle, 1}) + rgb(s.wash_color) + rgb(s.backdrop_color));
        }
    }
    // At 90 the top row is nearly the wash colour, the bottom row nearly untouched.
    SlideSettings s;
    // The default backdrop is black, so a channel shows the strength of the wash directly, up to
    // 200. The bounds allow three levels at either end, because the outermost pixels needn't reach
    // the full value or zero.
    s.color_wash = true;
    s.wash_opacity = 1;
    s.wash_color = {200, 200, 200};
    const Rgba8Image slide = cs::compose(Rgba8Image{}, nullptr, s, 100, 100);
    EXPECT_GE(slide(50, 0).r, 197);
    EXPECT_LE(slide(50, 99).r, 3);
    // At 0 the strong end is on the right, so angles turn anticlockwise from there to the top at
    // 90.
    s.wash_angle = 0;
    const Rgba8Image right = cs::compose(Rgba8Image{}, nullptr, s, 100, 100);
    EXPECT_GE(right(99, 50).r, 197);
    EXPECT_LE(right(0, 50).r, 3);
}

TEST(SlideComposeNumpy, TheShadowsDarkestPointIsTheFrameMovedAlongTheAngle) {
    Checker checker;
    for (const Shape& shape : SHAPES) {
        for (double angle : {0.0, 90.0, -45.0}) {
            SlideSettings s;
            // On white, anything darker is the shadow.
            s.backdrop_color = {255, 255, 255};
            s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = 0.2;
            s.cast_shadow = true;
            s.shadow_opacity = 1;
            s.shadow_offset = 0.05;
            s.shadow_radius = 0.02;
            s.shadow_angle = angle;
            // No photo: the shadow is seen whole.
            const auto c = cs::compose_with(Rgba8Image{}, nullptr, s, shape.w, shape.h, [](Rgba8Image&, const Layout&) {});
            // The offset is a fraction of the shorter side: 0.05 of 1080 is 54 pixels.
            const double u = double(std::min(shape.w, shape.h)), d = 0.05 * u, a = angle * M_PI / 180;
            const Rect& f = c.layout.frame;
            // The blur is even on all sides, so the darkest point is the frame's centre moved by
            // the offset. The sine is subtracted because y grows downwards: at 90 degrees the
            // shadow goes up.
            checker.check(c.image, "shadow-" + name_of(shape) + "-" + std::to_string(int(angle)),
                          "shadow" + nums({(f.x0 + f.x1) / 2 + d * std::cos(a), (f.y0 + f.y1) / 2 - d * std::sin(a)}));
        }
    }
}

// The two quadrants along the line can be of equal length only if the same amount is cut from both
// ends.
TEST(SlideComposeNumpy, ZoomToFillCropsSymmetrically) {
    Checker checker;
    for (const Shape& shape : SHAPES) {
        for (double aspect : {1.5, 0.5}) {
            SlideSettings s;
            s.zoom_to_fill = true;
            const Rgba8Image photo = photo_for(s, shape, aspect);
            const auto c = cs::compose_with(photo, nullptr, s, shape.w, shape.h, [](Rgba8Image&, const Layout&) {});
            const Rect& p = c.layout.placed;
            const std::string name = "fill-" + name_of(shape) + "-" + std::to_string(aspect);
            // The cropped direction shows two quadrants and no frame along a line through them.
            if (p.height() > double(shape.h)) {
                checker.check(c.image, name, "halves y " + std::to_string(shape.w / 4) + rgb(TOP_LEFT) + rgb(BOTTOM_LEFT));
            } else if (p.width() > double(shape.w)) {
                checker.check(c.image, name, "halves x " + std::to_string(shape.h / 4) + rgb(TOP_LEFT) + rgb(TOP_RIGHT));
            }
            // Whatever is cropped, the visible part must fill the cell exactly.
            EXPECT_EQ(c.layout.photo, c.layout.cell) << name;
        }
    }
}

}  // namespace
