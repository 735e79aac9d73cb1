/*
 * Checks the overlays drawn over a rendered picture: mask views, the point colour range, spots and
 * the HDR range bands. An Overlay holds one of several kinds; it yields a key, can name a mask and
 * can adjust the settings before rendering, and apply then recolours the finished 8-bit pixels in
 * place. HDR range is the exception, drawn by hdr_range from unclamped float data. Expected pixels
 * are exact bytes, so the blend weights, rounding and alpha handling are all pinned down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "zorva/color/matrix.h"
#include "zorva/color/perceptual.h"
#include "zorva/color/transfer.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/visualize.h"

namespace {

using namespace zorva::pipeline::visualize;
namespace ds = zorva::develop::settings;
using zorva::pipeline::Plan;
using zorva::raster::Plane;
using zorva::raster::Rgba8;
using zorva::raster::Rgba8Image;

// Pixels are listed row by row, and the list must hold w · h of them.
Rgba8Image picture(std::size_t w, std::size_t h, std::vector<Rgba8> px) { return Rgba8Image(w, h, px); }
Plane plane(std::size_t w, std::size_t h, std::vector<float> v) { return Plane(w, h, v); }

// Fills in just the settings and the scale. The spots tests pass a small scale because it
// determines the blur; the other tests keep the default.
Plan plan_of(ds::DevelopSettings d = {}, double scale = 1000) {
    Plan p;
    p.settings = std::make_shared<const ds::DevelopSettings>(std::move(d));
    p.scale = scale;
    return p;
}

// Copies the pixels into a vector, which compares with an expected list in a single EXPECT_EQ.
std::vector<Rgba8> pixels(const Rgba8Image& img) { return {img.pixels().begin(), img.pixels().end()}; }

TEST(Overlay, Keys) {
    const Rgb8 rgb{0x12, 0x34, 0x56};
    struct Case {
        std::string name;
        Overlay overlay;
        std::uint64_t key;
    };
    // A mask key packs its fields side by side: kind from bit 60, amount from bit 44, the 24
    // colour bits from bit 20, view from bit 16 and the mask id in the low 16 bits. The small
    // kinds add their value to a base instead: 4096 + 3 = 4099 for a point colour, 8192 + 250 =
    // 8442 for spots. Mask amounts stop at 100, the spots value does not.
    const std::vector<Case> cases{
        {"none", {NoOverlay{}}, 0},
        {"point_colour_3", {PointColorRange{3}}, 4099},
        {"spots_uncapped", {Spots{250}}, 8442},
        {"single_mask", {SingleMask{rgb, 40, MaskView::ImageOnWhite, 0xBEEF}},
         (3ull << 60) | (40ull << 44) | (0x123456ull << 20) | (3ull << 16) | 0xBEEF},
        {"single_mask_amount_capped", {SingleMask{rgb, 250, MaskView::WhiteOnBlack, 7}},
         (3ull << 60) | (100ull << 44) | (0x123456ull << 20) | (4ull << 16) | 7},
        {"all_masks", {AllMasks{{255, 255, 255}, 100, MaskView::ColorOnBw}},
         (5ull << 60) | (100ull << 44) | (0xFFFFFFull << 20) | (1ull << 16)},
        {"hdr_range", {HdrRange{}}, 16384},
    };
    for (const Case& c : cases) EXPECT_EQ(c.overlay.key(), c.key) << c.name;
    // Amounts above 100 draw the same picture, so they must share a key.
    EXPECT_EQ((Overlay{SingleMask{rgb, 250, MaskView::Color, 1}}).key(), (Overlay{SingleMask{rgb, 100, MaskView::Color, 1}}).key());
}

TEST(MaskView, NamesAndCycle) {
    const std::vector<std::pair<std::string, MaskView>> names{{"color", MaskView::Color},
                                                              {"colorOnBw", MaskView::ColorOnBw},
                                                              {"imageOnBlack", MaskView::ImageOnBlack},
                                                              {"imageOnWhite", MaskView::ImageOnWhite},
                                                              {"whiteOnBlack", MaskView::WhiteOnBlack}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(parse_mask_view(names[i].first), names[i].second);
        // The names are listed in cycle order, and the modulo makes the last view lead back to the
        // first.
        EXPECT_EQ(next(names[i].second), names[(i + 1) % names.size()].second);
    }
    // Names are case sensitive.
    EXPECT_FALSE(parse_mask_view("Color").has_value());
    EXPECT_FALSE(parse_mask_view("").has_value());
}

TEST(Overlay, MaskNamesAMaskWithComponents) {
    ds::DevelopSettings d;
    ds::Mask empty;
    empty.id = 4;
    ds::Mask drawn;
    drawn.id = 5;
    drawn.components.push_back(ds::MaskComponent{});
    d.masks = {empty, drawn};
    const auto single = [](std::uint16_t id) { return Overlay{SingleMask{{}, 100, MaskView::Color, id}}; };
    // The result points into d.masks itself, so it is valid just as long as that vector is neither
    // resized nor destroyed.
    EXPECT_EQ(single(5).mask(d), &d.masks[1]);
    // Mask 4 exists but has no components, so it counts as no mask, the same as the unknown id 6.
    EXPECT_EQ(single(4).mask(d), nullptr);
    EXPECT_EQ(single(6).mask(d), nullptr);
    EXPECT_EQ((Overlay{AllMasks{}}).mask(d), nullptr);
}

TEST(Overlay, PointColourOverlayRendersTheRangeUnshifted) {
    ds::DevelopSettings d;
    d.point_colors().resize(2);
    d.point_colors()[1].hue_shift = 30;
    d.point_colors()[1].variance = -10;
    const auto doc = std::make_shared<const ds::DevelopSettings>(d);
    // The overlay has to select colours as they were before the shift, so the adjusted copy drops
    // the shifts of entry 1 and keeps its range. The shared original must stay as it was.
    const auto adjusted = adjust_settings(Overlay{PointColorRange{1}}, doc);
    ASSERT_NE(adjusted, doc);
    EXPECT_TRUE(adjusted->point_colors()[1].is_neutral());
    EXPECT_EQ(adjusted->point_colors()[1].range, d.point_colors()[1].range);
    EXPECT_EQ(doc->point_colors()[1].hue_shift, 30);
    EXPECT_EQ(adjust_settings(Overlay{PointColorRange{0}}, doc), doc);  // nothing to remove
    // Index 2 is past the end of the two entries. Here and for overlays of another kind the same
    // pointer comes back, with no copy made.
    EXPECT_EQ(adjust_settings(Overlay{PointColorRange{2}}, doc), doc);
    EXPECT_EQ(adjust_settings(Overlay{Spots{50}}, doc), doc);
}

// Three pixels under the alphas 1, 0.5 and 0, in each view, colour red at 50 percent.
TEST(Visualize, MaskViews) {
    const std::vector<Rgba8> src{{100, 150, 200, 7}, {10, 20, 30, 9}, {60, 70, 80, 0}};
    const Plane alpha = plane(3, 1, {1.0f, 0.5f, 0.0f});
    struct Case {
        MaskView view;
        std::vector<Rgba8> want;
    };
    // The colour views blend with weight alpha · 0.5. First pixel, Color: red (100 + 255) / 2 =
    // 177.5, stored as 178. Second pixel: weight 0.25, so red is 0.75 · 10 + 0.25 · 255 = 71.25,
    // stored as 71. ColorOnBw does the same over the luma, 142.98 for the first pixel. The three
    // other views use the mask alpha alone and ignore the 50 percent. The output is opaque
    // whatever the source alpha was.
    const std::vector<Case> cases{
        {MaskView::Color, {{178, 75, 100, 255}, {71, 15, 23, 255}, {60, 70, 80, 255}}},
        {MaskView::ColorOnBw, {{199, 71, 71, 255}, {78, 14, 14, 255}, {69, 69, 69, 255}}},
        {MaskView::ImageOnBlack, {{100, 150, 200, 255}, {5, 10, 15, 255}, {0, 0, 0, 255}}},
        {MaskView::ImageOnWhite, {{100, 150, 200, 255}, {133, 138, 143, 255}, {255, 255, 255, 255}}},
        {MaskView::WhiteOnBlack, {{255, 255, 255, 255}, {128, 128, 128, 255}, {0, 0, 0, 255}}},
    };
    for (const Case& c : cases) {
        Rgba8Image single = picture(3, 1, src);
        apply(single, Overlay{SingleMask{{255, 0, 0}, 50, c.view, 1}}, plan_of(), &alpha, {});
        EXPECT_EQ(pixels(single), c.want) << static_cast<int>(c.view);
        Rgba8Image all = picture(3, 1, src);
        // A single plane passed through the all-masks route must give the same pixels as the
        // single mask.
        apply(all, Overlay{AllMasks{{255, 0, 0}, 50, c.view}}, plan_of(), nullptr, std::span(&alpha, 1));
        EXPECT_EQ(pixels(all), c.want) << static_cast<int>(c.view);
    }
}

TEST(Visualize, MaskAlphaOutOfRangeAndOfAnotherSize) {
    const std::vector<Rgba8> src{{10, 10, 10, 255}, {10, 10, 10, 255}, {10, 10, 10, 255}};
    Rgba8Image img = picture(3, 1, src);
    // Values are clamped to 0..1 and NaN counts as 0, so one bad mask value cannot produce an
    // undefined byte.
    const Plane odd = plane(3, 1, {1.5f, -0.5f, NAN});
    apply(img, Overlay{SingleMask{{}, 100, MaskView::WhiteOnBlack, 1}}, plan_of(), &odd, {});
    EXPECT_EQ(pixels(img), (std::vector<Rgba8>{{255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}));

    Rgba8Image same = picture(3, 1, src);
    // Has the same three values in another shape. Matching the count is not enough: width and
    // height must both agree, or the picture is left as it is, just as with no plane at all.
    const Plane wrong = plane(1, 3, {1, 1, 1});
    apply(same, Overlay{SingleMask{{}, 100, MaskView::WhiteOnBlack, 1}}, plan_of(), &wrong, {});
    apply(same, Overlay{SingleMask{{}, 100, MaskView::WhiteOnBlack, 1}}, plan_of(), nullptr, {});
    apply(same, Overlay{AllMasks{{}, 100, MaskView::WhiteOnBlack}}, plan_of(), nullptr, std::span(&wrong, 1));
    EXPECT_EQ(pixels(same), src);
}

TEST(Visualize, AllMasksTakeTheLargestAlpha) {
    Rgba8Image img = picture(3, 1, std::vector<Rgba8>(3, Rgba8{0, 0, 0, 255}));
    // First pixel: max(0.2, 0.6) · 255 = 153. Second: NaN loses to 0.4, giving 102. Third: 0 and
    // NaN give 0. The plane of width 2 is skipped; its ones would otherwise turn the first two
    // pixels white.
    const std::vector<Plane> alphas{plane(3, 1, {0.2f, NAN, 0.0f}), plane(2, 1, {1, 1}), plane(3, 1, {0.6f, 0.4f, NAN})};
    apply(img, Overlay{AllMasks{{}, 100, MaskView::WhiteOnBlack}}, plan_of(), nullptr, alphas);
    EXPECT_EQ(pixels(img), (std::vector<Rgba8>{{153, 153, 153, 255}, {102, 102, 102, 255}, {0, 0, 0, 255}}));
}

// The OkLab (L, C, h in degrees) of an sRGB byte colour, in double.
ds::PointColor sample_of(Rgba8 p) {
    const auto& k = zorva::color::mats();
    // The LMS matrix is applied to linear Rec. 2020 values, so the decoded sRGB colour is
    // converted to those primaries first.
    const auto m = zorva::color::SRGB.to_space(zorva::color::REC2020);
    const auto rgb = m.apply({zorva::color::decode_srgb8(p.r), zorva::color::decode_srgb8(p.g), zorva::color::decode_srgb8(p.b)});
    const auto mul = [](const std::array<float, 9>& a, std::array<double, 3> v) {
        return std::array<double, 3>{a[0] * v[0] + a[1] * v[1] + a[2] * v[2], a[3] * v[0] + a[4] * v[1] + a[5] * v[2],
                                     a[6] * v[0] + a[7] * v[1] + a[8] * v[2]};
    };
    auto lms = mul(k.rgb_to_lms, rgb);
    // The cube root has to sit between the two matrices, on the LMS values; OkLab is not linear in
    // them.
    for (double& v : lms) v = std::cbrt(v);
    const auto lab = mul(k.lms_to_lab, lms);
    ds::PointColor pc;
    pc.lum = lab[0];
    pc.chroma = std::hypot(lab[1], lab[2]);
    // atan2 returns −180 to 180 degrees, so hues below the a axis come out negative.
    pc.hue = std::atan2(lab[2], lab[1]) * 180 / std::numbers::pi;
    return pc;
}

TEST(Visualize, PointColourRangeKeepsTheSelectedColourAndGreysTheRest) {
    const Rgba8 orange{230, 120, 40, 200}, blue{0, 0, 255, 17}, dark_orange{60, 30, 10, 255};
    ds::DevelopSettings d;
    // The sample sits at index 1 behind a default entry, so reading the wrong entry would show in
    // the result.
    d.point_colors() = {ds::PointColor{}, sample_of(orange)};
    Rgba8Image img = picture(3, 1, {orange, blue, dark_orange});
    // The selected pixel keeps its colour bytes, the rest turn into their luma, and all three keep
    // their own alpha, unlike in the mask views.
    apply(img, Overlay{PointColorRange{1}}, plan_of(d), nullptr, {});
    // Blue: luma 0.0722·255 = 18.41; the dark orange, far in lightness: 0.2126·60 + 0.7152·30 + 0.0722·10.
    EXPECT_EQ(pixels(img), (std::vector<Rgba8>{orange, {18, 18, 18, 17}, {35, 35, 35, 255}}));

    // A sample of almost no chroma selects by lightness and chroma only: any grey of its lightness.
    ds::DevelopSettings grey;
    grey.point_colors() = {sample_of({128, 128, 128, 255})};
    // The second pixel is slightly off grey and so has a hue of its own. It must still be
    // selected, because the hue of a nearly neutral sample means nothing.
    Rgba8Image greys = picture(2, 1, {{128, 128, 128, 255}, {129, 127, 128, 255}});
    apply(greys, Overlay{PointColorRange{0}}, plan_of(grey), nullptr, {});
    EXPECT_EQ(pixels(greys), (std::vector<Rgba8>{{128, 128, 128, 255}, {129, 127, 128, 255}}));

    Rgba8Image untouched = picture(1, 1, {blue});
    // There are two samples, so index 2 names none and the pixel stays blue instead of turning
    // grey.
    apply(untouched, Overlay{PointColorRange{2}}, plan_of(d), nullptr, {});
    EXPECT_EQ(pixels(untouched), std::vector<Rgba8>{blue});
}

// An 11 x 11 grey picture with one brighter pixel in the middle, blurred at sigma 0.8.
TEST(Visualize, SpotsThreshold) {
    const auto make = [](std::uint8_t centre) {
        std::vector<Rgba8> px(121, Rgba8{100, 100, 100, 3});
        // Index 60 is row 5, column 5 of the 11 × 11 picture: 5 · 11 + 5.
        px[60] = {centre, centre, centre, 3};
        return picture(11, 11, px);
    };
    // Returns the indices of the marked pixels and checks on the way that the overlay is pure
    // black and white and opaque, although the source alpha is 3.
    const auto white_at = [](const Rgba8Image& img) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < img.pixel_count(); ++i) {
            const Rgba8 p = img.pixels()[i];
            EXPECT_EQ(p.a, 255);
            EXPECT_TRUE((p == Rgba8{255, 255, 255, 255}) || (p == Rgba8{0, 0, 0, 255}));
            if (p.r == 255) out.push_back(i);
        }
        return out;
    };
    // A small plan scale gives the smallest blur, sigma 0.8.
    Rgba8Image sensitive = make(130);
    apply(sensitive, Overlay{Spots{100}}, plan_of({}, 10), nullptr, {});
    const auto marked = white_at(sensitive);
    // At full sensitivity the neighbours may be marked as well, so the test asks just that the
    // centre is among them and, below, that the marks stay close.
    EXPECT_NE(std::find(marked.begin(), marked.end(), 60u), marked.end());
    // Far from the bright pixel nothing differs from its neighbourhood.
    for (std::size_t i : marked) {
        // i % 11 is the column and i / 11 the row, both measured from the centre at 5; marks may
        // lie at most 3 pixels away.
        EXPECT_LE(std::abs(int(i % 11) - 5), 3);
        EXPECT_LE(std::abs(int(i / 11) - 5), 3);
    }
    // At sensitivity 0 the threshold is 0.21: a step of 30/255 is not marked, one of 155/255 is.
    Rgba8Image dull = make(130);
    // The step from 100 to 130 is 30/255 ≈ 0.118, below the threshold even before blurring. The
    // step to 255 is about 0.608, and there the centre alone may be marked.
    apply(dull, Overlay{Spots{0}}, plan_of({}, 10), nullptr, {});
    EXPECT_TRUE(white_at(dull).empty());
    Rgba8Image strong = make(255);
    apply(strong, Overlay{Spots{0}}, plan_of({}, 10), nullptr, {});
    EXPECT_EQ(white_at(strong), std::vector<std::size_t>{60});

    Rgba8Image empty;
    // An empty picture must pass through without any pixel being read.
    apply(empty, Overlay{Spots{50}}, plan_of(), nullptr, {});
    EXPECT_TRUE(empty.empty());
}

TEST(Visualize, HdrRangeBands) {
    const std::vector<float> y{0.5f, 1.0f, 1.5f, 2.0f, 4.0f, 8.0f, 100.0f};
    std::vector<float> deep;
    // Each pixel has three floats. The weights {0, 1, 0} passed below pick the middle one, so the
    // 9.0 on either side shows up if the weights are ignored.
    for (float v : y) deep.insert(deep.end(), {9.0f, v, 9.0f});
    Rgba8Image img = picture(7, 1, std::vector<Rgba8>(7, Rgba8{100, 100, 100, 42}));
    hdr_range(img, deep, {0, 1, 0});
    // q = 0.55·100; a band pixel is 0.25·q + 0.75·band colour.
    EXPECT_EQ(pixels(img), (std::vector<Rgba8>{{55, 55, 55, 42},
                                               {55, 55, 55, 42},
                                               {205, 174, 83, 42},
                                               {205, 126, 44, 42},
                                               {190, 62, 53, 42},
                                               {174, 59, 171, 42},
                                               {174, 59, 171, 42}}));
    Rgba8Image same = picture(2, 1, std::vector<Rgba8>(2, Rgba8{100, 100, 100, 42}));
    // The float data still describes seven pixels and the picture has two, so nothing is drawn
    // rather than colours being matched to the wrong pixels.
    hdr_range(same, deep, {0, 1, 0});
    EXPECT_EQ(pixels(same), std::vector<Rgba8>(2, Rgba8{100, 100, 100, 42}));
}

TEST(Visualize, NoneAndHdrRangeDrawNothing) {
    const std::vector<Rgba8> src{{1, 2, 3, 4}};
    // Mask planes of the right size are passed on purpose: these kinds must ignore them and leave
    // even the alpha byte alone.
    for (const Overlay& o : {Overlay{NoOverlay{}}, Overlay{HdrRange{}}}) {
        Rgba8Image img = picture(1, 1, src);
        const Plane a = plane(1, 1, {1});
        apply(img, o, plan_of(), &a, std::span(&a, 1));
        EXPECT_EQ(pixels(img), src);
    }
}

}  // namespace
