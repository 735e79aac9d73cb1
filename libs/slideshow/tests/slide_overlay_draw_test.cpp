// Overlays drawn on slides: placement, stars against their polygon, the plate's logo and its
// failure, the watermark inside the photo, text shadows, text read back by tesseract, the
// longest overlays, keys, and drawing on several threads at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

#include "codec_logos.h"
#include "png_file.h"
#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/slideshow/overlay/draw.h"
#include "zorva/slideshow/compose.h"

namespace {

namespace ov = zorva::slideshow::overlay;
namespace zm = zorva::catalog::model;
namespace cs = zorva::slideshow::compose;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;
using ov::Anchor;
using ov::Kind;
using ov::OverlaySettings;
using ov::Rect;
using ov::RelativeTo;
using ov::SlideOverlays;

// The 3000 × 2000 size is the 3:2 shape that slide_layout takes by default, so the photo and its
// layout agree. The rating is stored as given, which lets tests pass 6 or 7 to see how values
// above five are handled. Shutter, aperture and ISO are what the {exposure} and {iso} tokens fill
// from.
zm::Photo rated(std::uint8_t rating) {
    zm::Photo p = zm::Photo::create(zm::PhotoId{3}, zm::Source::file("/Shoot/IMG_2041.JPG"), "IMG_2041.JPG", "JPG",
                                    3000, 2000, "2026-03-01T10:00:00");
    p.rating = rating;
    p.meta.shutter = "1/250";
    p.meta.aperture = 8.0f;
    p.meta.iso = 400;
    return p;
}

// The photo lives just for this call, while callers go on drawing with the result, so whatever
// resolve needs from the photo must be taken before it returns. A kept pointer would dangle.
SlideOverlays resolve_for(const OverlaySettings& s, std::uint8_t rating) {
    const zm::Photo photo = rated(rating);
    return SlideOverlays::resolve(s, &photo, zorva_test::codec_logos());
}

// Opaque black is the baseline: tests draw on one copy and compare with a fresh one, so an equal
// image means nothing was drawn.
Rgba8Image black(std::size_t w, std::size_t h) { return Rgba8Image::filled(w, h, Rgba8{0, 0, 0, 255}); }

// One margin serves all four sides, as a fraction of the slide: 0.1 on a 1000 × 600 slide is 60
// pixels on each side.
cs::Layout slide_layout(std::uint64_t w, std::uint64_t h, double margin = 0, double aspect = 1.5) {
    zorva::slideshow::settings::SlideSettings s;
    s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = margin;
    return cs::layout(s, w, h, aspect);
}

// Returns the first box of that kind, so with several texts it gives the first text's box. No
// value means the overlay has no box, which tests use as their sign that it isn't shown.
std::optional<Rect> box_of(const std::vector<ov::OverlayBox>& boxes, Kind::Item item) {
    for (const auto& b : boxes)
        if (b.kind.item == item) return b.rect;
    return std::nullopt;
}

// The box of the pixels that differ.
std::optional<Rect> changed(const Rgba8Image& a, const Rgba8Image& b) {
    // Grows from the first differing pixel. The far edges are one past the last pixel, so the
    // result compares directly with layout rectangles: a single changed pixel at (3, 5) gives {3,
    // 5, 4, 6}. Equal images give no value. The loops run over the size of a, so b must be at
    // least as large.
    std::optional<Rect> r;
    for (std::size_t y = 0; y < a.height(); ++y)
        for (std::size_t x = 0; x < a.width(); ++x)
            if (!(a(x, y) == b(x, y))) {
                const double fx = double(x), fy = double(y);
                if (!r) r = Rect{fx, fy, fx + 1, fy + 1};
                r = Rect{std::min(r->x0, fx), std::min(r->y0, fy), std::max(r->x1, fx + 1), std::max(r->y1, fy + 1)};
            }
    return r;
}

// Shared edges count as inside, so a rectangle is inside itself.
bool inside(const Rect& inner, const Rect& outer) {
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

// Writes the image and hands back its path, so a test can pass it on to an outside tool. With
// ZORVA_TEST_SCREENSHOT_DIR set, a copy also goes to that directory, which must exist because
// copy_file throws on failure. Copies keep just the file name, so each name has to be unique
// across all tests here, and overwriting lets a second run replace the first one's pictures.
std::filesystem::path save(const Rgba8Image& img, const std::filesystem::path& path) {
    zorva_test::Rgba8Picture pic{img.width(), img.height(), {}};
    for (const Rgba8& p : img.pixels()) pic.rgba.insert(pic.rgba.end(), {p.r, p.g, p.b, p.a});
    EXPECT_TRUE(zorva_test::write_png(path, pic));
    if (const char* look = std::getenv("ZORVA_TEST_SCREENSHOT_DIR"))
        std::filesystem::copy_file(path, std::filesystem::path(look) / path.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    return path;
}

OverlaySettings stars_on(Anchor anchor, double offset_x, double offset_y, RelativeTo to, double size = 0.05) {
    OverlaySettings s;
    s.rating_stars.enabled = true;
    s.rating_stars.size = size;
    s.rating_stars.placement = {anchor, offset_x, offset_y, to};
    return s;
}

// Expected corners are worked out by hand from the anchor, the offset and the clamp to the slide,
// then compared with the boxes that boxes() reports; nothing is drawn here.
TEST(SlideOverlayPlace, ItemsSitAtTheirAnchorMovedAndKeptOnTheSlide) {
    // Three stars of s = 0.05 × 600 = 30: a row 102 wide and 30 high.
    struct Case {
        const char* name;
        OverlaySettings settings;
        double x, y;
    };
    const auto L = slide_layout(1000, 600, 0.1);  // photo (60, 60, 940, 540) cut from the 3:2 fit
    // Positive offsets go right and down, so the bottom right case uses negative ones: x = 1000 −
    // 102 − 18 = 880 and y = 600 − 30 − 18 = 552. In the last two cases an offset of 1 asks for a
    // move of 600 pixels, far past the edge, and the row must stop flush with it, at x = 898 or y
    // = 0.
    const std::vector<Case> cases = {
        {"bottom right of the slide", stars_on(Anchor::BottomRight, -0.03, -0.03, RelativeTo::Slide),
         1000 - 102 - 18, 600 - 30 - 18},
        {"top left of the slide", stars_on(Anchor::TopLeft, 0.03, 0.03, RelativeTo::Slide), 18, 18},
        {"centre of the slide", stars_on(Anchor::Center, 0, 0, RelativeTo::Slide), (1000 - 102) / 2.0, (600 - 30) / 2.0},
        {"top of the photo", stars_on(Anchor::Top, 0, 0, RelativeTo::Photo), L.photo.x0 + (L.photo.width() - 102) / 2,
         L.photo.y0},
        {"bottom left of the photo", stars_on(Anchor::BottomLeft, 0, 0, RelativeTo::Photo), L.photo.x0,
         L.photo.y1 - 30},
        {"pushed off the right edge", stars_on(Anchor::Right, 1, 0, RelativeTo::Slide), 1000 - 102, (600 - 30) / 2.0},
        {"pushed off the top", stars_on(Anchor::TopRight, 0, -1, RelativeTo::Slide), 1000 - 102, 0},
    };
    for (const auto& c : cases) {
        const auto boxes = resolve_for(c.settings, 3).boxes(L);
        const auto r = box_of(boxes, Kind::Item::RatingStars);
        // Stops here when there is no box, since the lines below dereference it.
        ASSERT_TRUE(r) << c.name;
        EXPECT_DOUBLE_EQ(r->x0, c.x) << c.name;
        EXPECT_DOUBLE_EQ(r->y0, c.y) << c.name;
        // Three stars of 30 with two gaps of a fifth of a star: 3 × 30 + 2 × 6 = 102, or 3.4
        // stars.
        EXPECT_NEAR(r->width(), 3.4 * 30, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(r->height(), 30) << c.name;
    }
    // A row larger than the slide starts at its left edge.
    const auto wide = resolve_for(stars_on(Anchor::Right, 0, 0, RelativeTo::Slide), 5)
                          .boxes(slide_layout(2, 1000));
    EXPECT_EQ(box_of(wide, Kind::Item::RatingStars)->x0, 0);
}

TEST(SlideOverlayStars, RatingsAndRowsOfStars) {
    const auto L = slide_layout(600, 600);
    struct Case {
        std::uint8_t rating;
        bool enabled;
        std::optional<double> width;  // none: no stars
    };
    // The widths follow n × 30 + (n − 1) × 6: one star is 30, three are 102, five are 174. A
    // rating of 7 gives the same row as 5, so the count is capped at five. Rating 0 and a disabled
    // overlay both give no row.
    for (const Case& c : std::vector<Case>{{0, true, {}}, {1, true, 30}, {3, true, 102}, {5, true, 174},
                                           {7, true, 174}, {4, false, {}}}) {
        OverlaySettings s = stars_on(Anchor::TopLeft, 0, 0, RelativeTo::Slide);
        s.rating_stars.enabled = c.enabled;
        const SlideOverlays o = resolve_for(s, c.rating);
        const auto r = box_of(o.boxes(L), Kind::Item::RatingStars);
        EXPECT_EQ(r.has_value(), c.width.has_value()) << int(c.rating);
        if (r && c.width) EXPECT_NEAR(r->width(), *c.width, 1e-9) << int(c.rating);
        Rgba8Image img = black(600, 600);
        o.draw_front(img, L);
        // Box and drawing must agree: the image stays black exactly when no width is expected.
        EXPECT_EQ(img == black(600, 600), !c.width.has_value()) << int(c.rating);
    }
    // Without a photo there are no stars.
    EXPECT_EQ(SlideOverlays::resolve(stars_on(Anchor::TopLeft, 0, 0, RelativeTo::Slide), nullptr, zorva_test::codec_logos()).stars, 0);
}

TEST(SlideOverlayStars, ASixtyPixelStarCoversItsPolygon) {
    zorva_test::TempDir dir;
    // s = 0.1 × 600 = 60; the square at (18.25, 30.5): fractional corners on purpose.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{18.25, 30.5}, {0, 0}}) {
        OverlaySettings s = stars_on(Anchor::TopLeft, x / 600, y / 600, RelativeTo::Slide, 0.1);
        // White on black makes each pixel's brightness read directly as how much of it the star
        // covers.
        s.rating_stars.color = {255, 255, 255};
        Rgba8Image img = black(600, 600);
        const SlideOverlays o = resolve_for(s, 1);
        o.draw_front(img, slide_layout(600, 600));
        const auto r = box_of(o.boxes(slide_layout(600, 600)), Kind::Item::RatingStars);
        ASSERT_TRUE(r);
        const auto png = save(img, dir / ("star-" + std::to_string(int(x)) + ".png"));
        std::string out;
        // The script gets the picture, the corner as boxes() reports it and the star size of 60,
        // so the drawn star is checked against the reported box as well as against its shape. Its
        // output is shown when it fails.
        EXPECT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/star_area_ref.py",
                                                    zorva_test::shell_quote(png) + " " + std::to_string(r->x0) + " " +
                                                        std::to_string(r->y0) + " 60",
                                                    out))
            << out;
    }
}

// A 400 × 100 logo file.
std::filesystem::path logo_file(const zorva_test::TempDir& dir) {
    zorva_test::Rgba8Picture pic{400, 100, {}};
    for (std::size_t y = 0; y < 100; ++y)
        for (std::size_t x = 0; x < 400; ++x) {
            // A checkerboard of 50 pixel squares, inked where the column and row numbers add up to
            // an even number: (10, 10) is inked, (60, 10) is clear. Clear squares hold red with
            // zero alpha, so code that ignored alpha would show up as red.
            const bool ink = (x / 50 + y / 50) % 2 == 0;
            pic.rgba.insert(pic.rgba.end(), {255, std::uint8_t(ink ? 200 : 0), 0, std::uint8_t(ink ? 255 : 0)});
        }
    const auto path = dir / "logo.png";
    EXPECT_TRUE(zorva_test::write_png(path, pic));
    return path;
}

TEST(SlideOverlayPlate, ALogoIsScaledToThePlateHeight) {
    zorva_test::TempDir dir;
    OverlaySettings s;
    s.identity_plate.enabled = true;
    // The spaces around the path are deliberate: the image must load all the same.
    s.identity_plate.image = "  " + logo_file(dir).string() + " ";
    // Full opacity lets the ink reach the slide with its exact colour, which the pixel checks
    // below rely on.
    s.identity_plate.opacity = 1;
    const auto L = slide_layout(1920, 1080);
    const SlideOverlays o = SlideOverlays::resolve(s, nullptr, zorva_test::codec_logos());
    const auto content = o.plate(L);
    const auto* image = std::get_if<ov::PlateImage>(&content);
    ASSERT_NE(image, nullptr);
    // The size is left at its default. The plate comes out 54 high, 0.05 of 1080, and the width
    // keeps the logo's 4:1 shape: 54 × 4 = 216.
    EXPECT_EQ(image->width, 216u);
    EXPECT_EQ(image->height, 54u);
    const auto box = box_of(o.boxes(L), Kind::Item::IdentityPlate);
    ASSERT_TRUE(box);
    // The box keeps its fractional corner, 0.03 × 1080 = 32.4, while the pixels drawn are held to
    // the whole-pixel rectangle from (32, 32) to (248, 86).
    EXPECT_EQ(*box, (Rect{32.4, 32.4, 32.4 + 216, 32.4 + 54}));
    Rgba8Image img = black(1920, 1080);
    o.draw_front(img, L);
    const auto drawn = changed(img, black(1920, 1080));
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(inside(*drawn, Rect{32, 32, 32 + 216, 32 + 54})) << drawn->x0 << " " << drawn->y1;
    // Scaled by 54 / 100, a 50 pixel square becomes 27 pixels. Pixel (40, 40) is 8 into the first
    // square, which is inked; (70, 40) is 38 in, inside the second, which is clear and leaves the
    // black untouched.
    EXPECT_EQ(img(40, 40).r, 255);  // an inked square, drawn whole
    EXPECT_EQ(img(40, 40).g, 200);
    EXPECT_EQ(img(40 + 30, 40), (Rgba8{0, 0, 0, 255}));  // a clear one
    EXPECT_TRUE(s.warnings(zorva_test::codec_logos()).empty());
    // Behind the photo, the front leaves it out and draw_plate draws it.
    s.identity_plate.behind = true;
    const SlideOverlays behind = SlideOverlays::resolve(s, nullptr, zorva_test::codec_logos());
    Rgba8Image front = black(1920, 1080);
    behind.draw_front(front, L);
    EXPECT_EQ(front, black(1920, 1080));
    // Drawn onto the image just shown to be still black, so the result has to match the
    // front-drawn plate pixel for pixel.
    behind.draw_plate(front, L);
    EXPECT_EQ(front, img);
    // A plate behind the photo keeps its box, although draw_front skips it.
    EXPECT_TRUE(box_of(behind.boxes(L), Kind::Item::IdentityPlate));
}

TEST(SlideOverlayPlate, AnUnreadableImageDrawsNothingAndWarns) {
    zorva_test::TempDir dir;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before resolve reads the file.
    std::ofstream(dir / "broken.png") << "no picture";
    // Two ways to fail: a file that exists but holds no image, and a path with no file. Both must
    // give no pixels, no box and the same warning with the path in it.
    for (const auto& path : {(dir / "broken.png").string(), (dir / "missing.png").string()}) {
        OverlaySettings s;
        s.identity_plate.enabled = true;
        s.identity_plate.image = path;
        const SlideOverlays o = SlideOverlays::resolve(s, nullptr, zorva_test::codec_logos());
        const auto L = slide_layout(800, 600);
        Rgba8Image img = black(800, 600);
        o.draw_front(img, L);
        EXPECT_EQ(img, black(800, 600)) << path;
        EXPECT_FALSE(box_of(o.boxes(L), Kind::Item::IdentityPlate)) << path;
        EXPECT_EQ(s.warnings(zorva_test::codec_logos()), std::vector<std::string>{"identity plate image " + path + " can't be read; nothing is drawn"});
    }
    // A text plate shows its text.
    OverlaySettings text;
    text.identity_plate.enabled = true;
    EXPECT_TRUE(box_of(SlideOverlays::resolve(text, nullptr, zorva_test::codec_logos()).boxes(slide_layout(800, 600)), Kind::Item::IdentityPlate));
}

TEST(SlideOverlayWatermark, FollowsThePhotoRectangle) {
    OverlaySettings s;
    s.show_watermark = true;
    s.watermark.text = "Maren Holt";
    // Without a shadow the changed pixels are the letters alone, so their box can be measured
    // against the photo.
    s.watermark.shadow = false;
    const SlideOverlays o = SlideOverlays::resolve(s, nullptr, zorva_test::codec_logos());
    std::optional<Rect> previous;
    // The margins must rise, because each pass compares itself with the one before: a larger
    // margin has to bring the watermark's right edge further in and make it narrower.
    for (double margin : {0.0, 0.1, 0.3}) {
        const auto L = slide_layout(1600, 1000, margin);
        Rgba8Image img = black(1600, 1000);
        o.draw_front(img, L);
        const auto drawn = changed(img, black(1600, 1000));
        ASSERT_TRUE(drawn) << margin;
        EXPECT_TRUE(inside(*drawn, L.photo)) << margin;
        // Bottom right of the photo: it moves in and shrinks with the photo.
        EXPECT_GT(drawn->x0, L.photo.x0 + L.photo.width() / 2) << margin;
        if (previous) {
            EXPECT_LT(drawn->x1, previous->x1) << margin;
            EXPECT_LT(drawn->width(), previous->width()) << margin;
        }
        previous = drawn;
        // The reported box is the whole photo rectangle, not the smaller area the letters cover.
        EXPECT_EQ(*box_of(o.boxes(L), Kind::Item::Watermark), L.photo);
    }
    cs::Layout none = slide_layout(1600, 1000);
    // A photo of no width leaves the watermark nowhere to go, so nothing may be drawn.
    none.photo.x1 = none.photo.x0;
    Rgba8Image img = black(1600, 1000);
    o.draw_front(img, none);
    EXPECT_EQ(img, black(1600, 1000));
}

// One fully opaque text in the centre of the slide. Callers go on to edit texts[0], so exactly one
// entry is made here.
OverlaySettings one_text(std::string text, double size) {
    OverlaySettings s;
    s.texts.emplace_back();
    s.texts[0].text = std::move(text);
    s.texts[0].size = size;
    s.texts[0].opacity = 1;
    s.texts[0].placement = {Anchor::Center, 0, 0, RelativeTo::Slide};
    return s;
}

TEST(SlideOverlayText, TesseractReadsTheExposureLine) {
    zorva_test::require_tool("tesseract");
    zorva_test::TempDir dir;
    const SlideOverlays o = resolve_for(one_text("{exposure}   ISO {iso}", 0.06), 2);
    // Checked before any drawing, so a token filled wrongly isn't mistaken for a misread picture.
    // The aperture 8.0 appears as 8, and the three spaces are kept.
    ASSERT_EQ(o.texts, std::vector<std::string>{"1/250 s at f/8   ISO 400"});
    Rgba8Image img = black(1600, 1000);
    o.draw_front(img, slide_layout(1600, 1000));
    const auto png = save(img, dir / "exposure.png");
    // Mode 7 tells tesseract to treat the picture as a single line of text, and the thread limit
    // keeps it to one thread. Its messages are dropped so they can't mix with the words read.
    const auto read = zorva_test::run("OMP_THREAD_LIMIT=1 tesseract " + zorva_test::shell_quote(png) + " stdout --psm 7",
                                      zorva_test::Stderr::dropped);
    ASSERT_EQ(read.status, 0) << read.output;
    // Folds each run of spaces and newlines into one space and drops those at either end, because
    // the width of the gap before ISO needn't come back as three spaces.
    std::string words;
    for (char c : read.output) {
        if (c == '\n' || c == ' ') {
            if (!words.empty() && words.back() != ' ') words += ' ';
        } else {
            words += c;
        }
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    EXPECT_EQ(words, "1/250 s at f/8 ISO 400") << read.output;
}

TEST(SlideOverlayText, ShadowsChangeOnlyTheirBoxAndFollowTheAngle) {
    const auto L = slide_layout(1920, 1080);
    OverlaySettings plain = one_text("Lofoten", 0.1);
    plain.texts[0].color = {255, 255, 255};
    // Mid grey leaves room both ways: white letters brighten it and the shadow darkens it. On
    // black the shadow couldn't be seen.
    Rgba8Image grey = Rgba8Image::filled(1920, 1080, Rgba8{128, 128, 128, 255});
    Rgba8Image without = grey;
    const SlideOverlays po = SlideOverlays::resolve(plain, nullptr, zorva_test::codec_logos());
    // This image has the text but no shadow, so a later difference from it is the shadow's doing
    // alone.
    po.draw_front(without, L);
    const Rect text = box_of(po.boxes(L), Kind::Item::Text).value();
    // Where the ink of the text itself lies.
    double ink_x = 0, ink_y = 0, ink_n = 0;
    // Averages the positions of all changed pixels. The centre of the box wouldn't do, since
    // letters needn't be spread evenly in it.
    for (std::size_t y = 0; y < 1080; ++y)
        for (std::size_t x = 0; x < 1920; ++x)
            if (!(without(x, y) == grey(x, y))) ink_x += double(x), ink_y += double(y), ++ink_n;
    ASSERT_GT(ink_n, 0);
    ink_x /= ink_n;
    ink_y /= ink_n;
    struct Case {
        double angle, radius;
        double dx, dy;  // where the darkening leans, by sign
    };
    // Angles run anticlockwise while y grows downwards: 90 degrees leans up, so dy is −1, and −45
    // leans right and down. The last two cases keep the angle and try a wide blur and none at all.
    for (const Case& c : std::vector<Case>{{-45, 0.004, 1, 1}, {0, 0.004, 1, 0}, {90, 0.004, 0, -1}, {-45, 0.05, 1, 1},
                                           {-45, 0, 1, 1}}) {
        OverlaySettings shadowed = plain;
        shadowed.texts[0].shadow = {true, 1, 0.01, c.radius, c.angle};
        Rgba8Image with = grey;
        const SlideOverlays so_ = SlideOverlays::resolve(shadowed, nullptr, zorva_test::codec_logos());
        so_.draw_front(with, L);
        // The shadow box: the text moved by d = 10.8 along the angle, padded by 3 sigma.
        const double d = 1080 * 0.01, theta = c.angle * M_PI / 180, sigma = 1080 * c.radius / 2;
        const double pad = std::ceil(3 * sigma);
        const double sx = text.x0 + d * std::cos(theta), sy = text.y0 - d * std::sin(theta);
        const Rect shadow_box{std::floor(sx - pad), std::floor(sy - pad), std::ceil(sx + text.width() + pad),
                              std::ceil(sy + text.height() + pad)};
        const auto diff = changed(with, without);
        ASSERT_TRUE(diff) << c.angle;
        EXPECT_TRUE(inside(*diff, shadow_box)) << c.angle << " " << c.radius;
        // Here sigma is 1080 × 0.05 / 2 = 27, and three of them make 81.
        if (c.radius == 0.05) EXPECT_EQ(pad, 81);
        // The darkening, weighted by how much, leans along the angle by about d.
        double sum_x = 0, sum_y = 0, n = 0, n_dark = 0;
        // Looks only at pixels darker than without the shadow and weights each by how much darker
        // it is, so the faint rim of a blur counts for little.
        for (std::size_t y = 0; y < 1080; ++y)
            for (std::size_t x = 0; x < 1920; ++x)
                if (with(x, y).r < without(x, y).r) {
                    ++n_dark;
                    const double dark = double(without(x, y).r - with(x, y).r);
                    sum_x += dark * double(x), sum_y += dark * double(y), n += dark;
                }
        ASSERT_GT(n, 0);
        const double lean_x = sum_x / n - ink_x, lean_y = sum_y / n - ink_y;
        const double want_x = d * std::cos(theta), want_y = -d * std::sin(theta);
        // The opaque letters hide part of the shadow, so the centre of what stays visible isn't
        // exactly d away. Half of d, 5.4 pixels, is allowed for that.
        EXPECT_NEAR(lean_x, want_x, 0.5 * d) << c.angle << " " << c.radius;
        EXPECT_NEAR(lean_y, want_y, 0.5 * d) << c.angle << " " << c.radius;
        // Checks the direction by sign: the product is positive when the lean goes the way dx and
        // dy point.
        EXPECT_GT(lean_x * c.dx + lean_y * c.dy, 0) << c.angle;
        // Unblurred, the shadow is the text's own shape moved: no more pixels than its ink.
        if (c.radius == 0) EXPECT_LE(n_dark, ink_n) << c.angle;
        // The text box does not grow with its shadow.
        EXPECT_EQ(box_of(so_.boxes(L), Kind::Item::Text), text);
    }
}

TEST(SlideOverlayText, HiddenAndBlankTextsAreNeitherDrawnNorBoxed) {
    const auto L = slide_layout(800, 600);
    // Spaces alone and an opacity of zero are two separate reasons to leave a text out. The lambda
    // is called on the spot, to change the opacity inside the list.
    for (const auto& s : {one_text("   ", 0.05), [] {
                              auto t = one_text("visible", 0.05);
                              t.texts[0].opacity = 0;
                              return t;
                          }()}) {
        const SlideOverlays o = SlideOverlays::resolve(s, nullptr, zorva_test::codec_logos());
        Rgba8Image img = black(800, 600);
        o.draw_front(img, L);
        EXPECT_EQ(img, black(800, 600));
        EXPECT_TRUE(o.boxes(L).empty());
    }
    // An empty token fills to nothing too.
    EXPECT_TRUE(resolve_for(one_text("{caption}", 0.05), 1).boxes(L).empty());
}

TEST(SlideOverlayText, SixteenLongOverlaysFinish) {
    OverlaySettings s;
    std::string long_text;
    // Each round adds 10 characters, 1000 in all, but 写 takes three bytes in UTF-8, so the string
    // is 1200 bytes long.
    for (int i = 0; i < 100; ++i) long_text += "Lofoten 写 ";
    for (std::size_t i = 0; i < 16; ++i) {
        s.texts.emplace_back();
        s.texts[i].text = long_text;
        s.texts[i].size = 0.3;
        s.texts[i].shadow.on = true;
        // The nine anchors are used in turn, so from the tenth text on they repeat and the
        // overlays pile up.
        s.texts[i].placement.anchor = static_cast<Anchor>(i % 9);
    }
    // Sanitizing must leave the text whole. Otherwise the drawing below would be timed on shorter
    // texts than intended.
    ASSERT_EQ(s.sanitized().texts[0].text, long_text);
    const SlideOverlays o = SlideOverlays::resolve(s, nullptr, zorva_test::codec_logos());
    Rgba8Image img = black(1920, 1080);
    const auto start = std::chrono::steady_clock::now();
    o.draw_front(img, slide_layout(1920, 1080));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The time is printed, not checked; the test asks just that the drawing ends and leaves
    // something on the slide.
    std::cout << "16 overlays of 1000 characters at 0.3 on 1920 x 1080: " << seconds << " s\n";
    EXPECT_NE(img, black(1920, 1080));
}

TEST(SlideOverlayKey, FollowsTheTextsAndTheStarCount) {
    OverlaySettings s = one_text("{file}", 0.05);
    const auto key = [&](std::uint8_t rating, const OverlaySettings& with) {
        return resolve_for(with, rating).key();
    };
    EXPECT_EQ(key(3, s), key(3, s));
    EXPECT_NE(key(3, s), key(4, s));  // the stars are off, the count still counts
    // Both ratings count as five stars and the text doesn't mention the rating, so the keys must
    // match.
    EXPECT_EQ(key(6, s), key(5, s));
    OverlaySettings with_rating = one_text("{rating}", 0.05);
    // Now the text itself shows the rating, so 6 and 5 must differ although both give five stars.
    EXPECT_NE(key(6, with_rating), key(5, with_rating));
    EXPECT_NE(key(3, s), key(3, one_text("{name}", 0.05)));
    EXPECT_NE(key(3, s), SlideOverlays::resolve(s, nullptr, zorva_test::codec_logos()).key());
    // The same words at another size also need a new key, so the key covers the settings and not
    // just the filled texts.
    OverlaySettings bigger = s;
    bigger.texts[0].size = 0.06;
    EXPECT_NE(key(3, s), key(3, bigger));
}

TEST(SlideOverlayDraw, FourThreadsDrawTheSameBytes) {
    zorva_test::TempDir dir;
    OverlaySettings s = one_text("{file} · {exposure}", 0.05);
    s.texts[0].shadow = {true, 0.8, 0.01, 0.01, -45};
    s.identity_plate = {true, "", logo_file(dir).string(), 0.08, {255, 255, 255}, 0.9};
    s.rating_stars.enabled = true;
    s.show_watermark = true;
    s.watermark.text = "© Maren Holt";
    // All threads share this one const object, so draw_front must not change anything in it
    // without guarding it.
    const SlideOverlays o = resolve_for(s, 4);
    const auto L = slide_layout(1280, 720, 0.05);
    // The vector gets its full size before the threads start and isn't resized, so each thread's
    // reference stays valid. Every thread writes to its own element alone.
    std::vector<Rgba8Image> out(4, Rgba8Image::filled(1280, 720, Rgba8{40, 60, 80, 255}));
    std::vector<std::thread> threads;
    // img is a reference, so the capture refers to the vector's element and outlives the loop step
    // that started the thread.
    for (auto& img : out) threads.emplace_back([&] {
        // Three rounds each make it likelier that the draws overlap. Each round starts on a new
        // image, so earlier drawing doesn't build up.
        for (int k = 0; k < 3; ++k) {
            Rgba8Image again = Rgba8Image::filled(1280, 720, Rgba8{40, 60, 80, 255});
            o.draw_front(again, L);
            img = std::move(again);
        }
    });
    // The images may be read only once every thread has been joined.
    for (auto& t : threads) t.join();
    for (const auto& img : out) EXPECT_EQ(img, out[0]);
    // Four untouched images would also be equal, so this makes sure something was drawn.
    EXPECT_NE(out[0], Rgba8Image::filled(1280, 720, Rgba8{40, 60, 80, 255}));
}

}  // namespace

namespace {

// A photo-like picture: a sky, a hill and a sun.
Rgba8Image landscape(std::size_t w, std::size_t h) {
    // Works in fractions of the width and height, so the same scene appears at any size. The sun
    // is tested first and would win over the hill. No colour here is black, which keeps the
    // picture distinct from a black backdrop.
    return Rgba8Image::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        const double fx = double(x) / double(w), fy = double(y) / double(h);
        const double hill = 0.62 + 0.08 * std::sin(fx * 6.0);
        const double sun = std::hypot(fx - 0.7, fy - 0.3);
        if (sun < 0.08) return Rgba8{250, 220, 120, 255};
        if (fy > hill) return Rgba8{std::uint8_t(40 + 40 * fy), std::uint8_t(110 - 30 * fy), 50, 255};
        return Rgba8{std::uint8_t(90 + 80 * fy), std::uint8_t(140 + 60 * fy), 220, 255};
    });
}

// The slide as a render makes it: composition with the plate as the behind step, then the front.
Rgba8Image slide(const zorva::slideshow::settings::SlideSettings& layout, const SlideOverlays& o, std::uint64_t w,
                 std::uint64_t h) {
    // The photo is made at the size the layout asks for, with the same 1.5 shape that the tests
    // pass to cs::layout, so boxes worked out there fit this slide.
    const auto size = cs::photo_size(layout, w, h, 1.5);
    const Rgba8Image photo = landscape(size.width, size.height);
    // The plate goes in during composition when it is set behind, and draw_front leaves such a
    // plate out; a front plate is left to draw_front. Either way it is drawn once.
    auto composed = cs::compose_with(photo, nullptr, layout, w, h, [&](Rgba8Image& img, const cs::Layout& L) {
        if (o.settings.identity_plate.behind) o.draw_plate(img, L);
    });
    o.draw_front(composed.image, composed.layout);
    // A member of a local isn't moved by itself on return, so without std::move all the pixels
    // would be copied.
    return std::move(composed.image);
}

TEST(SlideOverlayLook, DefaultGalleryAnchorsAndShadows) {
    zorva_test::TempDir dir;
    const zm::Photo photo = [] {
        zm::Photo p = rated(4);
        p.meta.title = "Reine at dawn";
        p.captured = "2026-01-14T05:58:48";
        return p;
    }();
    // The defaults: the photo on black with its file name.
    OverlaySettings defaults;
    defaults.texts.emplace_back();
    const Rgba8Image plain = slide({}, SlideOverlays::resolve(defaults, &photo, zorva_test::codec_logos()), 1920, 1080);
    save(plain, dir / "look-default.png");
    // A 3:2 photo fitted to a height of 1080 is at most 1620 wide, which leaves at least 150
    // pixels of backdrop on each side. Pixel x = 5 is therefore backdrop.
    EXPECT_EQ(plain(5, 540), (Rgba8{0, 0, 0, 255}));

    // A gallery wall: a warm wall, a wide mat, a thin frame, a shadow, a caption and a plate.
    zorva::slideshow::settings::SlideSettings wall;
    wall.backdrop_color = {214, 206, 190};
    wall.margin_left = wall.margin_right = wall.margin_top = 0.12;
    wall.margin_bottom = 0.2;
    wall.link_margins = false;
    wall.stroke_border = true;
    wall.stroke_color = {30, 24, 20};
    wall.stroke_width = 0.008;
    wall.cast_shadow = true;
    wall.shadow_opacity = 0.5;
    wall.color_wash = true;
    wall.wash_color = {255, 244, 220};
    wall.wash_opacity = 0.5;
    OverlaySettings label;
    label.texts.push_back({"{title} · {date}", 0.028, {60, 50, 40}, 1, {Anchor::Bottom, 0, -0.07, RelativeTo::Slide}});
    label.texts.push_back({"{exposure}   ISO {iso}", 0.02, {90, 80, 70}, 1, {Anchor::Bottom, 0, -0.035, RelativeTo::Slide}});
    label.identity_plate.enabled = true;
    label.identity_plate.color = {80, 70, 60};
    label.rating_stars.enabled = true;
    label.rating_stars.color = {120, 100, 60};
    const Rgba8Image gallery = slide(wall, SlideOverlays::resolve(label, &photo, zorva_test::codec_logos()), 1920, 1080);
    save(gallery, dir / "look-gallery.png");
    // Two texts, the plate and the stars make four boxes.
    EXPECT_EQ(SlideOverlays::resolve(label, &photo, zorva_test::codec_logos()).boxes(cs::layout(wall, 1920, 1080, 1.5)).size(), 4u);

    // The nine anchors, each a text naming itself, on the slide and on the photo.
    for (RelativeTo to : {RelativeTo::Slide, RelativeTo::Photo}) {
        OverlaySettings nine;
        // The order has to match the values of Anchor, since the index is cast to it below. The
        // checks on boxes 0, 4 and 8 rely on the same order for top left, centre and bottom right.
        const char* names[] = {"topLeft", "top", "topRight", "left", "center", "right", "bottomLeft", "bottom", "bottomRight"};
        for (int a = 0; a < 9; ++a)
            nine.texts.push_back({names[a], 0.035, {255, 255, 255}, 1, {static_cast<Anchor>(a), 0, 0, to}, {true}});
        zorva::slideshow::settings::SlideSettings framed;
        // The margin sets the photo's rectangle apart from the slide's, so an overlay placed
        // against the wrong one would miss its edge.
        framed.margin_left = framed.margin_right = framed.margin_top = framed.margin_bottom = 0.08;
        const SlideOverlays o = SlideOverlays::resolve(nine, &photo, zorva_test::codec_logos());
        save(slide(framed, o, 1600, 1000), dir / (to == RelativeTo::Slide ? "look-anchors-slide.png" : "look-anchors-photo.png"));
        const auto L = cs::layout(framed, 1600, 1000, 1.5);
        const auto boxes = o.boxes(L);
        ASSERT_EQ(boxes.size(), 9u);
        const Rect& ref = to == RelativeTo::Photo ? L.photo : L.slide;
        for (const auto& b : boxes) EXPECT_TRUE(inside(b.rect, ref)) << b.kind.id();
        EXPECT_DOUBLE_EQ(boxes[0].rect.x0, ref.x0);
        EXPECT_DOUBLE_EQ(boxes[8].rect.y1, ref.y1);
        // The two edges of a centred box add up to the same as the two edges of its reference,
        // which compares the centres without halving.
        EXPECT_DOUBLE_EQ(boxes[4].rect.x0 + boxes[4].rect.x1, ref.x0 + ref.x1);
    }

    // Text shadows at 0, 90 and -45 degrees.
    for (double angle : {0.0, 90.0, -45.0}) {
        OverlaySettings shadowed = one_text("Shadow " + std::to_string(int(angle)), 0.12);
        shadowed.texts[0].shadow = {true, 0.9, 0.012, 0.006, angle};
        Rgba8Image img = Rgba8Image::filled(1200, 600, Rgba8{200, 200, 205, 255});
        SlideOverlays::resolve(shadowed, nullptr, zorva_test::codec_logos()).draw_front(img, slide_layout(1200, 600));
        save(img, dir / ("look-shadow-" + std::to_string(int(angle)) + ".png"));
    }
}

}  // namespace
