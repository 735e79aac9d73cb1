/*
 * Pins the JSON form of versions, history steps, albums and stacks: the key order, the keys left
 * out when unset and the inputs refused. Tables go through expect_reads, which wants the same
 * outcome from text, JSON value and buffered content, while separate from_text calls check
 * messages, defaults and repeated keys. The records also read from plain arrays by position, where
 * optional elements at the end may be missing but surplus ones are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "json_inputs.h"
#include "model_samples.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/version.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
namespace zm = zorva::catalog::model;
using zorva_test::error_of;
using zorva_test::read_three_ways;

namespace {

struct ReadCase {
    std::string text;
    bool reads;
};

// Whether each input reads; a JSON value drops repeated keys, so those cases use text only.
template <class T>
void expect_reads(const ReadCase& c) {
    auto r = read_three_ways<T>(c.text);
    EXPECT_EQ(r.text.has_value(), c.reads) << c.text << ": " << error_of(r.text);
    EXPECT_EQ(r.content.has_value(), c.reads) << c.text << ": " << error_of(r.content);
    EXPECT_EQ(r.value.has_value(), c.reads) << c.text << ": " << error_of(r.value);
}

// Expected texts are joined around this string, so a change to the default settings needs no edit
// in them. In return, these tests say nothing about the form of the settings themselves.
const std::string DEFAULT_DOC = zj::to_text(zm::DevelopSettings{});

TEST(ModelVersion, WritesEveryKeyInOrder) {
    zm::Version v{"Version 1", "2026-09-28T09:30:00", {}, false};
    EXPECT_EQ(zj::to_text(v), R"({"name":"Version 1","created":"2026-09-28T09:30:00","settings":)" + DEFAULT_DOC +
                                   R"(,"auto":false})");
    zm::HistoryStep s{"Exposure", {}};
    EXPECT_EQ(zj::to_text(s), R"({"label":"Exposure","settings":)" + DEFAULT_DOC + "}");
    // A JSON value keeps its keys sorted, so "auto" comes first here, whereas the text written
    // directly follows the order name, created, settings, auto.
    const std::string printed = zj::value_text(zj::to_value(v));
    EXPECT_TRUE(printed.starts_with(R"({"auto":false,"created":)")) << printed;
}

TEST(ModelVersion, Reading) {
    // Only "auto" may be missing, and it may not be null. As an array that allows three or four
    // elements: two lack the settings, five are too many.
    const ReadCase versions[] = {
        {R"({"name":"a","created":"c","settings":{}})", true},
        {R"({"name":"a","settings":{}})", false},
        {R"({"name":"a","created":"c","settings":{},"auto":null})", false},
        {R"({"name":"a","created":"c","settings":{},"later":{"x":[1,{}]}})", true},
        {R"(["a","c",{}])", true},
        {R"(["a","c",{},true])", true},
        {R"(["a","c",{},true,1])", false},
        {R"(["a","c"])", false},
        {R"("a")", false},
    };
    for (const auto& c : versions) expect_reads<zm::Version>(c);
    EXPECT_FALSE(zj::from_text<zm::Version>(R"({"name":"a","name":"b","created":"c","settings":{}})"));
    // With the fourth element left out, the flag must come back as false.
    auto three = zj::from_text<zm::Version>(R"(["a","c",{}])");
    ASSERT_TRUE(three);
    EXPECT_FALSE(three->automatic);
    // The message names the full count of 4 although 3 elements are enough. Column 9 is the
    // closing bracket, where the shortage becomes known.
    EXPECT_EQ(error_of(zj::from_text<zm::Version>(R"(["a","c"])")),
              "invalid length 2, expected struct Version with 4 elements at line 1 column 9");
    EXPECT_EQ(error_of(zj::from_text<zm::Version>("7")),
              "invalid type: integer `7`, expected struct Version at line 1 column 1");

    // Both fields are required, so the array form must have exactly two elements.
    const ReadCase steps[] = {
        {R"({"label":"a","settings":{},"later":[[{}]]})", true},
        {R"({"label":"a"})", false},
        {R"(["a",{}])", true},
        {R"(["a"])", false},
        {R"(["a",{},1])", false},
    };
    for (const auto& c : steps) expect_reads<zm::HistoryStep>(c);
}

// Copying a version shares the settings behind one handle, while reading from JSON builds a new
// document. Equality looks at the contents, so `back` equals `v` although their handles differ.
TEST(ModelVersion, CopiesShareTheDocumentAndJsonDoesNot) {
    zm::Version v{"v", "2026-09-28T09:30:00", zorva_test::edited_document(1.0), true};
    const zm::Version copy = v;
    EXPECT_EQ(copy.settings.handle(), v.settings.handle());
    auto back = zj::from_text<zm::Version>(zj::to_text(v));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
    EXPECT_NE(back->settings.handle(), v.settings.handle());
    // This gives `v` another document and leaves the one in `copy` alone. `back` still has
    // exposure 1.0 against 2.0 here, which is the only difference between the two.
    v.settings = zorva_test::edited_document(2.0);
    EXPECT_NE(*back, v);  // documents compare by value
}

// The hash has to run over the escaped bytes: the newline in the label counts as a backslash and
// an n, not as one byte.
TEST(ModelVersion, EscapedTextsAreHashedAsWritten) {
    zm::HistoryStep s{"Preset: \"A\\B\"\n", {}};
    const std::string text = zj::to_text(s);
    EXPECT_TRUE(text.starts_with(R"({"label":"Preset: \"A\\B\"\n",)")) << text;
    zorva::json::Fnv h;
    h.write(text);
    EXPECT_EQ(zj::fnv_hash(s), h.finish());
}

TEST(ModelAlbum, PlainAlbumForm) {
    zm::Album a;
    a.id = zm::AlbumId{4};
    a.name = "Trip";
    const std::string text = zj::to_text(a);
    // An unset parent or cover is written as null, but "smart", "quick" and "order" are left out
    // altogether.
    EXPECT_EQ(text, R"({"id":4,"name":"Trip","parent":null,"folder":false,"photos":[],"cover":null})");
    auto back = zj::from_text<zm::Album>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, a);
    // Missing keys take their defaults, and an explicit "quick":false gives the same album as
    // leaving the key out.
    auto minimal = zj::from_text<zm::Album>(R"({"id":4,"name":"Trip","quick":false})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(*minimal, a);
}

TEST(ModelAlbum, OptionalKeysAppearWhenSet) {
    zm::Album a;
    a.id = zm::AlbumId{2};
    a.name = "x";
    // Zero is a set order and differs from no order, so the key must be written and must read back
    // as 0. A test for a nonzero value in the writer would lose it.
    a.order = 0;
    a.quick = true;
    a.photos = {zm::PhotoId{10}, zm::PhotoId{2}};
    a.smart = zorva::catalog::query::Filter{};
    const std::string text = zj::to_text(a);
    // Photos keep the order of the list, 10 before 2. An empty filter still counts as set and is
    // written with all its keys.
    EXPECT_TRUE(text.ends_with(R"("photos":[10,2],"cover":null,"smart":{"text":"","rating":0,)"
                               R"("ratingOp":"atLeast","flag":null,"label":null,"kind":null,"edited":null,)"
                               R"("album":null,"deleted":false,"date":null,"libraryFolder":null,"keyword":null,)"
                               R"("person":null,"camera":null,"lens":null,"dateFrom":null,"dateTo":null,)"
                               R"("imported":null,"importedFrom":null,"merged":null,"folder":null,)"
                               R"("subfolders":false},"quick":true,"order":0})"))
        << text;
    auto back = zj::from_text<zm::Album>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->order, 0u);
}

TEST(ModelAlbum, Reading) {
    // Only "id" and "name" are required. Null is accepted for parent, cover, smart and order, but
    // not for the plain flag "folder". The array form has nine places, in the order id, name,
    // parent, folder, photos, cover, smart, quick, order, so a tenth element is refused.
    const ReadCase cases[] = {
        {R"({"id":1,"name":"a"})", true},
        {R"({"id":1})", false},
        {R"({"name":"a"})", false},
        {R"({"id":1,"name":"a","parent":null,"cover":null,"smart":null,"order":null})", true},
        {R"({"id":1,"name":"a","order":4294967295})", true},
        {R"({"id":1,"name":"a","order":4294967296})", false},
        {R"({"id":1,"name":"a","order":-1})", false},
        {R"({"id":1,"name":"a","order":1.5})", false},
        {R"({"id":1,"name":"a","folder":null})", false},
        {R"({"id":1,"name":"a","quick":1})", false},
        {R"({"id":1,"name":"a","smart":{"rating":"high"}})", false},
        {R"({"id":1,"name":"a","later":{"deep":[{}]}})", true},
        {R"([1,"a"])", true},
        {R"([1,"a",null,false,[],null,null,false,null])", true},
        {R"([1,"a",null,false,[],null,null,false,null,0])", false},
        {R"([1])", false},
    };
    for (const auto& c : cases) expect_reads<zm::Album>(c);
    // The column is that of the last character of the value: 4 for "true", as it was 1 for "7"
    // above.
    EXPECT_EQ(error_of(zj::from_text<zm::Album>("true")),
              "invalid type: boolean `true`, expected struct Album at line 1 column 4");
}

TEST(ModelStack, FormAndReading) {
    zm::Stack s{zm::StackId{3}, {zm::PhotoId{5}, zm::PhotoId{1}}, false};
    EXPECT_EQ(zj::to_text(s), R"({"id":3,"photos":[5,1],"collapsed":false})");
    // "photos" must be present even when it is empty; "collapsed" may be missing but not null.
    const ReadCase cases[] = {
        {R"({"id":3,"photos":[]})", true},
        {R"({"id":3})", false},
        {R"({"id":3,"photos":[],"collapsed":null})", false},
        {R"({"id":3,"photos":[],"x":{"y":{}}})", true},
        {R"([3,[5,1]])", true},
        {R"([3,[5,1],true])", true},
        {R"([3])", false},
        {R"([3,[5,1],true,0])", false},
    };
    for (const auto& c : cases) expect_reads<zm::Stack>(c);
    // The missing third element reads as false, which makes the result equal to the stack written
    // above.
    auto two = zj::from_text<zm::Stack>(R"([3,[5,1]])");
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, s);
}

// The first match counts: photo 9 stands at 1 and 2 and gives 1. A photo outside the stack gives
// nullopt, which keeps it apart from position 0.
TEST(ModelStack, Position) {
    zm::Stack s{zm::StackId{1}, {zm::PhotoId{7}, zm::PhotoId{9}, zm::PhotoId{9}}, true};
    EXPECT_EQ(s.position(zm::PhotoId{7}), 0u);
    EXPECT_EQ(s.position(zm::PhotoId{9}), 1u);
    EXPECT_EQ(s.position(zm::PhotoId{8}), std::nullopt);
}

}  // namespace
