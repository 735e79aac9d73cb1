/*
 * Tests merging a partial JSON document onto develop settings, and the hash of a settings
 * document. The merge cases parse a JSON literal, hand it to merged on a starting document and
 * check the returned copy or its error. The fingerprint cases compute the hash from the compact
 * JSON text on their own, so a change in how settings are written also changes the hash.
 */
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "document_samples.h"
#include "section_test_support.h"
#include "zorva/develop/document.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
using namespace zorva::develop::settings;
using zorva::geom::Rect;

namespace {

// A literal that does not parse fails the test but does not stop it; null JSON comes back so that
// the empty result is not dereferenced.
nlohmann::json patch(const char* text) {
    auto v = zj::parse_value(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : nlohmann::json();
}

DevelopSettings with_crop(Rect rect, double angle = 0.0) {
    DevelopSettings d;
    d.crop.geometry.rect = rect;
    d.crop.geometry.angle = angle;
    return d;
}

}  // namespace

TEST(PartialMerge, ChangesOnlyWhatThePartialHolds) {
    const DevelopSettings d = document_test::busy_document();
    auto m = d.merged(patch(R"({"light":{"exposure":1.5}})"));
    ASSERT_TRUE(m) << m.error().message();
    // Comparing against an edited copy of the whole document also catches a merge that touches
    // some other field.
    DevelopSettings expected = d;
    expected.light.exposure = 1.5;
    EXPECT_EQ(*m, expected);

    // A list in the partial replaces the old one, so an empty list clears the masks here, whereas
    // apply_partial ignores it.
    auto cleared = d.merged(patch(R"({"masks":[]})"));
    ASSERT_TRUE(cleared) << cleared.error().message();
    EXPECT_TRUE(cleared->masks.empty());
    EXPECT_EQ(cleared->spots, d.spots);
}

TEST(PartialMerge, WhiteBalanceScale) {
    DevelopSettings kelvin;
    kelvin.wb.scale = WbScale::Kelvin;
    struct Case {
        const char* partial;
        WbScale scale;
        double temp;
    };
    // Naming temp or tint without a scale turns the Kelvin document to Legacy; mode alone or an
    // empty object leaves the scale as it was.
    for (auto c : {Case{R"({"wb":{"temp":4000}})", WbScale::Legacy, 4000},
                   Case{R"({"wb":{"tint":5}})", WbScale::Legacy, 6500},
                   Case{R"({"wb":{"temp":4000,"scale":"kelvin"}})", WbScale::Kelvin, 4000},
                   Case{R"({"wb":{"mode":"custom"}})", WbScale::Kelvin, 6500}, Case{R"({"wb":{}})", WbScale::Kelvin, 6500}}) {
        auto m = kelvin.merged(patch(c.partial));
        ASSERT_TRUE(m) << c.partial << ": " << m.error().message();
        EXPECT_EQ(m->wb.scale, c.scale) << c.partial;
        EXPECT_EQ(m->wb.temp, c.temp) << c.partial;
    }
}

TEST(PartialMerge, ControlsEndInTheirSliderRanges) {
    DevelopSettings d;
    d.wb.temp = 1500;
    d.wb.tint = 400;
    // The empty partial shows that values already in the document are clamped too: 1500 rises to
    // 2000 and 400 drops to 150.
    auto m = d.merged(patch("{}"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->wb.temp, 2000.0);
    EXPECT_EQ(m->wb.tint, 150.0);
    auto high = DevelopSettings{}.merged(patch(R"({"light":{"exposure":50},"crop":{"geometry":{"angle":-90}}})"));
    ASSERT_TRUE(high);
    EXPECT_EQ(high->light.exposure, 5.0);
    EXPECT_EQ(high->crop.geometry.angle, -45.0);
}

TEST(PartialMerge, CropRectangle) {
    const Rect full{0, 0, 1, 1};
    const Rect inner{0.1, 0.1, 0.9, 0.9};
    const Rect thin{0.5, 0, 0.5, 1};
    struct Case {
        const char* what;
        DevelopSettings doc;
        const char* partial;
        Rect expected;
    };
    // A rectangle that is reversed, or has no area left inside the frame, is dropped for the old
    // one, or for the full frame if the old one has no width. The check runs after the partial is
    // combined with the old corners: x1 0.5 against the old x0 0.6 is reversed. Cutting to 0..1
    // happens at angle 0 but not at angle 5.
    const Case cases[] = {
        {"reversed x is rejected", with_crop(inner), R"({"crop":{"geometry":{"rect":{"x0":0.6,"x1":0.4}}}})", inner},
        {"rejected over a degenerate one", with_crop(thin), R"({"crop":{"geometry":{"rect":{"x0":0.6,"x1":0.4}}}})",
         full},
        {"x1 against the old x0", with_crop({0.6, 0, 1, 1}), R"({"crop":{"geometry":{"rect":{"x1":0.5}}}})",
         {0.6, 0, 1, 1}},
        {"cut to the frame at angle 0", with_crop(inner),
         R"({"crop":{"geometry":{"rect":{"x0":-0.2,"y0":0,"x1":1.3,"y1":1}}}})", full},
        {"kept at angle 5", with_crop(inner, 5),
         R"({"crop":{"geometry":{"rect":{"x0":-0.2,"y0":0,"x1":1.3,"y1":1}}}})", {-0.2, 0, 1.3, 1}},
        {"cut to nothing", with_crop(inner), R"({"crop":{"geometry":{"rect":{"x0":1.5,"y0":0,"x1":1.8,"y1":1}}}})",
         inner},
        {"no rectangle asked for", with_crop(inner), R"({"crop":{"flip_h":true}})", inner},
    };
    for (const auto& c : cases) {
        auto m = c.doc.merged(patch(c.partial));
        ASSERT_TRUE(m) << c.what << ": " << m.error().message();
        EXPECT_EQ(m->crop.geometry.rect, c.expected) << c.what;
    }
}

TEST(PartialMerge, ReadErrorsComeBackUnchanged) {
    auto m = DevelopSettings{}.merged(patch(R"({"light":3})"));
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message(), "invalid type: integer `3`, expected struct Light");
    // Null is a read error for a section, not a way of leaving it alone.
    EXPECT_FALSE(DevelopSettings{}.merged(patch(R"({"hdr":null})")));
}

TEST(Fingerprint, IsFnv1aOfTheCompactText) {
    for (const DevelopSettings& d : {DevelopSettings{}, document_test::busy_document()}) {
        EXPECT_EQ(d.hash64(), section_test::fnv1a(zj::to_text(d)));
    }
    DevelopSettings first;
    first.process.number = 1;
    EXPECT_NE(first.hash64(), DevelopSettings{}.hash64());
    DevelopSettings negative_zero;
    // Negative zero equals zero in the comparison but is written differently, so equal documents
    // can have different hashes.
    negative_zero.light.exposure = -0.0;
    EXPECT_EQ(negative_zero, DevelopSettings{});
    EXPECT_NE(negative_zero.hash64(), DevelopSettings{}.hash64());
}
