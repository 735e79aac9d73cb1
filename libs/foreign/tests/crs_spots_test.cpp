// Camera Raw's retouch areas and its older retouch texts as spots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crs_samples.h"
#include "zorva/foreign/crs_masks.h"
#include "zorva/json/value_dump.h"

namespace crs_spots_test {
namespace {

namespace cm = zorva::foreign::crs_masks;
using zorva::base::ErrorCause;
using zorva::base::ErrorKind;
using crs_samples::fields;
using crs_samples::list;
using crs_samples::text;
using crs_samples::ValueMap;
using crs_samples::XmpValue;
using nlohmann::json;

// Builds retouch areas as value trees, converts them with cm::spot or cm::spots and compares the
// resulting JSON, or the failure, with literals. The single-area tests go through cm::spot, which
// returns either a spot or an error cause. The last test goes through cm::spots, which takes the
// whole value map, gathers converted items and skipped reasons, and chooses between the newer
// areas and the older texts. The builders here supply an area with one mask in a list and the two
// simple mask shapes, with numbers as text.
XmpValue area(std::initializer_list<std::pair<const std::string, XmpValue>> area_fields, XmpValue mask) {
    XmpValue::Struct f(area_fields);
    f["crs:Masks"] = list({std::move(mask)});
    return XmpValue(std::move(f));
}
// Gives SizeX alone; that is enough for the spot's size.
XmpValue ellipse(const char* x, const char* y, const char* size) {
    return fields({{"crs:What", text("Mask/Ellipse")}, {"crs:X", text(x)}, {"crs:Y", text(y)}, {"crs:SizeX", text(size)}});
}
// Mind the argument order: left, right, top, bottom, so both horizontal edges come first.
XmpValue circle(const char* l, const char* r, const char* t, const char* b) {
    return fields({{"crs:What", text("Mask/CircularGradient")}, {"crs:Left", text(l)}, {"crs:Right", text(r)},
                   {"crs:Top", text(t)}, {"crs:Bottom", text(b)}});
}

// Compares spots with a tolerance for numbers, because offsets are computed: 0.6 - 0.5 is not
// exactly 0.1 in binary. It calls itself for nested objects and for the items of an array, so
// those items must be objects too.
void expect_spot(const json& got, const json& want) {
    // Equal counts together with the lookup of each wanted key mean that no unexpected key slips
    // in. The fatal check leaves this call only; the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << zorva::json::dump_text(got);
    for (const auto& [k, v] : want.items()) {
        // An object wanted where null was made does not recurse: it falls through to the plain
        // comparison, which fails and prints the key.
        if (v.is_number())
            EXPECT_NEAR(got.at(k).get<double>(), v.get<double>(), 1e-9) << k;
        else if (v.is_object() && got.at(k).is_object())
            expect_spot(got.at(k), v);
        else if (v.is_array())
            for (std::size_t i = 0; i < v.size(); ++i) expect_spot(got.at(k).at(i), v[i]);
        else
            EXPECT_EQ(got.at(k), v) << k;
    }
}

// Feather and opacity go from fractions to percent, 0.5 to 50 and 0.25 to 25, with defaults 0 and
// 100. The source offset is source minus centre, and crs:OffsetY holds the source's y position,
// not a distance: with the centre at 0.5, 0.4 and the source at 0.6, 0.3 it is 0.1, -0.1.
TEST(CrsSpots, RetouchAreas) {
    struct Row {
        const char* name;
        XmpValue area;
        // Scales the size when it is below 1: 0.05 at 0.75 becomes 0.0375, and a radius of 0.5 at
        // 0.5 becomes 0.25. At 1.5 sizes stay as they are.
        double aspect;
        const char* want;
    };
    // The type matches by case, so Clone falls back to heal. A brush without a radius gets 0.02,
    // and its dabs may be a list or a single text. The circle from 0.2 to 0.3 across has its
    // centre at 0.25 and half the width, 0.05, as its size; with no width at all the size stops at
    // 0.001. The offset is null when the source state is other than sourceSetExplicitly, or when
    // the source lies on the spot itself. A missing state does not suppress it, as the wide clone
    // shows.
    const std::vector<Row> rows{
        {"ellipse_tall", area({{"crs:SpotType", text("heal")}}, ellipse("0.5", "0.4", "0.05")), 0.75,
         R"({"mode": "heal", "points": [{"x": 0.5, "y": 0.4}], "size": 0.0375, "feather": 0, "opacity": 100,
             "source_offset": null})"},
        {"ellipse_wide_clone", area({{"crs:SpotType", text("clone")}, {"crs:Feather", text("0.5")},
                                     {"crs:Opacity", text("0.25")}, {"crs:SourceX", text("0.6")},
                                     {"crs:OffsetY", text("0.3")}},
                                    ellipse("0.5", "0.4", "0.05")),
         1.5,
         R"({"mode": "clone", "points": [{"x": 0.5, "y": 0.4}], "size": 0.05, "feather": 50, "opacity": 25,
             "source_offset": {"x": 0.1, "y": -0.1}})"},
        {"capital_clone_heals", area({{"crs:SpotType", text("Clone")}}, ellipse("0.5", "0.4", "0.05")), 1.5,
         R"({"mode": "heal", "points": [{"x": 0.5, "y": 0.4}], "size": 0.05, "feather": 0, "opacity": 100,
             "source_offset": null})"},
        {"brushed", area({}, fields({{"crs:What", text("Mask/Paint")}, {"crs:Radius", text("0.5")},
                                     {"crs:Dabs", list({text("d 0.1 0.2"), text("d 0.3 0.4")})}})),
         0.5,
         R"({"mode": "heal", "points": [{"x": 0.1, "y": 0.2}, {"x": 0.3, "y": 0.4}], "size": 0.25, "feather": 0,
             "opacity": 100, "source_offset": null})"},
        {"brushed_default_radius", area({}, fields({{"crs:What", text("Mask/Paint")}, {"crs:Dabs", text("d 0.1 0.2")}})),
         1.5,
         R"({"mode": "heal", "points": [{"x": 0.1, "y": 0.2}], "size": 0.02, "feather": 0, "opacity": 100,
             "source_offset": null})"},
        {"circle", area({}, circle("0.2", "0.3", "0.4", "0.6")), 1.5,
         R"({"mode": "heal", "points": [{"x": 0.25, "y": 0.5}], "size": 0.05, "feather": 0, "opacity": 100,
             "source_offset": null})"},
        {"flat_circle", area({}, circle("0.2", "0.2", "0.4", "0.6")), 1.5,
         R"({"mode": "heal", "points": [{"x": 0.2, "y": 0.5}], "size": 0.001, "feather": 0, "opacity": 100,
             "source_offset": null})"},
        {"source_not_set_explicitly", area({{"crs:SourceState", text("sourceAutoComputed")}, {"crs:SourceX", text("0.9")},
                                            {"crs:OffsetY", text("0.9")}},
                                           ellipse("0.5", "0.4", "0.05")),
         1.5,
         R"({"mode": "heal", "points": [{"x": 0.5, "y": 0.4}], "size": 0.05, "feather": 0, "opacity": 100,
             "source_offset": null})"},
        {"source_on_the_spot", area({{"crs:SourceState", text("sourceSetExplicitly")}, {"crs:SourceX", text("0.5")},
                                     {"crs:OffsetY", text("0.4")}},
                                    ellipse("0.5", "0.4", "0.05")),
         1.5,
         R"({"mode": "heal", "points": [{"x": 0.5, "y": 0.4}], "size": 0.05, "feather": 0, "opacity": 100,
             "source_offset": null})"},
        {"mask_not_in_a_list", XmpValue(XmpValue::Struct{{"crs:Masks", ellipse("0.5", "0.4", "0.05")}}), 1.5,
         R"({"mode": "heal", "points": [{"x": 0.5, "y": 0.4}], "size": 0.05, "feather": 0, "opacity": 100,
             "source_offset": null})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto got = cm::spot(row.area, row.aspect);
        // Must be fatal: the next line dereferences the result.
        ASSERT_TRUE(got) << got.error().message;
        expect_spot(*got, zorva::json::parse_text(row.want));
    }
}

TEST(CrsSpots, FailureTexts) {
    struct Row {
        const char* name;
        XmpValue area;
        const char* want;
        ErrorKind kind;  // unsupported: a kind of spot not made here; malformed: one lacking a part
    };
    // A missing mask list and an empty one give the same text. A dab needs both coordinates, so "d
    // 1" leaves the brush empty. For a kind not handled the text is the kind's name without its
    // leading Mask/ steps, here two of them. An infinite coordinate gets past the reading of dabs
    // and is refused as a centre.
    const std::vector<Row> rows{
        {"no_masks", fields({{"crs:SpotType", text("heal")}}), "spot without a mask", ErrorKind::Malformed},
        {"empty_masks", fields({{"crs:Masks", list({})}}), "spot without a mask", ErrorKind::Malformed},
        {"no_what", area({}, fields({{"crs:X", text("0.5")}})), "unknown spot", ErrorKind::Malformed},
        {"empty_brush", area({}, fields({{"crs:What", text("Mask/Paint")}, {"crs:Dabs", text("d 1")}})),
         "empty brushed spot", ErrorKind::Malformed},
        {"ellipse_missing_size", area({}, fields({{"crs:What", text("Mask/Ellipse")}, {"crs:X", text("0.5")},
                                                  {"crs:Y", text("0.5")}})),
         "ellipse spot", ErrorKind::Malformed},
        {"circle_missing_edge", area({}, fields({{"crs:What", text("Mask/CircularGradient")}, {"crs:Left", text("0.5")},
                                                 {"crs:Right", text("0.5")}, {"crs:Top", text("0.5")}})),
         "circular spot", ErrorKind::Malformed},
        {"other_kind", area({}, fields({{"crs:What", text("Mask/Mask/Polygon")}})), "Polygon", ErrorKind::Unsupported},
        {"centre_not_a_number", area({{"crs:SourceX", text("0.5")}, {"crs:OffsetY", text("0.5")}},
                                     fields({{"crs:What", text("Mask/Paint")}, {"crs:Dabs", text("d inf 0.5")}})),
         "spot centre", ErrorKind::Malformed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto got = cm::spot(row.area, 1.5);
        ASSERT_FALSE(got);
        // Kind and text are compared together, so a right text under the wrong kind fails too.
        EXPECT_EQ(got.error(), (ErrorCause{row.kind, row.want}));
    }
}

TEST(CrsSpots, OlderFormAndFallback) {
    // Two of the four texts convert. The second lacks a radius and the fourth writes its number
    // with a plus sign, which is not accepted. The third shows that spaces are optional, that a
    // part without an equals sign is ignored and that the last of repeated keys wins: the radius
    // is 0.01, not 0.5.
    const XmpValue older = list({text("centerX = 0.5, centerY = 0.5, radius = 0.04, sourceState = sourceSetExplicitly, "
                                      "sourceX = 0.6, sourceY = 0.5, spotType = clone"),
                                 text("centerX = 0.5, centerY = 0.5, sourceX = 0.6"),
                                 text("centerX=0.2,centerY=0.3,radius=0.5,radius=0.01,opacity=0.5,junk,sourceX=0.2,sourceY=0.3"),
                                 text("centerX=+0.2,centerY=0.3,radius=0.1")});
    // One area without masks and one whose mask has no crs:What, so that neither converts and each
    // fails for its own reason.
    const XmpValue failing = list({fields({{"crs:SpotType", text("heal")}}), area({}, fields({}))});
    {
        const cm::Converted got = cm::spots(ValueMap{{"crs:RetouchInfo", older}}, 1.5);
        // Older texts that cannot be read are dropped without a reason being listed.
        EXPECT_TRUE(got.skipped.empty());
        ASSERT_EQ(got.items.size(), 2u);
        expect_spot(got.items[0], zorva::json::parse_text(R"({"mode": "clone", "points": [{"x": 0.5, "y": 0.5}], "size": 0.04,
                                                  "feather": 0, "opacity": 100, "source_offset": {"x": 0.1, "y": 0}})"));
        expect_spot(got.items[1], zorva::json::parse_text(R"({"mode": "heal", "points": [{"x": 0.2, "y": 0.3}], "size": 0.01,
                                                  "feather": 0, "opacity": 50, "source_offset": null})"));
    }
    {
        // A single text works like a list of one, and the older radius scales with the aspect as
        // well: 0.04 * 0.5 = 0.02.
        const cm::Converted tall = cm::spots(ValueMap{{"crs:RetouchInfo", text("centerX=0.5,centerY=0.5,radius=0.04")}}, 0.5);
        ASSERT_EQ(tall.items.size(), 1u);
        EXPECT_NEAR(tall.items[0]["size"].get<double>(), 0.02, 1e-12);
    }
    {
        // Every area fails: the older form is read, and the failures are still listed.
        const cm::Converted got = cm::spots(ValueMap{{"crs:RetouchAreas", failing}, {"crs:RetouchInfo", older}}, 1.5);
        EXPECT_EQ(got.items.size(), 2u);
        EXPECT_EQ(got.skipped, (std::vector<std::string>{"spot without a mask", "unknown spot"}));
    }
    {
        // One area converts: the older form is not read.
        const XmpValue one = list({area({}, ellipse("0.1", "0.1", "0.01")), fields({})});
        const cm::Converted got = cm::spots(ValueMap{{"crs:RetouchAreas", one}, {"crs:RetouchInfo", older}}, 1.5);
        // Reading the older texts too would give three items.
        ASSERT_EQ(got.items.size(), 1u);
        // An exact comparison is fine here, since 0.1 is parsed and not computed.
        EXPECT_EQ(got.items[0]["points"][0]["x"], 0.1);
        EXPECT_EQ(got.skipped, std::vector<std::string>{"spot without a mask"});
    }
    {
        // Both areas fail for the same reason, which is listed once.
        const XmpValue twice = list({area({}, fields({})), area({}, fields({{"crs:X", text("1")}}))});
        EXPECT_EQ(cm::spots(ValueMap{{"crs:RetouchAreas", twice}}, 1.5).skipped, std::vector<std::string>{"unknown spot"});
    }
    // An empty area list with no older texts to turn to gives no spots.
    EXPECT_TRUE(cm::spots(ValueMap{{"crs:RetouchAreas", list({})}}, 1.5).items.empty());
}

}  // namespace
}  // namespace crs_spots_test
