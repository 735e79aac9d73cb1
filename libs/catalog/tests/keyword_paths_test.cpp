/*
 * Checks keyword paths, texts whose levels are separated by |, and the JSON form of listed
 * keywords and tree nodes. The path tests run tables of literals through one function at a time,
 * so a new edge case is a new row. Two spellings of Café run through several of them because the
 * functions treat them differently: same, is_under and closest match across the two, while dedupe
 * keeps both.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zorva/catalog/keywords/listed.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace {

namespace kw = zorva::catalog::keywords;
namespace zj = zorva::json;

// "Café" written with a composed é and with e + combining acute.
const std::string CAFE_COMPOSED = "Caf\u00e9";
const std::string CAFE_DECOMPOSED = "Cafe\u0301";

TEST(KeywordPaths, Clean) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" Places | | Europe |", "Places|Europe"},
        {"||| | \t|", ""},
        {"", ""},
        {"\u00a0Paris\u2003", "Paris"},  // Unicode white space, not just ASCII
        {"a|B c|d", "a|B c|d"},
        {"  Dog  ", "Dog"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(kw::clean(in), out) << in;
}

TEST(KeywordPaths, SameAndUnder) {
    struct Case {
        std::string a, b;
        bool same, under;  // same(a, b), is_under(a, b)
    };
    // Levels are compared whole, not as text prefixes: Places2 starts with Places but is not under
    // it. A path counts as under itself.
    const std::vector<Case> cases = {
        {CAFE_COMPOSED, "CAF\u00c9", true, true},
        {CAFE_DECOMPOSED, "CAF\u00c9", true, true},
        {"Cafe", CAFE_COMPOSED, false, false},
        {"A|Bc", "A|B", false, false},
        {"a", "A", true, true},
        {"Places|Europe", "places", false, true},
        {"Places2", "Places", false, false},
        {"Places", "Places|Europe", false, false},
        {"x|" + CAFE_DECOMPOSED + "|y", "X|" + CAFE_COMPOSED, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(kw::same(c.a, c.b), c.same);
        // Equality has to hold in both orders; is_under has a direction and is asserted one way.
        EXPECT_EQ(kw::same(c.b, c.a), c.same);
        EXPECT_EQ(kw::is_under(c.a, c.b), c.under);
    }
}

TEST(KeywordPaths, Closest) {
    // The deepest candidate above the path wins and comes back in its own spelling, so a|x gives
    // A. B finds nothing, since it is not under A|B.
    const std::vector<std::string> nested = {"A", "A|B"};
    EXPECT_EQ(kw::closest("A|B|C", nested), "A|B");
    EXPECT_EQ(kw::closest("a|x", nested), "A");
    EXPECT_EQ(kw::closest("B", nested), std::nullopt);
    // Equal depth: the later candidate wins.
    const std::vector<std::string> tie = {"x|" + CAFE_COMPOSED, "X|" + CAFE_DECOMPOSED};
    EXPECT_EQ(kw::closest("x|cafe\u0301|z", tie), tie[1]);
}

TEST(KeywordPaths, Reparent) {
    struct Case {
        std::string path, from, to, out;
    };
    // The levels of `from` come off the front and `to` goes before the rest: A|B|C without A|B
    // leaves C, hence X|C. An empty `to` leaves no separator in front.
    const std::vector<Case> cases = {
        {"A|B|C", "A|B", "X", "X|C"},
        {"A|B|C", "A", "", "B|C"},
        {"A|B|C", "A|B", "", "C"},
        {"A| |B| C ", "A", "X|Y", "X|Y|B| C "},  // blank levels dropped, others kept untrimmed
        {"A|B", "A| |B", "Z", "Z"},               // a blank level of `from` does not count
        {"A", "A", "B", "B"},
    };
    for (const auto& c : cases) EXPECT_EQ(kw::reparent(c.path, c.from, c.to), c.out) << c.path << " " << c.from;
}

TEST(KeywordPaths, Dedupe) {
    // The first spelling keeps its place in the order, later ones that differ in case go, and so
    // do empty texts.
    std::vector<std::string> list = {"Paris", "", "paris", "Rome", "PARIS", CAFE_COMPOSED, CAFE_DECOMPOSED,
                                     "caf\u00e9"};
    kw::dedupe(list);
    // Composed and decomposed forms are different keys, though `same` calls them equal.
    EXPECT_EQ(list, (std::vector<std::string>{"Paris", "Rome", CAFE_COMPOSED, CAFE_DECOMPOSED}));
}

TEST(KeywordRecordsJson, ListedKeywordAndNode) {
    kw::ListedKeyword entry{"Places|Paris", {}};
    entry.info.include_on_export = false;
    const std::string text =
        R"({"path":"Places|Paris","info":{"includeOnExport":false,"exportContaining":true,"exportSynonyms":true,"person":false}})";
    EXPECT_EQ(zj::to_text(entry), text);
    // Key order is free, unknown keys are skipped, and flags left out of info take their defaults,
    // or the comparison with entry would fail.
    auto read = zj::from_text<kw::ListedKeyword>(R"({"extra":1,"info":{"includeOnExport":false},"path":"Places|Paris"})");
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, entry);
    EXPECT_FALSE(zj::from_text<kw::ListedKeyword>(R"({"path":"A"})"));
    EXPECT_FALSE(zj::from_text<kw::ListedKeyword>(R"({"info":{}})"));
    // A repeated key is an error; neither A nor B wins.
    EXPECT_FALSE(zj::from_text<kw::ListedKeyword>(R"({"path":"A","path":"B","info":{}})"));

    // The initializer gives children before count, while the JSON has count first.
    kw::KeywordNode node{"Places", "Places", {{"Paris", "Places|Paris", {}, 2}}, 3};
    EXPECT_EQ(zj::to_text(node),
              R"({"name":"Places","path":"Places","count":3,"children":[{"name":"Paris","path":"Places|Paris","count":2,"children":[]}]})");
}

}  // namespace
