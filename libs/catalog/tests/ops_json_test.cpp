/*
 * Pins the JSON form of catalog operations, objects whose "op" member names the alternative. The
 * samples from every_alternative are written, read back along several routes and compared, and a
 * count of the indexes seen shows that no alternative lacks a sample. A table of handwritten
 * inputs then fixes what is accepted or refused. The remaining tests cover escaping, non-finite
 * numbers, the limit on nested batches and what a copied operation shares with its source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <nlohmann/json.hpp>

#include "json_inputs.h"
#include "ops_samples.h"

namespace {

using namespace zorva_test;

// The buffered form of `text` with the "op" member moved to the end and unknown members
// (one repeated) put in front of it.
zj::Content reordered(const std::string& text) {
    auto content = zj::parse_content(text);
    EXPECT_TRUE(content);
    // The text must be an object whose first member is "op", because the rotation below moves
    // whichever member comes first. {"op":"removePhoto","id":7} ends up as extra, extra, id, op.
    auto& fields = std::get<zj::ContentObject>(content->value);
    std::rotate(fields.begin(), fields.begin() + 1, fields.end());
    // This unknown member holds an "op" and an "id" of its own, so a reader that looks into
    // skipped members would pick the wrong alternative.
    fields.insert(fields.begin(), {"extra", *zj::parse_content(R"({"op":"removePhoto","id":[1]})")});
    // The same unknown key again: repeats are refused for known fields but must be tolerated here.
    fields.insert(fields.begin() + 1, {"extra", zj::Content{}});
    return *content;
}

TEST(OpJson, EveryAlternativeWritesItsCompactTextAndReadsBack) {
    std::set<std::size_t> seen;
    for (const auto& c : every_alternative()) {
        // Adds the sample's text to every failure reported in this round of the loop, which
        // otherwise would not tell which operation failed.
        SCOPED_TRACE(c.text);
        seen.insert(c.op.index());
        EXPECT_EQ(zj::to_text(c.op), c.text);
        // This value comes straight from the operation, while the one in read_three_ways starts
        // from the text, so the writer of JSON values is tested apart from the writer of text.
        auto from_value = zj::from_value<ops::Op>(zj::to_value(c.op));
        ASSERT_TRUE(from_value) << from_value.error().message();
        EXPECT_EQ(*from_value, c.op);
        auto reads = read_three_ways<ops::Op>(c.text);
        ASSERT_TRUE(reads.text) << reads.text.error().message();
        ASSERT_TRUE(reads.value) << reads.value.error().message();
        ASSERT_TRUE(reads.content) << reads.content.error().message();
        EXPECT_EQ(*reads.text, c.op);
        EXPECT_EQ(*reads.value, c.op);
        EXPECT_EQ(*reads.content, c.op);
        // With "op" last, the reader has to hold on to the fields until it knows which alternative
        // they belong to.
        auto moved = zj::from_content<ops::Op>(reordered(c.text));
        ASSERT_TRUE(moved) << moved.error().message();
        EXPECT_EQ(*moved, c.op);
    }
    // A set counts each index once, however many samples an alternative has. An alternative added
    // to Op without a sample therefore fails here.
    EXPECT_EQ(seen.size(), ops::Op::TAGS.size());
}

// The indexes follow the order in which Op lists its alternatives. The photo id tests select
// alternatives by ranges of these numbers, so inserting one in the middle means revising those
// ranges too.
TEST(OpJson, AlternativesKeepTheirIndex) {
    EXPECT_EQ(ops::Op(ops::AddPhoto{}).index(), 0u);
    EXPECT_EQ(ops::Op(ops::SetHistoryCursor{}).index(), 12u);
    EXPECT_EQ(ops::Op(ops::AddAlbum{}).index(), 13u);
    EXPECT_EQ(ops::Op(ops::SetStack{}).index(), 23u);
    EXPECT_EQ(ops::Op(ops::SetCaptured{}).index(), 24u);
    EXPECT_EQ(ops::Op(ops::SetFolderRecord{}).index(), 34u);
    EXPECT_EQ(ops::Op(ops::Batch{}).index(), 35u);
}

struct OpReadCase {
    const char* name;
    std::string text;
    std::optional<ops::Op> expected;  // none: the read is refused
};

TEST(OpJson, ReadingRules) {
    const zm::PhotoId p7{7};
    // Reading checks the type and its range, not the meaning: ratings 6 and 255 pass, 256 does not
    // fit 8 bits, and 3.0 is refused because it is not written as an integer. For optional fields
    // such as label, wb and parent, a missing key reads as none. A missing "preview_checked" reads
    // as an empty text, yet null is refused there. 18446744073709551616 is 2^64, one more than the
    // largest id. One refused member refuses the whole batch.
    const std::vector<OpReadCase> cases = {
        {"op last", R"({"rating":3,"id":7,"op":"setRating"})", ops::SetRating{p7, 3}},
        {"unknown keys skipped", R"({"op":"setRating","x":{"a":[1]},"id":7,"x":-1.5,"rating":3})",
         ops::SetRating{p7, 3}},
        {"field twice", R"({"op":"setRating","id":7,"rating":3,"rating":3})", std::nullopt},
        {"op twice", R"({"op":"setRating","id":7,"rating":3,"op":"setRating"})", std::nullopt},
        {"no op", R"({"id":7,"rating":3})", std::nullopt},
        {"tag case", R"({"op":"SetRating","id":7,"rating":3})", std::nullopt},
        {"unknown tag", R"({"op":"setStars","id":7,"rating":3})", std::nullopt},
        {"tag not a string", R"({"op":2,"id":7,"rating":3})", std::nullopt},
        {"not an object", R"(["setRating",7,3])", std::nullopt},
        {"rating 6 reads", R"({"op":"setRating","id":7,"rating":6})", ops::SetRating{p7, 6}},
        {"rating 255", R"({"op":"setRating","id":7,"rating":255})", ops::SetRating{p7, 255}},
        {"rating 256", R"({"op":"setRating","id":7,"rating":256})", std::nullopt},
        {"rating -1", R"({"op":"setRating","id":7,"rating":-1})", std::nullopt},
        {"rating 3.5", R"({"op":"setRating","id":7,"rating":3.5})", std::nullopt},
        {"rating 3.0", R"({"op":"setRating","id":7,"rating":3.0})", std::nullopt},
        {"rating null", R"({"op":"setRating","id":7,"rating":null})", std::nullopt},
        {"rating missing", R"({"op":"setRating","id":7})", std::nullopt},
        {"id missing", R"({"op":"removePhoto"})", std::nullopt},
        {"id negative", R"({"op":"removePhoto","id":-7})", std::nullopt},
        {"id fraction", R"({"op":"removePhoto","id":7.5})", std::nullopt},
        {"id text", R"({"op":"removePhoto","id":"7"})", std::nullopt},
        {"id above 64 bits", R"({"op":"removePhoto","id":18446744073709551616})", std::nullopt},
        {"label missing", R"({"op":"setLabel","id":7})", ops::SetLabel{p7, std::nullopt}},
        {"label unknown", R"({"op":"setLabel","id":7,"label":"Red"})", std::nullopt},
        {"flag null", R"({"op":"setFlag","id":7,"flag":null})", std::nullopt},
        {"deleted as number", R"({"op":"setDeleted","id":7,"deleted":1})", std::nullopt},
        {"format null", R"({"op":"relink","id":7,"file_name":"a","source":{"type":"demo","scene":1},"format":null})",
         ops::Relink{p7, "a", zm::Source::demo(1), std::nullopt}},
        {"preview_checked missing",
         R"({"op":"setContent","id":7,"width":1,"height":2,"file_size":3})",
         ops::SetContent{p7, 1, 2, 3, std::nullopt, std::nullopt, ""}},
        {"preview_checked null",
         R"({"op":"setContent","id":7,"width":1,"height":2,"file_size":3,"preview_checked":null})", std::nullopt},
        {"width above 32 bits", R"({"op":"setContent","id":7,"width":4294967296,"height":2,"file_size":3})",
         std::nullopt},
        {"height above 32 bits", R"({"op":"setContent","id":7,"width":1,"height":4294967296,"file_size":3})",
         std::nullopt},
        {"file_size above 64 bits",
         R"({"op":"setContent","id":7,"width":1,"height":2,"file_size":18446744073709551616})", std::nullopt},
        {"cursor negative", R"({"op":"setHistoryCursor","id":7,"cursor":-1})", std::nullopt},
        {"wb of whole numbers", R"({"op":"setAsShotWb","id":7,"wb":[5200,8]})",
         ops::SetAsShotWb{p7, std::pair{5200.0, 8.0}}},
        {"wb of one", R"({"op":"setAsShotWb","id":7,"wb":[5200]})", std::nullopt},
        {"wb of three", R"({"op":"setAsShotWb","id":7,"wb":[5200,8,1]})", std::nullopt},
        {"wb missing", R"({"op":"setAsShotWb","id":7})", ops::SetAsShotWb{p7, std::nullopt}},
        {"parent missing", R"({"op":"moveAlbum","id":7})", ops::MoveAlbum{zm::AlbumId{7}, std::nullopt}},
        {"order above 32 bits", R"({"op":"setAlbumOrder","id":7,"order":4294967296})", std::nullopt},
        {"name missing", R"({"op":"setLabelName","label":"blue"})",
         ops::SetLabelName{zm::ColorLabel::Blue, std::nullopt}},
        {"info missing", R"({"op":"setKeyword","path":"A|B"})", ops::SetKeyword{"A|B", std::nullopt}},
        {"info refused", R"({"op":"setKeyword","path":"A","info":{"person":1}})", std::nullopt},
        {"record missing", R"({"op":"setFolderRecord","folder":"/p"})", ops::SetFolderRecord{"/p", std::nullopt}},
        {"record refused", R"({"op":"setFolderRecord","folder":"/p","record":{"label":"pink"}})", std::nullopt},
        {"collapsed missing", R"({"op":"setStack","id":2,"photos":[7]})", std::nullopt},
        {"stack without collapsed", R"({"op":"addStack","stack":{"photos":[7],"id":2}})",
         ops::AddStack{zm::Stack{zm::StackId{2}, {p7}, false}}},
        {"stack without id", R"({"op":"addStack","stack":{"photos":[7]}})", std::nullopt},
        {"album without name", R"({"op":"addAlbum","album":{"id":2}})", std::nullopt},
        {"album without id", R"({"op":"addAlbum","album":{"name":"x"}})", std::nullopt},
        {"rules null", R"({"op":"setAlbumRules","id":2,"rules":null})", std::nullopt},
        {"rules missing", R"({"op":"setAlbumRules","id":2})", std::nullopt},
        {"batch without ops", R"({"op":"batch"})", std::nullopt},
        {"batch ops twice", R"({"op":"batch","ops":[],"ops":[]})", std::nullopt},
        {"batch ops not an array", R"({"op":"batch","ops":{}})", std::nullopt},
        {"batch ops member not an object", R"({"op":"batch","ops":[7]})", std::nullopt},
        {"batch with a refused member",
         R"({"op":"batch","ops":[{"op":"setRating","id":7,"rating":3},{"op":"setRating","id":7,"rating":300}]})",
         std::nullopt},
        {"batch member with op last", R"({"ops":[{"id":7,"op":"removePhoto"}],"op":"batch"})",
         ops::Batch{{ops::RemovePhoto{p7}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reads = read_three_ways<ops::Op>(c.text);
        // reads.value is left out on purpose: a JSON value drops repeated keys, so rows such as
        // "field twice" would read along that route.
        if (c.expected) {
            ASSERT_TRUE(reads.text) << reads.text.error().message();
            EXPECT_EQ(*reads.text, *c.expected);
            ASSERT_TRUE(reads.content) << reads.content.error().message();
            EXPECT_EQ(*reads.content, *c.expected);
        } else {
            EXPECT_FALSE(reads.text);
            EXPECT_FALSE(reads.content);
        }
    }
}

TEST(OpJson, TextsStayOnOneLine) {
    // The newline and the byte 0x01 are escaped, since JSON forbids raw control characters below
    // 0x20. The byte 0x7f and the accented letter go through unchanged.
    const ops::Op op = ops::RenameAlbum{zm::AlbumId{1}, "a\nb\x01\x7f\u00e9"};
    EXPECT_EQ(zj::to_text(op), "{\"op\":\"renameAlbum\",\"id\":1,\"name\":\"a\\nb\\u0001\x7f\u00e9\"}");
}

// JSON has no NaN, so null takes its place in the pair. The reader wants two numbers and refuses
// that null, which means such an operation can be written but not loaded again.
TEST(OpJson, NonFiniteWhiteBalanceIsWrittenAsNullAndDoesNotReadBack) {
    const ops::Op op = ops::SetAsShotWb{zm::PhotoId{7}, std::pair{std::nan(""), 8.0}};
    const auto text = zj::to_text(op);
    EXPECT_EQ(text, R"({"op":"setAsShotWb","id":7,"wb":[null,8.0]})");
    EXPECT_FALSE(zj::from_text<ops::Op>(text));
}

// A batch nested `depth` times around one rating change.
std::string nested_batches(int depth) {
    // The text is compact and has "op" first, exactly as the writer puts it, so the result can
    // also be compared with to_text. Depth 0 gives the bare rating change, and each round wraps
    // one more batch around it.
    std::string text = R"({"op":"setRating","id":7,"rating":3})";
    for (int i = 0; i < depth; ++i) text = R"({"op":"batch","ops":[)" + text + "]}";
    return text;
}

// The limit is tested from both sides: `cap` batches around the rating change read along all three
// routes, and one more is refused by all three.
TEST(OpJson, BatchNestingIsCappedOnRead) {
    const int cap = ops::Op::MAX_BATCH_NESTING;
    auto deepest = read_three_ways<ops::Op>(nested_batches(cap));
    ASSERT_TRUE(deepest.text) << deepest.text.error().message();
    EXPECT_TRUE(deepest.value);
    EXPECT_TRUE(deepest.content);
    // Writing at the full depth gives back the input byte for byte, so no level is lost or merged.
    EXPECT_EQ(zj::to_text(*deepest.text), nested_batches(cap));

    // The value and the buffered content are refused as well, so the nesting must be counted on
    // those routes and not just while text is read.
    auto deeper = read_three_ways<ops::Op>(nested_batches(cap + 1));
    EXPECT_FALSE(deeper.text);
    EXPECT_FALSE(deeper.value);
    EXPECT_FALSE(deeper.content);
    // Far beyond the JSON depth limit: refused, never a stack overflow.
    EXPECT_FALSE(zj::from_text<ops::Op>(nested_batches(5000)));
}

// Develop settings stay shared through any copy, which keeps copied batches small, while the photo
// inside an AddPhoto is duplicated so that a change to the copy cannot reach the source.
TEST(OpCopy, IsDeepButSharesDevelopDocuments) {
    const ops::Op develop = ops::SetDevelop{zm::PhotoId{7}, edited_document(2.0), "Exposure", std::nullopt};
    const ops::Op batch = ops::Batch{{develop}};
    const ops::Op copy = batch;
    // The settings were copied twice on the way here, into `batch` and then into `copy`, and must
    // still have the handle of the first operation.
    const auto& inner = std::get<ops::SetDevelop>(std::get<ops::Batch>(copy.value).ops[0].value);
    EXPECT_EQ(inner.settings.handle(), std::get<ops::SetDevelop>(develop.value).settings.handle());

    const ops::Op add = ops::AddPhoto{minimal_photo()};
    ops::Op changed = add;
    // If the two operations shared one photo, this would change `add` as well: its rating would no
    // longer be 0, and the two would compare equal.
    std::get<ops::AddPhoto>(changed.value).photo->rating = 5;
    EXPECT_EQ(std::get<ops::AddPhoto>(add.value).photo->rating, 0);
    EXPECT_NE(changed, add);
}

}  // namespace
