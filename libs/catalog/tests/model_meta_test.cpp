/*
 * Checks the JSON form of Meta: the exact text of a default record, which keys are left out until
 * set, how numbers are written and which inputs are refused. DEFAULT_TEXT is the common reference,
 * and the test of omitted keys builds its expected texts by inserting into it. Since the hash of a
 * record is the hash of its text, a change in key order or number format changes the hash too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json_inputs.h"
#include "model_samples.h"
#include "zorva/catalog/local/fnv.h"
#include "zorva/catalog/model/meta.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
namespace zm = zorva::catalog::model;
using zorva_test::error_of;
using zorva_test::read_three_ways;

namespace {

const std::string DEFAULT_TEXT =
    R"({"camera":"","lens":"","focal_mm":null,"aperture":null,"shutter":"","iso":null,"location":"","city":"",)"
    R"("state":"","country":"","gps":null,"title":"","caption":"","alt_text":"","extended_description":"",)"
    R"("copyright":"","creator":"","keywords":[]})";

// Hashes the plain bytes of a text, as an independent reference for fnv_hash.
std::uint64_t fnv_of(const std::string& text) {
    zorva::catalog::local::Fnv h;
    h.write(text);
    return h.finish();
}

// Both an empty object and an empty array give the default record, so each field that is absent on
// reading takes its default.
TEST(ModelMeta, DefaultWritesTheFixedText) {
    EXPECT_EQ(zj::to_text(zm::Meta{}), DEFAULT_TEXT);
    EXPECT_EQ(zj::fnv_hash(zm::Meta{}), fnv_of(DEFAULT_TEXT));
    for (const char* empty : {"{}", "[]"}) {
        auto r = read_three_ways<zm::Meta>(empty);
        for (const auto* v : {&r.text, &r.value, &r.content}) {
            ASSERT_TRUE(*v) << error_of(*v);
            EXPECT_EQ(**v, zm::Meta{});
        }
    }
}

// Each key written only when set appears alone, in its place.
TEST(ModelMeta, KeysLeftOutUntilSet) {
    struct Case {
        void (*set)(zm::Meta&);
        const char* after;  // the key it follows
        const char* inserted;
    };
    // A single space counts as set, since only an empty usage_terms is left out. An unset name in
    // a region is written as null, whereas the unset parts of a focus point are dropped.
    const Case cases[] = {
        {[](zm::Meta& m) { m.copyright_status = zm::CopyrightStatus::Copyrighted; }, R"("copyright":"")",
         R"(,"copyright_status":"copyrighted")"},
        {[](zm::Meta& m) { m.usage_terms = " "; }, R"("copyright":"")", R"(,"usage_terms":" ")"},
        {[](zm::Meta& m) { m.copyright_url = "u"; }, R"("copyright":"")", R"(,"copyright_url":"u")"},
        {[](zm::Meta& m) { m.regions = {{{0, 0, 1, 1}, zorva::meta::RegionKind::pet(), std::nullopt, std::nullopt}}; },
         R"("keywords":[])", R"(,"regions":[{"rect":{"x0":0.0,"y0":0.0,"x1":1.0,"y1":1.0},"kind":"Pet","name":null,"description":null}])"},
        {[](zm::Meta& m) { m.focus = zorva::meta::focus::FocusPoint{{0.25, 0.5, 0.75, 1}, std::nullopt, "Zone", std::nullopt}; },
         R"("keywords":[])", R"(,"focus":{"rect":{"x0":0.25,"y0":0.5,"x1":0.75,"y1":1.0},"area":"Zone"})"},
    };
    for (const auto& c : cases) {
        zm::Meta m;
        c.set(m);
        std::string want = DEFAULT_TEXT;
        // The position just behind the preceding key and its value. The inserted piece brings its
        // own leading comma, so the text stays valid JSON even where it lands before the closing
        // brace.
        const auto at = want.find(c.after) + std::string(c.after).size();
        want.insert(at, c.inserted);
        EXPECT_EQ(zj::to_text(m), want);
        auto back = zj::from_text<zm::Meta>(want);
        ASSERT_TRUE(back) << error_of(back);
        EXPECT_EQ(*back, m);
    }
}

// 2.8f is really about 2.79999995, so "2.8" shows that the shortest digits that identify the float
// are written. A whole number keeps its ".0", and the iso used is 2^32 - 1, the largest that fits
// 32 bits.
TEST(ModelMeta, NumberForms) {
    zm::Meta m;
    m.focal_mm = 50.0f;
    m.aperture = 2.8f;
    m.iso = 4294967295u;
    m.gps = *zm::finite_pair(48.85, 2.0, "GPS position");
    const std::string text = zj::to_text(m);
    EXPECT_NE(text.find(R"("focal_mm":50.0,"aperture":2.8,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("iso":4294967295,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("gps":[48.85,2.0],)"), std::string::npos) << text;
    const std::string from_value = zj::value_text(zj::to_value(m));
    EXPECT_NE(from_value.find(R"("aperture":2.8,)"), std::string::npos) << from_value;  // as the text says
    EXPECT_LT(from_value.find("\"alt_text\""), from_value.find("\"aperture\""));  // keys sorted in a value
}

// focal_mm can hold NaN, unlike gps, which is built through finite_pair. NaN differs from itself,
// so such a record does not even equal its own copy, and after a round trip the field is simply
// unset.
TEST(ModelMeta, NanFocalLengthIsWrittenAsNullAndEqualsNothing) {
    zm::Meta m;
    m.focal_mm = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(zj::to_text(m).find(R"("focal_mm":null)"), std::string::npos);
    EXPECT_NE(m, m);
    auto back = zj::from_text<zm::Meta>(zj::to_text(m));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->focal_mm);
}

TEST(ModelMeta, Reading) {
    struct Case {
        const char* text;
        bool reads;
    };
    const Case cases[] = {
        {R"({"iso":4294967295})", true},
        {R"({"iso":100.0})", false},
        {R"({"iso":-1})", false},
        {R"({"iso":4294967296})", false},
        {R"({"focal_mm":35})", true},
        {R"({"focal_mm":null,"aperture":null,"iso":null,"gps":null,"focus":null})", true},
        {R"({"gps":[48.85,2.35]})", true},
        {R"({"gps":[48.85]})", false},
        {R"({"gps":[48.85,2.35,0]})", false},
        {R"({"gps":["48.85",2.35]})", false},
        {R"({"camera":null})", false},
        {R"({"keywords":null})", false},
        {R"({"keywords":["a",1]})", false},
        {R"({"copyright_status":null})", false},
        {R"({"copyright_status":"unknown"})", true},
        {R"({"copyright_status":"public"})", false},
        {R"({"Camera":7,"rating":5,"x":{"y":[1,{}]}})", true},
        {R"({"regions":[{"kind":"Face"}]})", false},
        {R"({"focus":{"mode":"AF-S"}})", false},
        {R"({"focus":{"rect":{"x0":0,"y0":0,"x1":1,"y1":1},"mode":null}})", true},
        {R"(["c","l",null,null,"","",null,"","","","",null,"","","","","","unknown","","","",[],[],null])", false},
    };
    for (const auto& c : cases) {
        auto r = read_three_ways<zm::Meta>(c.text);
        for (const auto* v : {&r.text, &r.value, &r.content}) EXPECT_EQ(v->has_value(), c.reads) << c.text << error_of(*v);
    }
    // A repeated key is tried only as text, because a parsed JSON object keeps a single entry for
    // each key.
    EXPECT_FALSE(zj::from_text<zm::Meta>(R"({"camera":"a","camera":"b"})"));
    auto m = zj::from_text<zm::Meta>(R"({"focal_mm":35,"gps":[48.85,2.35],"Camera":"x"})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->focal_mm, 35.0f);
    EXPECT_EQ(m->gps->first.get(), 48.85);
    EXPECT_EQ(m->gps->second.get(), 2.35);
    EXPECT_EQ(m->camera, "");
}

// Keywords compare as a list and not as a set, so putting them in another order makes a different
// record.
TEST(ModelMeta, KeywordOrderMatters) {
    zm::Meta a, b;
    a.keywords = {"sea", "sky"};
    b.keywords = {"sky", "sea"};
    EXPECT_NE(a, b);
}

}  // namespace
