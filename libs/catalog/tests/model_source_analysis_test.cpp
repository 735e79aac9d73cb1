/*
 * Pins the JSON form of photo sources and of analysis results: the exact text written, the inputs
 * accepted and, for sources, how each refusal is worded. Table rows go through read_three_ways,
 * whose three results must agree with the row. Sources take a fourth route through read_quickly,
 * where success and the value are compared but not the message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json_inputs.h"
#include "zorva/catalog/local/fnv.h"
#include "zorva/catalog/model/analysis.h"
#include "zorva/catalog/model/source.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zj = zorva::json;
namespace zm = zorva::catalog::model;
using zorva_test::error_of;
using zorva_test::read_three_ways;

namespace {

TEST(ModelSource, WritesTagFirst) {
    EXPECT_EQ(zj::to_text(zm::Source::demo(3)), R"({"type":"demo","scene":3})");
    // Quotes in the path are escaped while slashes are left as they are.
    EXPECT_EQ(zj::to_text(zm::Source::file("/a/\"b\".jpg")), R"({"type":"file","path":"/a/\"b\".jpg"})");
}

// Equal hashes mean that fnv_hash covers exactly the bytes of the compact text, so a change of key
// order or spacing in the written form changes the hashes as well.
TEST(ModelSource, HashingSinkSeesTheCompactText) {
    const std::string text = R"({"type":"demo","scene":3})";
    zorva::catalog::local::Fnv raw;
    raw.write(text);
    EXPECT_EQ(zj::fnv_hash(zm::Source::demo(3)), raw.finish());
}

// A read whose failures are read again, which may take a quicker way.
struct ReadAgain final : zj::ReadContext {
    bool failures_read_again() const override { return true; }
};

// The callback fills `out` by reference. It is returned only after the whole read succeeded, so a
// source left half filled by a failure never reaches the caller.
zj::Result<zm::Source> read_quickly(const std::string& text) {
    zm::Source out;
    ReadAgain context;
    zj::TextReader reader;
    auto r = reader.read(text, [&](zj::Source& s) { return zj::Codec<zm::Source>::read(s, out); }, &context);
    if (!r) return zj::fail(r.error());
    return out;
}

// Each case is read from text, a JSON value and buffered content, and quickly: the quick read
// gives the same source wherever the others do, and fails wherever they fail.
TEST(ModelSource, Reading) {
    struct Case {
        const char* text;
        const char* error;  // "" when it reads
        // Compared only for rows that read; the failing rows leave it at its default.
        zm::Source want;
    };
    // The tag may follow the fields it governs, and a "type" nested in a skipped member does not
    // count as one. A "path" inside a demo source is skipped like an unknown key. The tag is
    // judged after the whole object is seen: "File" followed later by a second "type" reports the
    // duplicate, not the unknown variant. 4294967295 is the largest u32, so 4294967296 is the
    // first scene number refused.
    const Case cases[] = {
        {R"({"path":"/x.jpg","type":"file"})", "", zm::Source::file("/x.jpg")},
        {R"({"type":"file","path":"/x.jpg","extra":{"a":[1]}})", "", zm::Source::file("/x.jpg")},
        {R"({"type":"demo","scene":4294967295})", "", zm::Source::demo(4294967295u)},
        {R"({"type":"demo","scene":4294967296})", "invalid value: integer `4294967296`, expected u32", {}},
        {R"({"type":"File","path":"/x.jpg"})", "unknown variant `File`, expected `file` or `demo`", {}},
        {R"({"type":"file"})", "missing field `path`", {}},
        {R"({"type":"demo"})", "missing field `scene`", {}},
        {R"({"path":"/x.jpg"})", "missing field `type`", {}},
        {R"({"type":"file","type":"file","path":"/x.jpg"})", "duplicate field `type`", {}},
        {R"({"type":"file","path":"/a","path":"/b"})", "duplicate field `path`", {}},
        {R"({"type":1,"path":"/a"})", "invalid type: integer `1`, expected a string", {}},
        {R"(["file","/a"])", "invalid type: sequence, expected internally tagged enum Source", {}},
        {R"({"extra":[{"type":"demo"}],"type":"demo","scene":2})", "", zm::Source::demo(2)},
        {R"({"type":"demo","path":"/x.jpg","scene":5,"more":null})", "", zm::Source::demo(5)},
        {R"({"type":"demo","path":"/x.jpg"})", "missing field `scene`", {}},
        {R"({"type":"file","path":7})", "invalid type: integer `7`, expected a string", {}},
        {R"({"type":"file","path":"/a","type":"demo","scene":1})", "duplicate field `type`", {}},
        {R"({"type":"file","x":{"type":"demo"},"path":"/a"})", "", zm::Source::file("/a")},
        {R"({"type":"File","path":"/x.jpg","type":"file"})", "duplicate field `type`", {}},
        {R"({"type":null,"path":"/a"})", "invalid type: null, expected a string", {}},
    };
    for (const auto& c : cases) {
        auto r = read_three_ways<zm::Source>(c.text);
        // A JSON value keeps only the last of a repeated key, so repeats show in text and content.
        const bool repeats = std::string(c.error).starts_with("duplicate");
        for (const auto* v : {&r.text, &r.value, &r.content}) {
            if (repeats && v == &r.value) continue;
            if (*c.error == '\0') {
                ASSERT_TRUE(*v) << c.text << ": " << error_of(*v);
                EXPECT_EQ(**v, c.want) << c.text;
            } else {
                EXPECT_TRUE(error_of(*v).starts_with(c.error)) << c.text << ": " << error_of(*v);
            }
        }
        auto quick = read_quickly(c.text);
        // Rows with repeated keys are included here, since this route reads the text itself and
        // must notice them too.
        ASSERT_EQ(quick.has_value(), *c.error == '\0') << c.text << ": " << error_of(quick);
        if (quick) {
            EXPECT_EQ(*quick, c.want) << c.text;
        }
    }
}

TEST(ModelAnalysis, AlwaysWritesFourKeys) {
    auto a = zm::Analysis::make(0.5f, 2.8f, std::nullopt, false);
    ASSERT_TRUE(a);
    // An absent group is written as null instead of being left out. 2.8f comes out as 2.8, the
    // shortest text for the float, and not as the 2.799999952316284 it would give once widened to
    // double.
    EXPECT_EQ(zj::to_text(*a), R"({"sharpness":0.5,"clipped":2.8,"group":null,"best":false})");
    auto g = zm::Analysis::make(12.0f, 0.0f, 7u, true);
    EXPECT_EQ(zj::to_text(*g), R"({"sharpness":12.0,"clipped":0.0,"group":7,"best":true})");
}

TEST(ModelAnalysis, Reading) {
    struct Case {
        const char* text;
        bool reads;
    };
    // Only "group" may be missing. Whole numbers are accepted for the floats, but null is not.
    // 1e39 fits a double yet exceeds the float maximum of about 3.4e38, so the range check has to
    // be made against float.
    const Case cases[] = {
        {R"({"sharpness":1,"clipped":0.25,"best":true})", true},
        {R"({"sharpness":1,"clipped":0.25,"group":null,"best":true,"extra":[{}]})", true},
        {R"({"sharpness":1,"clipped":0.25,"group":3})", false},
        {R"({"sharpness":null,"clipped":0.25,"best":true})", false},
        {R"({"clipped":0.25,"best":true})", false},
        {R"({"sharpness":1e39,"clipped":0.25,"best":true})", false},  // not a finite 32-bit float
    };
    for (const auto& c : cases) {
        auto r = read_three_ways<zm::Analysis>(c.text);
        for (const auto* v : {&r.text, &r.value, &r.content}) EXPECT_EQ(v->has_value(), c.reads) << c.text << error_of(*v);
    }
    // Kept out of the table because a JSON value would hold a single "sharpness" and read without
    // complaint.
    EXPECT_FALSE(zj::from_text<zm::Analysis>(R"({"sharpness":1,"sharpness":1,"clipped":0.25,"best":true})"));
    auto a = zj::from_text<zm::Analysis>(R"({"best":false,"clipped":3,"sharpness":0.125})");
    ASSERT_TRUE(a);
    // 0.125 is a power of two and exact in binary, so a plain equality check is enough.
    EXPECT_EQ(a->sharpness.get(), 0.125f);
    EXPECT_EQ(a->clipped.get(), 3.0f);
    EXPECT_FALSE(a->group);
}

}  // namespace
