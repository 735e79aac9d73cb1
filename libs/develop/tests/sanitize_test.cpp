/*
 * Checks how out-of-range and non-finite values in a develop document are repaired. A table pairs
 * an edit that spoils a default document with one that builds the expected result by hand; a
 * single test sanitizes the first and compares it with the second. The remaining tests call
 * sanitize or the path rule directly for exact crop edges, for a document already in range and for
 * a point list, and compare the repairing JSON reader with the plain one. Tests share nothing but
 * the table, which is not changed once built.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document_samples.h"
#include "special_values.h"
#include "zorva/develop/document.h"
#include "zorva/develop/sanitize.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
using namespace zorva::develop::settings;
using zorva::geom::Point;
namespace sanitize = zorva::develop::sanitize;

namespace {

using Edit = std::function<void(DevelopSettings&)>;

// One row of the table. An empty `repaired` means that sanitize must bring the document all the
// way back to its defaults; the same edit on both sides means that the value must survive
// untouched.
struct Repair {
    const char* what;
    Edit broken;    // applied to a default document
    Edit repaired;  // applied to another default document: what sanitize must give
};

// Wraps a shape in an otherwise default mask with a single component, so that a difference in a
// comparison can only come from the shape.
Mask mask_with(MaskShape::Value shape) {
    Mask m;
    m.components.push_back({std::nullopt, MaskOp::Add, false, MaskShape{std::move(shape)}});
    return m;
}

template <class Shape>
Shape& shape_of(DevelopSettings& d, std::size_t mask = 0) {
    return std::get<Shape>(d.masks[mask].components[0].shape.value);
}

// Each x is different, so a comparison shows which points were kept and not just how many. With
// the default step even 100003 points end at x = 100.002, well inside the path limit of 1000, so
// only the count is out of range.
std::vector<Point> line(std::size_t n, double step = 0.001) {
    std::vector<Point> points;
    for (std::size_t i = 0; i < n; ++i) points.push_back({static_cast<double>(i) * step, 0.5});
    return points;
}

// The strokes are default ones, as only their number matters. The limit of 5000 is spent in mask
// order: 3000, 3000 and 1 become 3000, 2000 and 0, and the last mask stays with an empty brush.
BrushShape brush(std::size_t strokes) { return BrushShape{std::vector<BrushStroke>(strokes)}; }

// The length in bytes is the piece's size times the count: 500 two-byte characters make exactly
// the 1000 bytes a prompt may hold. The prompt limit counts bytes, but a cut never splits a
// character, so 999 bytes plus a three-byte character falls back to 999.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

// Built on the first call and then reused. Expected values are written out by hand and never
// passed through sanitize, so a changed limit has to be changed here too. In general a finite
// number goes to the nearest limit, while NaN or infinity gives the default; rows named "stays" or
// "not clamped" mark values beyond the usual limits that are kept.
const std::vector<Repair>& repairs() {
    static const std::vector<Repair> table = {
        // White balance: wider than the sliders.
        {"temp 1500 stays", [](auto& d) { d.wb.temp = 1500; }, [](auto& d) { d.wb.temp = 1500; }},
        {"temp 500", [](auto& d) { d.wb.temp = 500; }, [](auto& d) { d.wb.temp = 1000; }},
        {"temp 60000", [](auto& d) { d.wb.temp = 60000; }, [](auto& d) { d.wb.temp = 50000; }},
        {"temp NaN", [](auto& d) { d.wb.temp = NaN; }, [](auto&) {}},
        {"tint 400 stays", [](auto& d) { d.wb.tint = 400; }, [](auto& d) { d.wb.tint = 400; }},
        {"tint -1200", [](auto& d) { d.wb.tint = -1200; }, [](auto& d) { d.wb.tint = -1000; }},
        {"tint infinite", [](auto& d) { d.wb.tint = -INF; }, [](auto&) {}},
        // Controls.
        {"exposure 9", [](auto& d) { d.light.exposure = 9; }, [](auto& d) { d.light.exposure = 5; }},
        {"contrast NaN", [](auto& d) { d.light.contrast = NaN; }, [](auto&) {}},
        {"crop angle 50", [](auto& d) { d.crop.geometry.angle = 50; }, [](auto& d) { d.crop.geometry.angle = 45; }},
        // Tone curve.
        {"curve of 300 points with 2 NaN",
         [](auto& d) {
             d.curve.master = line(300, 0.01);
             // One bad coordinate, x here and y on the next line, is enough to drop the whole
             // point.
             d.curve.master[3].x = NaN;
             d.curve.master[7].y = NaN;
             d.curve.master[1].y = -0.5;
         },
         [](auto& d) {
             auto all = line(300, 0.01);
             // Index 7 goes before index 3, since erasing 3 first would move the other bad point
             // to 6.
             all.erase(all.begin() + 7);
             all.erase(all.begin() + 3);
             // The cut comes after the bad points are gone: 300 less 2 is 298, then 256. Cutting
             // first would leave only 254.
             all.resize(256);
             all[1].y = 0.0;
             // From the original point 101 on, x is above 1. Those points are pulled back to 1 and
             // kept, although many then share the same x.
             for (auto& p : all) p.x = std::min(p.x, 1.0);
             d.curve.master = all;
         }},
        {"blue curve of 257 points", [](auto& d) { d.curve.blue = line(257); },
         [](auto& d) { d.curve.blue = line(256); }},
        // Point colours.
        {"9 point colours", [](auto& d) { d.point_colors().resize(9); }, [](auto& d) { d.point_colors().resize(8); }},
        {"point colour values",
         [](auto& d) {
             d.point_colors().resize(1);
             d.point_colors()[0].lum = NaN;
             d.point_colors()[0].chroma = 0.7;
             // Hue is clamped and not wrapped round: 5000 becomes 3600, where wrapping by 360
             // would give 320.
             d.point_colors()[0].hue = 5000;
             d.point_colors()[0].hue_shift = -250;
         },
         [](auto& d) {
             // Nothing sets lum here, because its NaN must turn into the default.
             d.point_colors().resize(1);
             d.point_colors()[0].chroma = 0.5;
             d.point_colors()[0].hue = 3600;
             d.point_colors()[0].hue_shift = -100;
         }},
        {"chroma NaN", [](auto& d) { d.point_colors().assign(1, {.lum = 2, .chroma = NaN, .hue = -INF}); },
         [](auto& d) { d.point_colors().assign(1, {.lum = 1}); }},
        // Geometry.
        {"6 guides, one with NaN",
         [](auto& d) {
             for (int i = 0; i < 6; ++i) d.geometry().guides.push_back({Point{0.1 * i, 0}, Point{0.1 * i, 1}});
             d.geometry().guides[1].second.y = NaN;
         },
         [](auto& d) {
             // A guide with one bad coordinate is dropped whole, and only then are the rest cut to
             // four. Guide 5 therefore goes as well, while guide 4 moves up into the place of
             // guide 1.
             for (int i : {0, 2, 3, 4}) d.geometry().guides.push_back({Point{0.1 * i, 0}, Point{0.1 * i, 1}});
         }},
        {"upright transform with infinity",
         [](auto& d) { d.geometry().upright_transform = zorva::geom::homography::Homography{{1, 0, 0, 0, INF, 0, 0, 0, 1}}; },
         [](auto&) {}},
        {"upright transform of large finite numbers stays",
         [](auto& d) { d.geometry().upright_transform = zorva::geom::homography::Homography{{1e300, 0, 0, 0, 1, 0, 0, 0, 1}}; },
         [](auto& d) { d.geometry().upright_transform = zorva::geom::homography::Homography{{1e300, 0, 0, 0, 1, 0, 0, 0, 1}}; }},
        // Crop rectangle and aspect.
        {"crop x reversed", [](auto& d) { d.crop.geometry.rect = {0.8, 0, 0.2, 1}; },
         [](auto& d) { d.crop.geometry.rect = {0.2, 0, 0.8, 1}; }},
        {"crop zero width", [](auto& d) { d.crop.geometry.rect = {0.5, 0, 0.5, 1}; },
         [](auto& d) { d.crop.geometry.rect = {0.5 - 0.0005, 0, 0.5 + 0.0005, 1}; }},
        {"crop beyond the bounds", [](auto& d) { d.crop.geometry.rect = {3, 0.2, 5, -4}; },
         [](auto& d) { d.crop.geometry.rect = {1.9995 - 0.0005, -1, 1.9995 + 0.0005, 0.2}; }},
        {"crop with NaN", [](auto& d) { d.crop.geometry.rect = {0.2, NaN, 0.3, 0.4}; }, [](auto&) {}},
        {"aspect 1:10000 stays", [](auto& d) { d.crop.aspect = AspectRatio{1, 10000}; },
         [](auto& d) { d.crop.aspect = AspectRatio{1, 10000}; }},
        {"aspect 1:10001", [](auto& d) { d.crop.aspect = AspectRatio{1, 10001}; }, [](auto&) {}},
        {"aspect 10001:1", [](auto& d) { d.crop.aspect = AspectRatio{10001, 1}; }, [](auto&) {}},
        {"aspect 0:3", [](auto& d) { d.crop.aspect = AspectRatio{0, 3}; }, [](auto&) {}},
        {"aspect 2:20001 stays", [](auto& d) { d.crop.aspect = AspectRatio{2, 20001}; },
         [](auto& d) { d.crop.aspect = AspectRatio{2, 20001}; }},
        // Masks.
        {"150 masks", [](auto& d) { d.masks.resize(150); }, [](auto& d) { d.masks.resize(100); }},
        {"70 components",
         [](auto& d) {
             d.masks.resize(1);
             d.masks[0].components.resize(70, {std::nullopt, MaskOp::Add, false, MaskShape{SkyShape{}}});
         },
         [](auto& d) {
             d.masks.resize(1);
             // This limit is for one mask's components: 70 become 64, and the mask itself stays.
             d.masks[0].components.resize(64, {std::nullopt, MaskOp::Add, false, MaskShape{SkyShape{}}});
         }},
        {"mask refine and adjustments",
         [](auto& d) {
             d.masks.resize(2);
             d.masks[0].refine = NaN;
             d.masks[1].refine = 150;
             auto& a = d.masks[0].adjust;
             a.exposure = 9;
             a.amount = NaN;
             a.temp = INF;
             a.moire = -101;
             a.color_hue = 4000;
             a.color_sat = -5;
             d.masks[1].adjust.amount = 300;
         },
         [](auto& d) {
             // The first mask's refine, amount, temp and color_sat are not set, so they must come
             // out at their defaults. For color_sat that is where the finite -5 has to end up.
             d.masks.resize(2);
             d.masks[1].refine = 100;
             d.masks[0].adjust.exposure = 5;
             d.masks[0].adjust.moire = -100;
             d.masks[0].adjust.color_hue = 3600;
             d.masks[1].adjust.amount = 200;
         }},
        {"5000 strokes for the whole document",
         [](auto& d) { d.masks = {mask_with(brush(3000)), mask_with(brush(3000)), mask_with(brush(1))}; },
         [](auto& d) { d.masks = {mask_with(brush(3000)), mask_with(brush(2000)), mask_with(brush(0))}; }},
        {"stroke values",
         [](auto& d) {
             BrushStroke s;
             s.points = line(100003);
             s.points[0].x = NaN;
             s.points[1].y = 2000;
             s.size = 1;
             s.feather = NaN;
             s.flow = NaN;
             s.density = -1;
             // A single pressure for 100003 points, and well above 1. The expected stroke holds
             // the same list, so sanitize must neither clamp it nor fit its length to the points.
             s.pressure = {7.0f};
             d.masks = {mask_with(BrushShape{{s}})};
         },
         [](auto& d) {
             BrushStroke s;
             s.points = line(100003);
             // Dropping the NaN point leaves 100002, and the cut then leaves 100000. The point
             // with y = 2000 was second and is now first, which is why the clamped 1000 is set at
             // index 0.
             s.points.erase(s.points.begin());
             s.points.resize(100000);
             s.points[0].y = 1000;
             s.size = 0.5;
             s.density = 0;
             s.pressure = {7.0f};
             d.masks = {mask_with(BrushShape{{s}})};
         }},
        {"linear", [](auto& d) { d.masks = {mask_with(LinearShape{{NaN, 0}, {2000, -2000}})}; },
         [](auto& d) { d.masks = {mask_with(LinearShape{{0.5, 0.25}, {1000, -1000}})}; }},
        {"linear end NaN", [](auto& d) { d.masks = {mask_with(LinearShape{{0.1, 0.2}, {0, INF}})}; },
         [](auto& d) { d.masks = {mask_with(LinearShape{{0.1, 0.2}, {0.5, 0.6}})}; }},
        {"radial", [](auto& d) { d.masks = {mask_with(RadialShape{{NaN, 0.1}, NaN, 0, 4000, NaN, true})}; },
         [](auto& d) { d.masks = {mask_with(RadialShape{{0.5, 0.5}, 0.22, 0.0001, 3600, 50, true})}; }},
        {"radial ry NaN, rx 20", [](auto& d) { d.masks = {mask_with(RadialShape{{0.1, 0.1}, 20, NaN, 0, 101, false})}; },
         [](auto& d) { d.masks = {mask_with(RadialShape{{0.1, 0.1}, 10, 0.16, 0, 100, false})}; }},
        {"colour range",
         [](auto& d) {
             ColorRangeShape s;
             for (int i = 0; i < 20; ++i) s.samples.push_back({0.1 * i, 0, 0});
             // One bad component removes the whole sample.
             s.samples[2][1] = NaN;
             s.refine = NaN;
             d.masks = {mask_with(s)};
         },
         [](auto& d) {
             ColorRangeShape s;
             for (int i = 0; i < 20; ++i)
                 if (i != 2) s.samples.push_back({0.1 * i, 0, 0});
             // Of the 19 samples left the first 16 stay, those made with i = 0, 1 and 3 to 16.
             // Their first component reaches 1.6 and is expected unchanged, so samples are not
             // clamped.
             s.samples.resize(16);
             s.refine = 50;
             d.masks = {mask_with(s)};
         }},
        {"luminance range", [](auto& d) { d.masks = {mask_with(LuminanceRangeShape{NaN, 2, NaN, -1})}; },
         [](auto& d) { d.masks = {mask_with(LuminanceRangeShape{0.6, 1, 0.1, 0})}; }},
        {"luminance range hi NaN", [](auto& d) { d.masks = {mask_with(LuminanceRangeShape{0.2, NaN, 0.3, INF})}; },
         [](auto& d) { d.masks = {mask_with(LuminanceRangeShape{0.2, 1, 0.3, 0.1})}; }},
        {"depth range is not clamped", [](auto& d) { d.masks = {mask_with(DepthRangeShape{NaN, 2.5, -INF})}; },
         [](auto& d) { d.masks = {mask_with(DepthRangeShape{0, 2.5, 0})}; }},
        {"subject hints and edge",
         [](auto& d) {
             SubjectShape s;
             s.hint = line(70);
             s.hint[0].x = NaN;
             s.edge = -150;
             d.masks = {mask_with(s)};
         },
         [](auto& d) {
             SubjectShape s;
             s.hint = line(70);
             s.hint.erase(s.hint.begin());
             // The hints kept are the original points 1 to 64: 70 less the bad one is 69, then the
             // cut.
             s.hint.resize(64);
             s.edge = -100;
             d.masks = {mask_with(s)};
         }},
        {"background hints",
         [](auto& d) {
             BackgroundShape s;
             s.hint = line(65);
             s.edge = NaN;
             d.masks = {mask_with(s)};
         },
         [](auto& d) {
             BackgroundShape s;
             s.hint = line(64);
             d.masks = {mask_with(s)};
         }},
        {"object hints and exclusions",
         [](auto& d) {
             ObjectShape s;
             s.hint = line(65);
             s.exclude = line(80);
             // The NaN decides: the point is dropped, not kept with its x clamped to 1000.
             s.exclude[0] = {5000, NaN};
             s.edge = 300;
             d.masks = {mask_with(s)};
         },
         [](auto& d) {
             ObjectShape s;
             s.hint = line(64);
             s.exclude = line(80);
             s.exclude.erase(s.exclude.begin());
             // Hints and exclusions are each limited to 64, so this shape may keep 128 points in
             // all.
             s.exclude.resize(64);
             s.edge = 100;
             d.masks = {mask_with(s)};
         }},
        {"prompt of 1001 bytes",
         [](auto& d) { d.masks = {mask_with(PromptShape{.text = std::string(1001, 'a'), .edge = NaN})}; },
         [](auto& d) { d.masks = {mask_with(PromptShape{.text = std::string(1000, 'a')})}; }},
        {"prompt cut before a character",
         // 999 ASCII bytes, then a three-byte character over bytes 999..1001.
         [](auto& d) { d.masks = {mask_with(PromptShape{.text = std::string(999, 'a') + "\xE2\x82\xAC" + "b"})}; },
         [](auto& d) { d.masks = {mask_with(PromptShape{.text = std::string(999, 'a')})}; }},
        {"prompt of 1000 bytes of two-byte characters stays",
         [](auto& d) { d.masks = {mask_with(PromptShape{.text = repeated("\xC3\xA9", 500)})}; },
         [](auto& d) { d.masks = {mask_with(PromptShape{.text = repeated("\xC3\xA9", 500)})}; }},
        {"people parts", [](auto& d) { d.masks = {mask_with(PeopleShape{0, std::vector<std::string>(70, "hair")})}; },
         [](auto& d) { d.masks = {mask_with(PeopleShape{0, std::vector<std::string>(64, "hair")})}; }},
        // Spots.
        {"1001 spots", [](auto& d) { d.spots.resize(1001); }, [](auto& d) { d.spots.resize(1000); }},
        {"spot values",
         [](auto& d) {
             d.spots.resize(2);
             d.spots[0].points = {{NaN, 0}, {-2000, 0.5}};
             d.spots[0].size = NaN;
             d.spots[0].feather = 120;
             d.spots[0].opacity = NaN;
             d.spots[0].source_offset = Point{3, -0.5};
             d.spots[1].size = 0;
             d.spots[1].source_offset = Point{0.1, NaN};
         },
         [](auto& d) {
             d.spots.resize(2);
             // The path loses its NaN point, and the other is clamped from -2000 to -1000. Size
             // and opacity return to their defaults. The offset has a tighter limit than the path,
             // so its 3 becomes 2.
             d.spots[0].points = {{-1000, 0.5}};
             d.spots[0].feather = 100;
             d.spots[0].source_offset = Point{2, -0.5};
             // The second spot's offset had one NaN coordinate, so it is discarded whole and the
             // default stands, without keeping the 0.1.
             d.spots[1].size = 0.001;
         }},
        {"spot path of 100001 points", [](auto& d) { d.spots.assign(1, Spot{.points = line(100001)}); },
         [](auto& d) { d.spots.assign(1, Spot{.points = line(100000)}); }},
        // Red eyes.
        {"101 red eyes", [](auto& d) { d.red_eye().assign(101, RedEye{.rx = 0.1, .ry = 0.1}); },
         [](auto& d) { d.red_eye().assign(100, RedEye{.rx = 0.1, .ry = 0.1}); }},
        {"red eye values",
         [](auto& d) {
             // A NaN in one coordinate resets the whole centre to the middle, and a non-finite
             // catchlight is discarded. The finite ry and pupil size are clamped.
             d.red_eye().assign(1, RedEye{.center = {NaN, 0}, .rx = NaN, .ry = 1, .pupil_size = 400,
                                        .catchlight = Point{INF, 0}});
         },
         [](auto& d) { d.red_eye().assign(1, RedEye{.center = {0.5, 0.5}, .rx = 0.02, .ry = 0.5, .pupil_size = 100}); }},
        {"red eye ry NaN, catchlight not clamped",
         [](auto& d) {
             d.red_eye().assign(1, RedEye{.center = {-5000, 2}, .rx = 0, .ry = NaN, .catchlight = Point{9, -9}});
         },
         [](auto& d) {
             // The centre is clamped to -1000, but the catchlight only has to be finite, so 9 and
             // -9 stay.
             d.red_eye().assign(1, RedEye{.center = {-1000, 2}, .rx = 0.0001, .ry = 0.015, .catchlight = Point{9, -9}});
         }},
        // Lens blur and enhance.
        {"lens blur", [](auto& d) { d.lens_blur() = {true, NaN, INF, 1e9}; },
         [](auto& d) { d.lens_blur() = {true, 0, 0, 1e9}; }},
        {"denoise 150", [](auto& d) { d.enhance().denoise = 150; }, [](auto& d) { d.enhance().denoise = 100; }},
        {"denoise NaN", [](auto& d) { d.enhance().denoise = NaN; }, [](auto&) {}},
    };
    return table;
}

}  // namespace

// Each row gets two fresh documents, so no edit carries over to the next row. A failed comparison
// prints the row's name and the loop goes on.
TEST(Sanitize, RepairsEveryCapAndRange) {
    for (const auto& r : repairs()) {
        DevelopSettings d;
        r.broken(d);
        d.sanitize();
        DevelopSettings expected;
        r.repaired(expected);
        // A NaN that survived would fail here too, since NaN equals nothing, not even itself.
        EXPECT_EQ(d, expected) << r.what;
    }
}

// Both sides have no extent once clamped. x is widened by 0.0005 each way around 0.5. For y, 3 and
// 5 both become 2, where widening would pass the bound, so the centre moves to 1.9995 and the side
// runs from 1.999 to 2.
TEST(Sanitize, CropRepairsExactValues) {
    DevelopSettings d;
    d.crop.geometry.rect = {0.5, 3, 0.5, 5};
    d.sanitize();
    EXPECT_EQ(d.crop.geometry.rect.x0, 0.4995);
    EXPECT_EQ(d.crop.geometry.rect.x1, 0.5005);
    // Compared with a few units of rounding allowed, because 1.9995 - 0.0005 need not give the
    // same double as the literal 1.999.
    EXPECT_DOUBLE_EQ(d.crop.geometry.rect.y0, 1.999);
    EXPECT_EQ(d.crop.geometry.rect.y1, 2.0);
}

TEST(Sanitize, ADocumentInRangeIsLeftAsItIs) {
    DevelopSettings d = document_test::busy_document();
    // Within the limits: the busy document's own values are all in range.
    const DevelopSettings before = d;
    d.sanitize();
    EXPECT_EQ(d, before);
    // The text catches what equality misses: a zero that changed its sign compares equal but is
    // written differently.
    EXPECT_EQ(zj::to_text(d), zj::to_text(before));
}

// Calls the rule without a document, with a limit of 2. The NaN point does not count towards the
// limit, so {1, 2} and the clamped third point fill it, and {3, 4} is left out although it is
// valid.
TEST(Sanitize, PathRule) {
    std::vector<Point> points = {{NaN, 1}, {1, 2}, {5000, -5000}, {1, INF}, {3, 4}};
    sanitize::path(points, 2);
    EXPECT_EQ(points, (std::vector<Point>{{1, 2}, {1000, -1000}}));
}

// The same JSON goes through both readers: the plain one keeps exposure 7.5, while from_json gives
// 5 and raises temp from 100 to 1000. Code that needs values in range must therefore use from_json
// or call sanitize itself.
TEST(Sanitize, FromJsonRepairsWhileThePlainReaderDoesNot) {
    const auto value = zj::parse_value(R"({"light":{"exposure":7.5},"wb":{"mode":"custom","temp":100,"tint":0}})");
    ASSERT_TRUE(value);
    auto plain = zj::from_value<DevelopSettings>(*value);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->light.exposure, 7.5);
    auto repaired = DevelopSettings::from_json(*value);
    ASSERT_TRUE(repaired) << repaired.error().message();
    EXPECT_EQ(repaired->light.exposure, 5.0);
    EXPECT_EQ(repaired->wb.temp, 1000.0);
    // The JSON has no process entry, so this number is filled in by the read.
    EXPECT_EQ(repaired->process.number, 1u);
    // Repair does not hide a wrong type: a string where a number belongs is an error and yields no
    // document. The message is about the array's first element, not about the array itself.
    auto bad = DevelopSettings::from_json(nlohmann::json::array({"one"}));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), R"(invalid type: string "one", expected u32)");
}
