#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zorva/json/outline.h"

namespace zj = zorva::json;

namespace {

constexpr std::array<std::string_view, 2> PATH = {"outer", "items"};

}  // namespace

TEST(Outline, TakesOutTheMemberValuesOfTheObjectOnThePath) {
    const std::string text =
        R"({"skip":{"items":{"1":{}}},"outer" : {"n":[1,"]"],"items": {"1" :{"a":"}\"{"}, "x\u0032":[[],{}]} ,"z":0}})";
    auto o = zj::outline(text, PATH);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->rest, R"({"skip":{"items":{"1":{}}},"outer" : {"n":[1,"]"],"items": {"1" :[], "x\u0032":[]} ,"z":0}})");
    ASSERT_EQ(o->values.size(), 2u);
    EXPECT_EQ(o->values[0], R"({"a":"}\"{"})");
    EXPECT_EQ(o->values[1], "[[],{}]");
    ASSERT_EQ(o->holes.size(), 2u);
    EXPECT_EQ(o->rest.substr(o->holes[0], 2), "[]");
    EXPECT_EQ(o->rest.substr(o->holes[1], 2), "[]");
    EXPECT_EQ(o->rest.substr(o->holes[1] - 10, 10), R"("x\u0032":)");

    auto empty = zj::outline(R"({"outer":{"items":{}}})", PATH);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->rest, R"({"outer":{"items":{}}})");
    EXPECT_TRUE(empty->values.empty());
}

TEST(Outline, GivesUpOnWhatItDoesNotExpect) {
    const char* cases[] = {
        R"({"outer":{"items":{"1":5}}})",          // a value that is not an object or array
        R"({"out\u0065r":{"items":{"1":{}}}})",    // an escape in a key on the path
        R"({"outer":{"items":{"1":{"a":[)",        // the text ends inside a value
        R"({"outer":{"items":{"1":{})",            // ... or inside the object
        R"({"other":{"items":{"1":{}}}})",         // no such path
        R"({"outer":[{"items":{}}]})",             // the path through an array
        R"({"outer":{"items":{"1":{} "2":{}}}})",  // no comma between members
        R"(["outer"])",
        "",
    };
    for (const char* text : cases) EXPECT_FALSE(zj::outline(text, PATH)) << text;
    // Brackets are counted, not matched, and nothing after the object is looked at: the
    // reader of the rest and of each value finds such faults.
    EXPECT_TRUE(zj::outline(R"({"outer":{"items":{"1":{"a":[}}})", PATH));
}

TEST(Outline, FindsQuotesEscapesAndBracketsWhereverTheyFallInTheText) {
    // The scan passes over plain bytes several at a time: each telling byte is tried at every
    // place around those steps; an escape whose backslash ends one step and whose quote
    // starts the next still hides that quote, and so does a run of three backslashes.
    for (std::size_t pad = 0; pad < 72; ++pad) {
        const std::string x(pad, 'x');
        const std::string first = R"({"a":")" + x + R"(\"}{[\\\"]\\",)" + x + R"("b":[)" + x + R"(,{"c":"]"}],"d":")" + x + R"(\\"})";
        const std::string text = R"({"outer":{"items":{"1":)" + first + R"(,"2":[)" + x + "]}}}";
        auto o = zj::outline(text, PATH);
        ASSERT_TRUE(o) << pad;
        ASSERT_EQ(o->values.size(), 2u) << pad;
        EXPECT_EQ(o->values[0], first) << pad;
        EXPECT_EQ(o->values[1], "[" + x + "]") << pad;
        // A backslash before the closing quote: the string, and so the text, never ends.
        EXPECT_FALSE(zj::outline(R"({"outer":{"items":{"1":{"a":")" + x + R"(\"}}}})", PATH)) << pad;
        EXPECT_FALSE(zj::outline(R"({"outer":{"items":{"1":[)" + x + "]", PATH)) << pad;
    }
}

namespace {

// An object of `members` records at the path, several megabytes long, so that it is
// scanned in pieces. Every few records one holds a member of its own that looks like a
// record (a wrong guess for a piece's start); `fault` spoils one record's text.
std::string large_text(std::size_t members, std::string_view fault = {}) {
    std::string text = R"({"outer":{"n":[1],"items":{)";
    for (std::size_t i = 1; i <= members; ++i) {
        if (i > 1) text += ',';
        text += '"' + std::to_string(i) + R"(":{"id":)" + std::to_string(i) + R"(,"name":"a \"quoted\" \\ name},{",)";
        text += i % 7 == 0 ? R"("inner":{"a":{},"b":{"id":2,"c":[]}},)" : R"("inner":{},)";
        text += R"("pad":")" + std::string(150, 'x') + R"("})";
        if (i == members / 2 && !fault.empty()) text += fault;
    }
    text += R"(},"z":0}})";
    return text;
}

void expect_same(const std::optional<zj::Outline>& pieces, const std::optional<zj::Outline>& one, std::size_t threads) {
    ASSERT_EQ(pieces.has_value(), one.has_value()) << threads;
    if (!one) return;
    EXPECT_EQ(pieces->rest, one->rest) << threads;
    EXPECT_EQ(pieces->holes, one->holes) << threads;
    EXPECT_EQ(pieces->values, one->values) << threads;
}

// The values each piece's scan met, as they were met.
class Recorder final : public zj::ValueReader {
public:
    void pieces(std::size_t count) override { met.assign(count, {}); }
    void value(std::size_t piece, std::size_t index, std::string_view text) override {
        EXPECT_EQ(index, met[piece].size());
        met[piece].push_back(text);
    }
    std::vector<std::vector<std::string_view>> met;
};

}  // namespace

TEST(Outline, HandsEachValueToItsReaderAsTheScanMeetsIt) {
    // The pieces the outcome uses, in order, met exactly its values; the other pieces'
    // values (wrong guesses) are met too but left out.
    const std::string text = large_text(40000);
    for (std::size_t threads : {1, 2, 8, 64}) {
        Recorder recorder;
        auto o = zj::outline(text, PATH, threads, &recorder);
        ASSERT_TRUE(o) << threads;
        std::vector<std::string_view> used;
        for (std::size_t k : o->pieces) used.insert(used.end(), recorder.met.at(k).begin(), recorder.met.at(k).end());
        EXPECT_EQ(used, o->values) << threads;
        if (threads > 1) {
            EXPECT_GT(o->pieces.size(), 1u) << threads;
        }
    }
}

TEST(Outline, InPiecesGivesWhatOneScanGives) {
    const std::string text = large_text(40000);
    ASSERT_GT(text.size(), std::size_t{6} << 20);
    auto one = zj::outline(text, PATH, 1);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->values.size(), 40000u);
    for (std::size_t threads : {2, 8, 64}) expect_same(zj::outline(text, PATH, threads), one, threads);
    // A fault in the middle of the object: the scans stop, or (an open bracket runs on) take
    // the same wrong values for the readers to refuse. An open string turns the names'
    // escaped quotes inside out, and the scans run to the end of the text.
    const struct {
        std::string_view fault;
        bool stops;
    } faults[] = {{R"(,"5":7)", true}, {R"( "5":{})", true}, {R"(,"5":{"a":[)", false}, {R"(,"5":{"a":"})", true}};
    for (const auto& [fault, stops] : faults) {
        const std::string bad = large_text(40000, fault);
        auto plain = zj::outline(bad, PATH, 1);
        EXPECT_EQ(plain.has_value(), !stops) << fault;
        expect_same(zj::outline(bad, PATH, 8), plain, 8);
    }
}
