// Rule validation: every problem code with its exact message, the walk that finds them,
// their text form, and the upgrade of old album rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "query_fixture.h"
#include "zorva/catalog/rules/check.h"
#include "zorva/catalog/rules/rule_set.h"

namespace {

using namespace zorva_test;
namespace zr = zorva::catalog::rules;
using nlohmann::json;
using zr::Match;
using zr::Rule;
using zr::RuleSet;

// One row of a validation table: a rule split into field, operator and JSON value, then the
// problem expected for it. run() passes the first three to field_problem and compares the last two
// with the pair that comes back, so a bad rule has both its code and its exact wording pinned.
struct RuleCheckCase {
    const char* field;
    const char* op;
    json value;
    int code;  // -1: sound
    // Compared when code is 0 or more; a sound row gives an empty text that is not looked at.
    const char* message;
};

// Album ids that the cases below rely on: 3 is plain, 4 a folder, 5 a smart album whose filter
// names album 7, and 7 a smart album with an empty filter. Id 9 has to stay unused, because a case
// expects "no album 9".
TestCatalog albums() {
    TestCatalog c;
    c.add_plain(3, "Trips");
    c.add_folder(4, "Years");
    zq::Filter via;
    via.album = zm::AlbumId{7};
    c.add_smart(5, via);  // reaches album 7
    c.add_smart(7, zq::Filter{});
    // Lets the value "client" pass as a label in ChoicesAndYesNo, which shows that names given by
    // the catalog count beside the built-in colors.
    c.label_names[zm::ColorLabel::Green] = "Client";
    return c;
}

// Checks the rows one by one against the same catalog. self is the album that the rules would
// belong to; without it a rule naming an album can't be reported as a self-reference (code 19).
void run(const std::vector<RuleCheckCase>& cases, std::optional<zm::AlbumId> self = std::nullopt) {
    const TestCatalog catalog = albums();
    for (const auto& c : cases) {
        const auto p = zr::field_problem(c.field, c.op, c.value, catalog, self);
        const std::string what = std::string(c.field) + " " + c.op + " " + c.value.dump();
        if (c.code < 0) {
            EXPECT_FALSE(p) << what << ": " << (p ? p->second : "");
            continue;
        }
        // Stops before p is dereferenced below. ASSERT returns from this helper alone: the
        // remaining rows of this table are skipped, but the calling test goes on with its next
        // statement.
        ASSERT_TRUE(p) << what;
        EXPECT_EQ(p->first, c.code) << what;
        EXPECT_EQ(p->second, c.message) << what;
    }
}

// Field names are compared exactly, so "Rating" is unknown although "rating" is a field. Operators
// are judged per field: isNot is sound for a label but has no meaning for keywords or virtualCopy.
// With isEmpty and isNotEmpty the value is ignored, so an empty array, 5 and "junk" are all sound.
TEST(RuleCheck, FieldAndOperator) {
    run({
        {"Rating", "is", 1, 0, "unknown field `Rating`"},
        {"keywords", "isNot", "x", 1, "`keywords` has no operator `isNot`"},
        {"virtualCopy", "isNot", true, 1, "`virtualCopy` has no operator `isNot`"},
        {"title", "isEmpty", json::array(), -1, ""},
        {"keywords", "isNotEmpty", 5, -1, ""},
        {"captureDate", "isEmpty", "junk", -1, ""},
    });
}

// Codes 11 to 14 are one complaint with different advice. A single text gets 11 or 12, a list of
// names 13 or 14; the second of each pair belongs to negative operators, so title isNot null gives
// 12 and suggests "isn't empty". A blank text counts as nothing to look for. A number is accepted
// as text, while true or an array is refused with 15.
TEST(RuleCheck, TextAndNames) {
    run({
        {"title", "contains", "beach", -1, ""},
        {"title", "is", 5, -1, ""},
        {"title", "contains", nullptr, 11, "`title` needs something to look for (or use \u201cis empty\u201d)"},
        {"title", "startsWith", "  ", 11, "`title` needs something to look for (or use \u201cis empty\u201d)"},
        {"title", "isNot", nullptr, 12, "`title` needs something to look for (or use \u201cisn't empty\u201d)"},
        {"caption", "notContains", "", 12, "`caption` needs something to look for (or use \u201cisn't empty\u201d)"},
        {"keywords", "contains", "", 13, "`keywords` needs something to look for (or use \u201care empty\u201d)"},
        {"person", "is", nullptr, 13, "`person` needs something to look for (or use \u201care empty\u201d)"},
        {"keywords", "notContains", "", 14, "`keywords` needs something to look for (or use \u201caren't empty\u201d)"},
        {"keywords", "notContains", 5, -1, ""},
        {"title", "is", true, 15, "`title` needs text, not true"},
        {"keywords", "is", json::array({"a"}), 15, "`keywords` needs text, not [\"a\"]"},
    });
}

// Text that reads as a number is sound, with a unit too ("50mm"), but "inf" is not. For between,
// the shape is judged first (code 7 quotes the whole value), then the elements, so [100,"y"] gives
// code 3 quoting "y" alone. Code 16 marks a readable test that no whole rating from 0 to 5 passes:
// gt 5, is 2.5. isNot 9 is sound because it holds for each of those ratings.
TEST(RuleCheck, Numbers) {
    run({
        {"iso", "gte", 100, -1, ""},
        {"focalLength", "is", "50mm", -1, ""},
        {"focalLength", "is", "inf", 3, "`focalLength` needs a number, not \"inf\""},
        {"iso", "is", nullptr, 3, "`iso` needs a number, not null"},
        {"aperture", "lt", 2.5, -1, ""},
        {"shutterSpeed", "is", "1/250", -1, ""},
        {"shutterSpeed", "is", 0, 4, "`shutterSpeed` needs a time like 1/250 or 2, not 0"},
        {"shutterSpeed", "between", json::array({"1/250", "x"}), 4,
         "`shutterSpeed` needs a time like 1/250 or 2, not \"x\""},
        {"iso", "between", json::array({100}), 7, "`iso` between needs two values, not [100]"},
        {"iso", "between", 100, 7, "`iso` between needs two values, not 100"},
        {"iso", "between", json::array({100, "y"}), 3, "`iso` needs a number, not \"y\""},
        {"rating", "gt", 5, 16, "no rating 0\u20135 is > 5"},
        {"rating", "lte", 0, -1, ""},
        {"rating", "lt", 0, 16, "no rating 0\u20135 is < 0"},
        {"rating", "is", 2.5, 16, "no rating 0\u20135 is 2.5"},
        {"rating", "between", json::array({6, 9}), 16, "no rating 0\u20135 is between [6,9]"},
        {"rating", "isNot", 9, -1, ""},
    });
}

// Dates must be text and exist in the calendar, so the number 2026 and "2026-02-30" both give 5. A
// between from 2026-08-14 to 2026-08 is in order because the month runs to its last day; 2026-09
// to 2026-08 is not and gives 6. In relative spans a missing, zero or infinite count gives 8, and
// a unit that is unknown or not a text gives 9.
TEST(RuleCheck, Dates) {
    run({
        {"captureDate", "is", "2026-08", -1, ""},
        {"captureDate", "after", "2026-02-30", 5,
         "`captureDate` needs a date like 2026, 2026-08 or 2026-08-14, not \"2026-02-30\""},
        {"editDate", "before", 2026, 5, "`editDate` needs a date like 2026, 2026-08 or 2026-08-14, not 2026"},
        {"captureDate", "between", json::array({"2026-08-14", "2026-08"}), -1, ""},
        {"captureDate", "between", json::array({"2026-09", "2026-08"}), 6,
         "`captureDate`: the first date is after the second"},
        {"captureDate", "between", json::array({"2026-08"}), 7,
         "`captureDate` between needs two dates, not [\"2026-08\"]"},
        {"importDate", "between", json::array({"2026", "x"}), 5,
         "`importDate` needs a date like 2026, 2026-08 or 2026-08-14, not \"x\""},
        {"captureDate", "inLast", 7, -1, ""},
        {"captureDate", "inLast", json{{"n", 3}, {"unit", "weeks"}}, -1, ""},
        {"captureDate", "inLast", json{{"n", 3}, {"unit", "fortnights"}}, 9,
         "`captureDate`: unknown unit \"fortnights\" (hours, days, weeks, months or years)"},
        {"captureDate", "notInLast", json{{"n", 3}, {"unit", 5}}, 9,
         "`captureDate`: unknown unit 5 (hours, days, weeks, months or years)"},
        {"captureDate", "inLast", json{{"n", 0}}, 8,
         "`captureDate` needs a number of hours, days, weeks, months or years more than 0"},
        {"captureDate", "inLast", json{{"unit", "days"}}, 8,
         "`captureDate` needs a number of hours, days, weeks, months or years more than 0"},
        {"editDate", "notInLast", "inf", 8,
         "`editDate` needs a number of hours, days, weeks, months or years more than 0"},
    });
}

// An id may be a number or its text, so 3 and "3" are both sound. Code 19 does not depend on the
// operator: album 5 is refused with isNot as well, since its filter names album 7 and either test
// would have to evaluate it.
TEST(RuleCheck, Albums) {
    run({
        {"album", "is", nullptr, 17, "choose an album"},
        {"album", "is", 3, -1, ""},
        {"album", "is", "3", -1, ""},
        {"album", "is", 9, 18, "no album 9"},
        {"album", "is", "x", 18, "no album \"x\""},
        {"album", "is", 4, 20, "album 4 is a folder; choose an album in it"},
    });
    // Checked for album 7: naming itself, or an album that reaches it.
    run(
        {
            {"album", "is", 7, 19, "album 7 would make this album include itself"},
            {"album", "isNot", 5, 19, "album 5 would make this album include itself"},
            {"album", "is", 3, -1, ""},
        },
        zm::AlbumId{7});
}

// Case and surrounding blanks are ignored, and more spellings pass than the message lists:
// "Rejected" and "Public Domain" are sound. The yes/no fields accept "Yes" and also null, which
// evaluation reads as yes, but not "maybe" or 2.
TEST(RuleCheck, ChoicesAndYesNo) {
    run({
        {"flag", "is", " PICK ", -1, ""},
        {"flag", "is", "Rejected", -1, ""},
        {"flag", "is", "maybe", 10, "`flag` is one of pick, reject, none, not \"maybe\""},
        {"flag", "is", 1, 10, "`flag` is one of pick, reject, none, not 1"},
        {"label", "is", "client", -1, ""},
        {"label", "isNot", "Purple", -1, ""},
        {"label", "is", "orange", 10, "`label` is one of red, yellow, green, blue, purple, none, not \"orange\""},
        {"copyrightStatus", "is", "Public Domain", -1, ""},
        {"copyrightStatus", "is", "mine", 10,
         "`copyrightStatus` is one of copyrighted, publicDomain, unknown, not \"mine\""},
        {"kind", "is", "RAW", -1, ""},
        {"aspect", "is", "round", 10, "`aspect` is one of landscape, portrait, square, not \"round\""},
        {"treatment", "is", "bw", 10, "`treatment` is one of color, monochrome, not \"bw\""},
        {"hasGps", "is", nullptr, -1, ""},
        {"edited", "is", "Yes", -1, ""},
        {"stacked", "is", "maybe", 2, "`stacked` is yes or no, not \"maybe\""},
        {"cropped", "is", 2, 2, "`cropped` is yes or no, not 2"},
    });
}

// Problems come in the order the rules are written, going into groups on the way. path holds
// indexes from 0, while the text counts from 1 and joins the levels with dots: {1, 0} becomes
// "rule 2.1".
TEST(RuleCheck, WalkPathsAndText) {
    const TestCatalog catalog = albums();
    // Rule 1 has an unknown field. Rule 2 is a group whose one member is an empty group, so the
    // inner one is reported and the outer is not. Rule 3 holds a sound rule and a bad one; the
    // sound one still counts in the numbering, hence "rule 3.2".
    const RuleSet set{Match::All,
                      {Rule::field_of("Rating", "is", 1), Rule::group_of(RuleSet{Match::Any, {Rule::group_of(RuleSet{})}}),
                       Rule::group_of(RuleSet{Match::None,
                                              {Rule::field_of("iso", "is", 100), Rule::field_of("iso", "is", "x")}})}};
    const auto problems = set.check(catalog);
    // The indexes below need three entries, so a different count has to end the test here.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].path, (std::vector<std::size_t>{0}));
    EXPECT_EQ(problems[0].code, 0);
    EXPECT_EQ(problems[0].field, "Rating");
    EXPECT_EQ(problems[0].to_string(), "rule 1: unknown field `Rating`");
    EXPECT_EQ(problems[1].path, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(problems[1].code, 21);
    // An empty group has no field to name, so the optional stays unset.
    EXPECT_FALSE(problems[1].field);
    EXPECT_EQ(problems[1].to_string(), "rule 2.1: an empty group");
    EXPECT_EQ(problems[2].to_string(), "rule 3.2: `iso` needs a number, not \"x\"");
    // With an empty path the message stands alone, without a "rule" prefix.
    EXPECT_EQ((zr::Problem{{}, "its album filter", "album", 19}).to_string(), "its album filter");

    // An empty set is a problem inside another set, not at the top level.
    EXPECT_TRUE((RuleSet{}).check(catalog).empty());
    // Without an album to check for, no rule is a self-reference.
    const RuleSet self{Match::All, {Rule::field_of("album", "is", 7)}};
    EXPECT_TRUE(self.check(catalog).empty());
    // at() throws when the list is empty, so a problem that is not reported fails the test instead
    // of reading past the end.
    EXPECT_EQ(self.check_for(catalog, zm::AlbumId{7}).at(0).code, 19);
}

// These texts are chosen by code alone. With no field, value or album id at hand, they speak in
// general terms where the full messages quote the rule. A number past the last code, 22, gives an
// empty text.
TEST(RuleCheck, ShortTexts) {
    EXPECT_EQ(zr::problem_short_text(0), "isn't a field rules know");
    EXPECT_EQ(zr::problem_short_text(11), "needs something to look for (or use \u201cis empty\u201d)");
    EXPECT_EQ(zr::problem_short_text(14), "needs something to look for (or use \u201caren't empty\u201d)");
    EXPECT_EQ(zr::problem_short_text(16), "can't match any rating from 0 to 5");
    EXPECT_EQ(zr::problem_short_text(19), "would make this album include itself through other smart albums");
    EXPECT_EQ(zr::problem_short_text(21), "This group is empty: add a rule or remove it.");
    EXPECT_EQ(zr::problem_short_text(22), "");
}

// On the field "album", an operator other than is and isNot becomes isNot, even the empty one on
// album 6 inside the group. Rules on other fields stay as they are, and the name is matched
// exactly, so "Album" keeps its operator "x".
TEST(RuleUpgrade, AlbumRulesOfTheOldFormAtEveryDepth) {
    RuleSet set{Match::All,
                {Rule::field_of("album", "contains", 3), Rule::field_of("album", "is", 4),
                 Rule::field_of("album", "isNot", 5), Rule::field_of("title", "has", "x"),
                 Rule::group_of(RuleSet{Match::Any, {Rule::field_of("album", "", 6), Rule::field_of("Album", "x", 7)}})}};
    set.upgrade();
    const RuleSet want{Match::All,
                       {Rule::field_of("album", "isNot", 3), Rule::field_of("album", "is", 4),
                        Rule::field_of("album", "isNot", 5), Rule::field_of("title", "has", "x"),
                        Rule::group_of(RuleSet{Match::Any,
                                               {Rule::field_of("album", "isNot", 6), Rule::field_of("Album", "x", 7)}})}};
    EXPECT_EQ(set, want);
    // The meaning is kept: evaluation already read the old operators as isNot.
    TestCatalog catalog;
    // Photo 7 is in album 3, so the rule read as isNot is false, before and after the upgrade.
    catalog.add_plain(3, "A", {7});
    const zm::Photo p = photo(7);
    const RuleSet old{Match::All, {Rule::field_of("album", "contains", 3)}};
    // upgrade() changes the set in place, so it works on a copy and old stays available for the
    // comparison.
    RuleSet upgraded = old;
    upgraded.upgrade();
    EXPECT_EQ(old.matches(p, catalog), upgraded.matches(p, catalog));
    EXPECT_TRUE(upgraded.check(catalog).empty());
}

}  // namespace
