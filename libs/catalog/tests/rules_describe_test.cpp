// Rules and filters in words.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "query_fixture.h"
#include "zorva/catalog/rules/describe.h"
#include "zorva/catalog/rules/rule_set.h"

namespace {

using namespace zorva_test;
namespace zr = zorva::catalog::rules;
using nlohmann::json;
using zr::Match;
using zr::Rule;
using zr::RuleSet;

// Describes a single rule. Wrapped alone in an All set it gets neither a joining word nor a
// prefix, so the result is the wording of the rule itself. With the default null catalog, album
// ids are not turned into names.
std::string one(const char* field, const char* op, json value, const zq::CatalogContext* catalog = nullptr) {
    return RuleSet{Match::All, {Rule::field_of(field, op, std::move(value))}}.describe_in(catalog);
}

// Values are looked up exactly: "pick" becomes "picked", while "Pick" is shown as written. The
// field shapes the operator, so isEmpty reads "is empty", "are empty" or, for a date, "is
// unknown". Rules that can't be evaluated are still described: an unknown operator "has" is
// printed as it stands, "Mood" is lower-cased, and a yes/no value that can't be read is shown as
// quoted JSON. A span object without a usable unit reads as days, but a bare number gets no unit.
TEST(RuleDescribe, FieldRules) {
    struct Case {
        const char* field;
        const char* op;
        json value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"rating", "gte", 4, "rating is \u2265 4"},
        {"flag", "is", "pick", "pick flag is picked"},
        {"flag", "is", "Pick", "pick flag is Pick"},
        {"label", "is", "none", "color label is no label"},
        {"treatment", "isNot", "monochrome", "treatment isn't black & white"},
        {"title", "notContains", "Beach", "title doesn't contain Beach"},
        {"title", "isEmpty", nullptr, "title is empty"},
        {"keywords", "isEmpty", nullptr, "keywords are empty"},
        {"captureDate", "inLast", json{{"n", 2}, {"unit", "weeks"}}, "capture date is in the last 2 weeks"},
        {"captureDate", "inLast", json{{"n", 2}}, "capture date is in the last 2 days"},
        {"captureDate", "inLast", json{{"n", 2}, {"unit", 3}}, "capture date is in the last 2 days"},
        {"captureDate", "inLast", 2, "capture date is in the last 2"},
        {"captureDate", "between", json::array({"2026-01", "2026-03"}), "capture date is between 2026-01 \u2013 2026-03"},
        {"iso", "between", json::array({100, 2.5}), "iso speed is between 100 \u2013 2.5"},
        {"editDate", "isEmpty", nullptr, "edit date is unknown"},
        {"virtualCopy", "is", nullptr, "virtual copy is yes"},
        {"hasGps", "is", "no", "has gps is no"},
        {"stacked", "is", "maybe", "in a stack is \"maybe\""},
        {"virtualCopy", "has", true, "virtual copy has yes"},
        {"Mood", "is", "Happy", "mood is Happy"},
        {"aperture", "is", 2.0, "aperture is 2.0"},
        {"state", "is", true, "state / province is true"},
        {"album", "is", 12, "album is 12"},
        {"album", "isNot", "x", "album isn't x"},
    };
    for (const auto& c : cases) EXPECT_EQ(one(c.field, c.op, c.value), c.text) << c.field;
}

// All joins with "and", Any with "or"; None puts "none of: " in front and joins with "nor". A
// nested group is put in parentheses to keep it apart from the rules around it.
TEST(RuleDescribe, SetsAndGroups) {
    const Rule rating = Rule::field_of("rating", "gte", 4);
    const Rule pick = Rule::field_of("flag", "is", "pick");
    EXPECT_EQ((RuleSet{Match::Any, {rating, pick}}).describe_in(nullptr), "rating is \u2265 4 or pick flag is picked");
    EXPECT_EQ((RuleSet{Match::None, {Rule::field_of("label", "is", "red")}}).describe_in(nullptr),
              "none of: color label is red");
    EXPECT_EQ((RuleSet{Match::None, {rating, pick}}).describe_in(nullptr),
              "none of: rating is \u2265 4 nor pick flag is picked");
    EXPECT_EQ((RuleSet{Match::All,
                       {Rule::field_of("title", "contains", "beach"),
                        Rule::group_of(RuleSet{Match::Any, {Rule::field_of("keywords", "is", "dog"),
                                                            Rule::field_of("keywords", "is", "cat")}})}})
                  .describe_in(nullptr),
              "title contains beach and (keywords is dog or keywords is cat)");
    // An empty All set gives an empty text, while None keeps its prefix even with nothing after
    // it.
    EXPECT_EQ((RuleSet{}).describe_in(nullptr), "");
    EXPECT_EQ((RuleSet{Match::None, {}}).describe_in(nullptr), "none of: ");
}

// With a catalog, an id given as a number or as text becomes the quoted album name, and an id that
// is not in the catalog becomes "#13". Without one, the value is shown as it is. A value that is
// no id at all comes back from album_name as JSON, so the text x keeps its quotes.
TEST(RuleDescribe, AlbumNames) {
    TestCatalog catalog;
    catalog.add_plain(12, "Trips");
    EXPECT_EQ(one("album", "is", 12, &catalog), "album is \u201cTrips\u201d");
    EXPECT_EQ(one("album", "is", "12", &catalog), "album is \u201cTrips\u201d");
    EXPECT_EQ(one("album", "is", 13, &catalog), "album is #13");
    EXPECT_EQ(one("album", "is", 12), "album is 12");
    EXPECT_EQ(zr::album_name("x", &catalog), "\"x\"");
    EXPECT_EQ(zr::album_name(nullptr, &catalog), "null");
    // describe_with takes the catalog by reference where describe_in takes a pointer that may be
    // null; the text is the same.
    EXPECT_EQ((RuleSet{Match::All, {Rule::field_of("album", "is", 12)}}).describe_with(catalog),
              "album is \u201cTrips\u201d");
}

// A filter reads as its terms joined by commas. Fields that would add nothing, such as a blank
// text or an empty rule set, give no term, and a filter without terms reads "all photos".
TEST(FilterDescribe, Terms) {
    TestCatalog catalog;
    catalog.add_plain(2, "Best");
    struct Case {
        // Applied to a fresh Filter for each case, so a case names just the fields it needs and
        // the rest keep their defaults.
        std::function<void(zq::Filter&)> set;
        const char* text;
    };
    const std::vector<Case> cases = {
        {[](zq::Filter&) {}, "all photos"},
        {[](zq::Filter& f) { f.text = " \t "; }, "all photos"},
        {[](zq::Filter& f) { f.rating = 3; f.keyword = "travel"; }, "rating \u2265 3, keyword travel"},
        {[](zq::Filter& f) { f.rating = 2; f.rating_op = zq::RatingOp::Exactly; }, "rating = 2"},
        {[](zq::Filter& f) { f.rating = 2; f.rating_op = zq::RatingOp::AtMost; }, "rating \u2264 2"},
        {[](zq::Filter& f) { f.date_to = "2024-05"; }, "captured until 2024-05"},
        {[](zq::Filter& f) { f.date_from = "2024"; }, "captured from 2024"},
        {[](zq::Filter& f) { f.date_from = "2024"; f.date_to = "2025"; }, "captured 2024 \u2013 2025"},
        {[](zq::Filter& f) { f.rule_set = zr::RuleSet{}; }, "all photos"},
        {[](zq::Filter& f) {
             // Many fields are set together to pin the order of the terms, not just their wording.
             // label and labels are separate terms, which is why red appears twice in the expected
             // text.
             f.flag = zm::Flag::None;
             f.label = zm::ColorLabel::Red;
             f.labels = {zm::ColorLabel::Red, zm::ColorLabel::Blue};
             f.kind = zm::MediaKind::Raw;
             // edited has three states: false gives "unedited", true gives "edited", and unset
             // gives no term.
             f.edited = false;
             f.keyword = "k";
             f.person = "p";
             f.camera = "c";
             f.lens = "l";
             f.date = "d";
             f.library_folder = "/f";
             f.imported = "i";
             f.text = "  a b  ";
             // The catalog reaches the rules inside the filter: album 2 is shown by its name,
             // "Best".
             f.rule_set = zr::RuleSet{zr::Match::All, {zr::Rule::field_of("album", "is", 2)}};
             // No term for these.
             f.only = {zm::PhotoId{1}};
             // The same album as in the rule above, yet the text names it once, from the rule.
             f.album = zm::AlbumId{2};
             f.deleted = true;
             f.merged = "any";
             f.folder = "/x";
             f.subfolders = true;
             f.imported_from = "2020";
         },
         "flag none, label red, label red or blue, kind raw, unedited, keyword k, person p, camera c, lens l, date "
         "d, folder /f, imported i, \u201ca b\u201d, album is \u201cBest\u201d"},
        {[](zq::Filter& f) { f.edited = true; }, "edited"},
    };
    for (const auto& c : cases) {
        zq::Filter f;
        c.set(f);
        EXPECT_EQ(f.describe_in(catalog), c.text);
        EXPECT_EQ(f.describe_with(catalog), c.text);
    }
}

// Ids are listed without removing duplicates: album 7 from the filter and again from its rule
// gives two entries. One relative date makes the whole filter depend on the present, even inside a
// nested group.
TEST(FilterDescribe, AlbumsTestedAndDependsOnNow) {
    zq::Filter f;
    f.album = zm::AlbumId{7};
    EXPECT_EQ(f.albums_tested(), std::vector<zm::AlbumId>{zm::AlbumId{7}});
    EXPECT_FALSE(f.depends_on_now());
    f.rule_set = zr::RuleSet{Match::All,
                             {Rule::field_of("album", "is", 7), Rule::group_of(RuleSet{Match::Any, {Rule::field_of("captureDate", "inLast", 3)}})}};
    EXPECT_EQ(f.albums_tested(), (std::vector<zm::AlbumId>{zm::AlbumId{7}, zm::AlbumId{7}}));
    EXPECT_TRUE(f.depends_on_now());
}

}  // namespace
