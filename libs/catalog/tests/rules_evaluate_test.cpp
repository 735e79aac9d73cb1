// Rule evaluation: combining, every field with its test, relative dates against a fixed
// present, and smart albums that refer to each other.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "query_fixture.h"
#include "zorva/catalog/rules/evaluate.h"
#include "zorva/catalog/rules/rule_set.h"

namespace {

using namespace zorva_test;
namespace zr = zorva::catalog::rules;
using nlohmann::json;
using zr::Match;
using zr::Rule;
using zr::RuleSet;

// One rule with the answer expected for a given photo. run() below turns it into a set, evaluates
// it and compares. expected is false both for a rule that doesn't hold and for one that can't be
// read, as matches() makes no difference between them.
struct EvaluateCase {
    const char* field;
    const char* op;
    json value;
    bool expected;
};

// Each case is one rule evaluated alone against the photo.
void run(const zm::Photo& p, const std::vector<EvaluateCase>& cases, const TestCatalog& catalog = TestCatalog{}) {
    for (const auto& c : cases) {
        // With a single rule, All gives that rule's own answer, so a failing row points at the
        // field or operator and not at the combining.
        const RuleSet set{Match::All, {Rule::field_of(c.field, c.op, c.value)}};
        EXPECT_EQ(set.matches(p, catalog), c.expected) << c.field << " " << c.op << " " << c.value.dump();
    }
}

// Without rules, All and None hold and Any does not. With rules, evaluation goes from left to
// right and stops at the first one that settles the result: a false one for All, a true one for
// Any and None.
TEST(RuleCombine, EmptyAndShortCircuit) {
    TestCatalog catalog;
    catalog.add_plain(1, "A", {7});
    const zm::Photo p = photo(7);
    EXPECT_TRUE((RuleSet{Match::All, {}}).matches(p, catalog));
    EXPECT_FALSE((RuleSet{Match::Any, {}}).matches(p, catalog));
    EXPECT_TRUE((RuleSet{Match::None, {}}).matches(p, catalog));

    // Relies on photo(7) from the fixture having the rating 0, which makes this rule true and the
    // next one false.
    const Rule yes = Rule::field_of("rating", "is", 0);
    const Rule no = Rule::field_of("rating", "is", 5);
    const Rule ask = Rule::field_of("album", "is", 1);  // counts membership questions
    // questions is how often the catalog was asked about membership. A 0 in a row that contains
    // ask proves that evaluation stopped before reaching it.
    struct Row {
        Match mode;
        std::vector<Rule> rules;
        bool expected;
        int questions;
    };
    // For {no, ask} under All, no is false and settles the result, so 0 questions. For {yes, ask}
    // under All, yes leaves it open and ask has to be evaluated, so 1. The last two rows show that
    // a group gives one answer to the set around it.
    const std::vector<Row> rows = {
        {Match::All, {no, ask}, false, 0},  {Match::All, {yes, ask}, true, 1},
        {Match::Any, {yes, ask}, true, 0},  {Match::Any, {no, ask}, true, 1},
        {Match::None, {yes, ask}, false, 0}, {Match::None, {no, no}, true, 0},
        {Match::All, {Rule::group_of(RuleSet{Match::Any, {no, yes}}), yes}, true, 0},
        {Match::All, {Rule::group_of(RuleSet{Match::None, {yes}})}, false, 0},
    };
    for (const auto& r : rows) {
        // The counter adds up over evaluations, so it starts from 0 for each row.
        catalog.membership_questions = 0;
        EXPECT_EQ((RuleSet{r.mode, r.rules}).matches(p, catalog), r.expected);
        EXPECT_EQ(catalog.membership_questions, r.questions);
    }
}

// The rows are chosen so that a lenient reading would match: the rating is 0, and an empty text is
// found in a title with contains. They fail because the field name or the operator is not known.
TEST(RuleEval, UnknownFieldOrOperatorMatchesNothing) {
    const zm::Photo p = photo(7);
    run(p, {{"Rating", "is", 0, false}, {"rating", "has", 0, false}, {"title", "like", "", false}});
}

// A photo with its texts filled in, used by Text and Names. The blanks around the title, the mixed
// case and the accented letters are there to show that stored texts are trimmed and lower-cased
// before they are compared.
zm::Photo described() {
    zm::Photo p = photo(7, "IMG_0042.CR3");
    p.format = "CR3";
    p.copy_name = "Crop B";
    p.meta.title = "  Beach at Dusk ";
    p.meta.caption = "Waves";
    p.meta.camera = "Canon EOS R5";
    p.meta.lens = "RF 24-70mm";
    p.meta.location = "Playa";
    p.meta.city = "C\u00e1diz";
    p.meta.state = "Andaluc\u00eda";
    p.meta.country = "Spain";
    p.meta.alt_text = "sand";
    p.meta.creator = "Ann";
    p.meta.copyright = "\u00a9 Ann";
    // The bar separates the levels of a keyword. Names expects "animals", "dogs" and the full
    // "animals|dogs" to match as whole names, but not "dog".
    p.meta.keywords = {"Animals|Dogs", "Travel"};
    p.meta.regions = {face("Ann Lee"), face("Bob")};
    return p;
}

// is compares the whole text, while contains splits the needle into words and wants them all.
// notContains wants none of them, so it is not the opposite of contains: for "night beach" both
// are false, because one word is found and the other is not. An empty needle has no words, which
// makes both true. location joins the place, city, state and country, so it is compared with the
// four together.
TEST(RuleEval, Text) {
    const zm::Photo p = described();
    run(p, {
               {"title", "is", "beach at dusk", true},
               {"title", "is", " BEACH AT DUSK ", true},  // the needle is trimmed and lower-cased
               {"title", "isNot", "beach", true},
               {"title", "contains", "dusk beach", true},  // every word, anywhere
               {"title", "contains", "dusk night", false},
               {"title", "contains", "", true},
               {"title", "notContains", "night moon", true},
               {"title", "notContains", "night beach", false},
               {"title", "notContains", "", true},
               {"title", "startsWith", "beach", true},
               {"title", "endsWith", "dusk", true},
               {"title", "isEmpty", nullptr, false},
               {"title", "isNotEmpty", nullptr, true},
               {"caption", "is", "waves", true},
               {"altText", "is", "sand", true},
               {"creator", "startsWith", "an", true},
               {"copyright", "contains", "\u00a9", true},
               {"camera", "contains", "eos", true},
               {"lens", "endsWith", "70mm", true},
               {"city", "is", "C\u00c1DIZ", true},
               {"state", "contains", "luc", true},
               {"country", "is", "spain", true},
               {"location", "is", "playa c\u00e1diz andaluc\u00eda spain", true},
               {"fileName", "endsWith", ".cr3", true},
               {"format", "is", "cr3", true},
               {"copyName", "is", "crop b", true},
               {"extension", "is", "...CR3", true},  // leading dots dropped from the needle
               {"extension", "is", "jpg", false},
               {"title", "is", 5, false},
           });
    // The searchable text joins the photo's texts, keywords, people and copy name.
    run(p, {{"text", "contains", "dogs bob crop", true},
            {"text", "contains", "cr3 sand spain c\u00e1diz", true},
            {"text", "is", "", false}});
    // With neither a file name nor a format, the searchable text of this photo is empty, so is ""
    // holds. isEmpty does not look at its value, here "ignored".
    zm::Photo empty = photo(8, "");
    empty.format = "";
    run(empty, {{"text", "is", "", true}, {"title", "isEmpty", "ignored", true}, {"copyName", "isEmpty", nullptr, true}});
    // A number looks for its JSON text.
    zm::Photo numbered = photo(9);
    // The number 66 is looked for as "66" and found in the title; 6.5 becomes "6.5", which is not
    // there.
    numbered.meta.title = "Route 66";
    run(numbered, {{"title", "contains", 66, true}, {"title", "contains", 6.5, false}});
}

// The joined texts are separated by blanks even when empty; the ends are trimmed.
TEST(RuleEval, TextFieldOfAnAlmostEmptyPhoto) {
    zm::Photo p = photo(7, "a");
    // Clears the format too, which leaves the file name as the one text of this photo. The blanks
    // around it are trimmed, so the joined text equals "a".
    p.format = "";
    run(p, {{"text", "is", "a", true}, {"text", "isEmpty", nullptr, false}});
    // What is left is the separating blanks, and trimming turns them into an empty text.
    p.file_name = "";
    run(p, {{"text", "isEmpty", nullptr, true}, {"text", "is", "", true}});
}

// Both kinds of slash compare as equal and case is ignored, so a path can be typed either way. The
// needle is not split into words as it is for other texts: "photos 2026" fails because a slash
// stands between the two in the path. A blank needle finds nothing here, although the path has a
// blank in it.
TEST(RuleEval, FilePath) {
    zm::Photo p = photo(7);
    p.source = zm::Source::file("C:\\Users\\Ann\\My Photos\\2026\\a.jpg");
    run(p, {
               {"filePath", "contains", "My Photos/2026", true},
               {"filePath", "contains", "my photos\\2026", true},
               {"filePath", "contains", "photos 2026", false},  // one piece, spaces included
               {"filePath", "contains", " ", false},
               {"filePath", "notContains", "", true},
               {"filePath", "notContains", "/2025/", true},
               {"filePath", "startsWith", "c:/users", true},
               {"filePath", "isNotEmpty", nullptr, true},
           });
    zm::Photo demo = photo(8);
    // A demo source has no file path, so the field is empty and contains finds nothing.
    demo.source = zm::Source::demo(3);
    run(demo, {{"filePath", "isEmpty", nullptr, true}, {"filePath", "contains", "a", false}});
}

// is wants a whole name, or for keywords a whole level: "ann" is not the person "Ann Lee", though
// contains "lee" finds her. Lists of names don't know operators for numbers, so gt matches
// nothing.
TEST(RuleEval, Names) {
    const zm::Photo p = described();
    run(p, {
               {"keywords", "is", "dogs", true},
               {"keywords", "is", "animals|dogs", true},
               {"keywords", "is", "animals", true},
               {"keywords", "is", "dog", false},
               {"keywords", "startsWith", "ani", true},
               {"keywords", "contains", "trav", true},
               {"keywords", "notContains", "cats", true},
               {"keywords", "notContains", "dogs", false},
               {"keywords", "isEmpty", nullptr, false},
               {"keywords", "isNotEmpty", nullptr, true},
               {"keywords", "gt", "x", false},
               {"person", "is", "ann lee", true},
               {"person", "is", "ann", false},
               {"person", "contains", "lee", true},
           });
    // With no names at all, notContains holds and contains fails even for an empty needle. This
    // differs from the text fields, where contains "" is true.
    zm::Photo none = photo(8);
    run(none, {
                  {"keywords", "isEmpty", nullptr, true},
                  {"keywords", "isNotEmpty", nullptr, false},
                  {"keywords", "notContains", "x", true},
                  {"keywords", "contains", "", false},
                  {"person", "isEmpty", nullptr, true},
              });
    zm::Photo blank = photo(9);
    // Blank keywords don't count, so a photo that has just these is treated as one without
    // keywords.
    blank.meta.keywords = {" ", ""};
    run(blank, {{"keywords", "isEmpty", nullptr, true}, {"keywords", "isNotEmpty", nullptr, false}});
}

// Values may be numbers or texts with the usual marks, such as "f/2.8", "35mm" or "1e3". The
// limits of between may come in either order: [3, 1] holds the rating 2. A between with one limit
// or an unreadable one matches nothing, and neither does isNot "x" when the photo has a value to
// compare.
TEST(RuleEval, Numbers) {
    zm::Photo p = photo(7);
    p.rating = 2;
    p.meta.iso = 400;
    // Kept as a float, which can't hold 2.8 exactly, so "is f/2.8" holds only because equality
    // allows a small difference. The rating row with 2.0000001 relies on the same.
    p.meta.aperture = 2.8f;
    p.meta.focal_mm = 35.0f;
    // Shutter times are compared as seconds, not as text: 1/250 is 0.004, which is less than 1/100
    // (0.01) and lies between 1/500 (0.002) and 1/125 (0.008).
    p.meta.shutter = "1/250";
    // Counted as 2: "a" and "A" are the same keyword when case is ignored, " b " is the second,
    // and the empty one is not counted.
    p.meta.keywords = {"a", "A", " b ", ""};
    // Two faces with the same name in different case count as one person, so personCount is 2.
    p.meta.regions = {face("Ann"), face("ann"), face("Bob")};
    p.duration = *zm::Finite<double>::make(12.5, "duration");
    // The first value is the sharpness that the last row tests: 0.75 lies between 0.7 and 0.8.
    p.analysis = *zm::Analysis::make(0.75f, 0.0f, std::nullopt, false);
    run(p, {
               {"rating", "isNot", 3, true},
               {"rating", "isNot", "x", false},
               {"rating", "is", 2, true},
               {"rating", "is", 2.0000001, true},
               {"rating", "gte", 2, true},
               {"rating", "gt", 2, false},
               {"rating", "lte", "2", true},
               {"rating", "lt", 2, false},
               {"rating", "between", json::array({3, 1}), true},
               {"rating", "between", json::array({3}), false},
               {"rating", "between", json::array({1, "x"}), false},
               {"rating", "around", 2, false},
               {"iso", "is", 400, true},
               {"iso", "lt", "1e3", true},
               {"aperture", "is", "f/2.8", true},
               {"focalLength", "gte", "35mm", true},
               {"shutterSpeed", "is", "1/250", true},
               {"shutterSpeed", "lt", "1/100", true},
               {"shutterSpeed", "gt", 0.01, false},
               {"shutterSpeed", "between", json::array({"1/500", "1/125"}), true},
               {"keywordCount", "is", 2, true},
               {"personCount", "is", 2, true},
               {"duration", "gt", 12, true},
               {"sharpness", "between", json::array({0.7, 0.8}), true},
           });
    // A photo without the value answers isNot with true and the other operators used here with
    // false. A missing value is not zero: duration is 0 fails, and so does iso between 0 and 1e9.
    // It is also settled before the rule's value is read, so aperture isNot "x" holds here, unlike
    // rating isNot "x" above.
    const zm::Photo bare = photo(8);
    run(bare, {
                  {"iso", "isNot", 100, true},
                  {"iso", "lt", 100, false},
                  {"aperture", "isNot", "x", true},
                  {"duration", "is", 0, false},
                  {"sharpness", "isNot", 1, true},
                  {"shutterSpeed", "isNot", "1/8", true},
                  {"iso", "between", json::array({0, 1e9}), false},
              });
}

// The edges are taken by length, not by direction. 6000 x 4000 is 24,000,000 pixels, so megapixels
// is 24.
TEST(RuleEval, ShownSize) {
    zm::Photo p = photo(7);  // 6000 x 4000
    run(p, {
               {"longEdge", "is", 6000, true},
               {"shortEdge", "is", 4000, true},
               {"megapixels", "is", 24, true},
               {"aspect", "is", "landscape", true},
               {"aspect", "is", " Landscape ", true},
               {"aspect", "isNot", "square", true},
           });
    // The two sides differ by 30, and 30 / 4030 is about 0.74 %, so the photo counts as square
    // although it is slightly taller than wide. At 4000 x 6000 it is clearly a portrait.
    p.width = 4000;
    p.height = 4030;  // within 1 % of the long side
    run(p, {{"aspect", "is", "square", true}});
    p.height = 6000;
    run(p, {{"aspect", "is", "portrait", true}});
    // Without a width there is no aspect to compare, so is fails and isNot holds, as for a missing
    // number.
    p.width = 0;
    run(p, {{"aspect", "is", "portrait", false}, {"aspect", "isNot", "portrait", true}});
}

TEST(RuleEval, Choices) {
    TestCatalog catalog;
    // The label now answers to two names, "yellow" and "client picks", again without regard to
    // case or surrounding blanks.
    catalog.label_names[zm::ColorLabel::Yellow] = "Client Picks";
    zm::Photo p = photo(7);
    p.flag = zm::Flag::Pick;
    p.label = zm::ColorLabel::Yellow;
    p.kind = zm::MediaKind::Video;
    p.meta.copyright_status = zm::CopyrightStatus::PublicDomain;
    run(p,
        {
            {"flag", "is", "pick", true},
            {"flag", "is", "Picked", true},
            {"flag", "isNot", "reject", true},
            {"flag", "whatever", "pick", false},  // any other operator negates
            {"flag", "whatever", "reject", true},
            {"label", "is", "yellow", true},
            {"label", "is", "client picks", true},
            {"label", "is", " CLIENT PICKS ", true},
            {"label", "is", "none", false},
            {"kind", "is", "video", true},
            {"copyrightStatus", "is", "public domain", true},
            {"copyrightStatus", "is", "public_domain", true},
            {"copyrightStatus", "isNot", "nonsense", true},
            {"treatment", "is", "color", true},
        },
        catalog);
    // A photo without a label has the choice "none", so is "none" holds and so does isNot "red".
    zm::Photo plain = photo(8);
    plain.flag = zm::Flag::Reject;
    run(plain, {{"flag", "is", "rejected", true}, {"label", "is", "none", true}, {"label", "isNot", "red", true}},
        catalog);
    zm::DevelopSettings mono;
    // Rules call this treatment "monochrome". It is read from the develop settings; the photo
    // above, which this test gives no settings, counts as "color".
    mono.treatment = zorva::develop::settings::Treatment::Bw;
    plain.develop = zm::SharedSettings(mono);
    run(plain, {{"treatment", "is", "monochrome", true}, {"treatment", "is", "color", false}});
}

// The value says which answer is wanted: true, "yes", "1" and null ask for yes; false, "no",
// "false" and 0 ask for no. A value that can't be read, like "maybe", matches nothing. As the
// operator plays no part, virtualCopy isNot false on a virtual copy still asks for no, and fails.
TEST(RuleEval, YesNo) {
    TestCatalog catalog;
    // Whether a photo is in a stack comes from the catalog, not from the photo. Photo 8 is not in
    // this set, which is why its row with "false" holds.
    catalog.stacked.insert(zm::PhotoId{7});
    zm::Photo p = photo(7);
    p.copy_of = zm::PhotoId{3};
    p.meta.gps = *zm::finite_pair(1.0, 2.0, "gps");
    // The third argument is the group of similar shots and the fourth says whether this photo is
    // the best of it.
    p.analysis = *zm::Analysis::make(0.5f, 0.0f, 4u, true);
    zm::DevelopSettings cropped;
    // An angle is enough to count as cropped, with the crop rectangle left alone; further down a
    // moved rectangle edge is enough without an angle.
    cropped.crop.geometry.angle = 1.5;
    cropped.light.exposure = 0.5;
    p.develop = zm::SharedSettings(cropped);
    run(p,
        {
            {"virtualCopy", "is", true, true},
            {"virtualCopy", "isNot", false, false},  // the operator is not consulted
            {"stacked", "is", "yes", true},
            {"stacked", "is", "maybe", false},
            {"hasGps", "is", nullptr, true},
            {"hasGps", "is", 0, false},
            {"edited", "is", true, true},
            {"cropped", "is", true, true},
            {"bestOfGroup", "is", true, true},
        },
        catalog);
    zm::Photo bare = photo(8);
    run(bare, {
                  {"virtualCopy", "is", "no", true},
                  {"stacked", "is", "false", true},
                  {"hasGps", "is", nullptr, false},
                  {"edited", "is", false, true},
                  {"cropped", "is", false, true},
                  {"bestOfGroup", "is", false, true},  // no analysis
              }, catalog);
    // Three cases to keep apart: without an analysis the answer is no; analysed but in no group it
    // is yes, as nothing competes with the photo; in a group, the flag from the analysis decides.
    bare.analysis = *zm::Analysis::make(0.5f, 0.0f, std::nullopt, false);
    run(bare, {{"bestOfGroup", "is", true, true}});  // in no group of similar shots
    bare.analysis = *zm::Analysis::make(0.5f, 0.0f, 2u, false);
    run(bare, {{"bestOfGroup", "is", true, false}});
    zm::DevelopSettings moved;
    moved.crop.geometry.rect.x1 = 0.5;
    bare.develop = zm::SharedSettings(moved);
    run(bare, {{"cropped", "is", "1", true}});
}

// A date in a rule stands for its whole period. August 31 at 23:00 is therefore not after
// "2026-08", but the first second of September is. Text that is not a valid date is compared by
// its beginning: "2026-08-31" starts with "2026-08-3". A number is not taken as a year.
TEST(RuleEval, Dates) {
    zm::Photo p = photo(7);
    p.edited = "";
    // Sets the capture date on p itself and returns a copy of the photo. p keeps the date set
    // last, which does not matter to the import and edit date rows that use it later.
    const auto at = [&](const char* t) {
        p.captured = t;
        return p;
    };
    run(at("2026-08-31T23:00:00"), {
                                       {"captureDate", "is", "2026", true},
                                       {"captureDate", "is", "2026-08-31 23", true},
                                       {"captureDate", "after", "2026-08", false},
                                       {"captureDate", "before", "2026-09", true},
                                       {"captureDate", "between", json::array({"2026-01", "2026-08"}), true},
                                       {"captureDate", "between", json::array({"2026-09", "2026-12"}), false},
                                       {"captureDate", "is", "", false},
                                       {"captureDate", "is", 2026, false},
                                       {"captureDate", "is", " 2026-08-3 ", true},  // refused: the trimmed text
                                       {"captureDate", "isEmpty", nullptr, false},
                                       {"captureDate", "whenever", "2026", false},
                                   });
    run(at("2026-09-01T00:00:00"), {{"captureDate", "after", "2026-08", true}});
    // The upper limit "2026-03" reaches to the end of March, so noon on March 31 is still inside.
    run(at("2026-03-31T12:00:00"), {{"captureDate", "between", json::array({"2026-01", "2026-03"}), true},
                                    {"captureDate", "between", json::array({"2026-04", 5}), false}});
    // An absent date is not in the last 7 days, so notInLast holds for it and inLast fails.
    run(p, {{"importDate", "is", "2026-09-28", true},
            {"editDate", "isEmpty", nullptr, true},  // an empty text is no date
            {"editDate", "notInLast", 7, true},
            {"editDate", "inLast", 7, false}});
    // A missing date does not sort before the others: before "9999" fails, although any real date
    // from this century would pass.
    zm::Photo undated = photo(8);
    run(undated, {{"captureDate", "isEmpty", nullptr, true},
                  {"captureDate", "notInLast", json{{"n", 7}, {"unit", "days"}}, true},
                  {"captureDate", "inLast", 7, false},
                  {"captureDate", "before", "9999", false}});
}

// Relative dates read the present from the evaluation, never from a clock left set.
TEST(RuleEval, RelativeDatesUseTheFixedPresent) {
    zm::Photo p = photo(7);
    // Exactly four days before the present set below. That puts the photo on the edge: 4 days
    // reach it and 3 do not, and since four days are 96 hours, 95 hours fail and 97 pass.
    p.captured = "2026-08-10T12:00:00";
    const TestCatalog catalog;
    // Builds the one-rule set without evaluating it, so the same value can be tried with inLast
    // and notInLast, and with or without an explicit present.
    const auto in_last = [&](json value, const char* op = "inLast") {
        return RuleSet{Match::All, {Rule::field_of("captureDate", op, std::move(value))}};
    };
    struct Row {
        json value;
        bool in_last;
    };
    // A bare number, or its text, means days. Units are read without regard to case and in the
    // singular as well. From {"n": 1, "unit": "fortnight"} down to "x", false means that the span
    // can't be read, or is not more than 0, rather than that the photo is too old.
    const std::vector<Row> rows = {
        {7, true},
        {4, true},
        {3, false},
        {"4", true},
        {json{{"n", 2}, {"unit", "weeks"}}, true},
        {json{{"n", 95}, {"unit", "hours"}}, false},
        {json{{"n", 97}, {"unit", "Hours"}}, true},
        {json{{"n", 1}, {"unit", "month"}}, true},
        {json{{"n", 1}, {"unit", "fortnight"}}, false},
        {json{{"unit", "days"}}, false},
        {0, false},
        {-1, false},
        {"x", false},
        {1e300, true},  // capped at ten thousand years, past the earliest date
    };
    {
        // The present stays fixed for as long as this object lives, so the closing brace of the
        // block is part of the test: the checks after it need the scope to be gone.
        const zr::NowScope now("2026-08-14T12:00:00");
        EXPECT_EQ(zr::now(), "2026-08-14T12:00:00");
        for (const auto& r : rows) {
            EXPECT_EQ(in_last(r.value).matches(p, catalog), r.in_last) << r.value.dump();
            // notInLast is the opposite wherever the rule can be read at all.
            const bool readable = r.value != json(0) && r.value != json(-1) && r.value != json("x") &&
                                  r.value != json{{"unit", "days"}} &&
                                  r.value != json{{"n", 1}, {"unit", "fortnight"}};
            if (readable) EXPECT_EQ(in_last(r.value, "notInLast").matches(p, catalog), !r.in_last) << r.value.dump();
        }
        // An explicit present wins over the scope, for this evaluation only.
        EXPECT_FALSE(in_last(4).matches(p, catalog, "2026-09-14T12:00:00"));
        // Four days before September 14 is September 10, so the photo was too old for the
        // evaluation above. The scope has to show its own present again afterwards.
        EXPECT_EQ(zr::now(), "2026-08-14T12:00:00");
    }
    // Once the scope ends the present is the system clock again: nothing stays frozen.
    EXPECT_NE(zr::now(), "2026-08-14T12:00:00");
    // A date and time to the second, in the same form as the fixed ones: 10 characters, a T and 8
    // more.
    EXPECT_EQ(zr::now().size(), 19u);
    EXPECT_FALSE(in_last(7).matches(p, catalog));  // long ago by the real clock
}

TEST(RuleEval, RelativeDatesPastTheRangeOfDates) {
    zm::Photo p = photo(7);
    p.captured = "0001-01-01T00:00:00";
    const zr::NowScope now("0005-01-01T00:00:00");
    // The cutoff would fall before year 0: no cutoff, so everything is in the last span.
    EXPECT_TRUE((RuleSet{Match::All, {Rule::field_of("captureDate", "inLast", json{{"n", 10}, {"unit", "years"}})}})
                    .matches(p, TestCatalog{}));
    // No cutoff means the same here: the photo is in the span, so the opposite operator fails
    // instead of matching as well.
    EXPECT_FALSE(
        (RuleSet{Match::All, {Rule::field_of("captureDate", "notInLast", json{{"n", 10}, {"unit", "years"}})}})
            .matches(p, TestCatalog{}));
}

// The end of the inner scope must bring back the present of the outer one. Clearing it would make
// the last check read the system clock.
TEST(RuleEval, NowScopesNest) {
    const zr::NowScope outer("2026-01-01T00:00:00");
    {
        const zr::NowScope inner("2027-01-01T00:00:00");
        EXPECT_EQ(zr::now(), "2027-01-01T00:00:00");
    }
    EXPECT_EQ(zr::now(), "2026-01-01T00:00:00");
}

// Ids are listed in the order of the rules, going into groups, with duplicates kept. isNot counts
// like is, the text "4" and the number 3.0 are read as ids, and "x" is left out. The notInLast
// rule in the nested group makes the whole set depend on the present.
TEST(RuleEval, DependsOnNowAndAlbumsTested) {
    const RuleSet set{Match::Any,
                      {Rule::field_of("album", "is", 3),
                       Rule::group_of(RuleSet{Match::All,
                                              {Rule::field_of("album", "isNot", "4"),
                                               Rule::field_of("album", "is", "x"),
                                               Rule::field_of("editDate", "notInLast", 2)}}),
                       Rule::field_of("album", "is", 3.0)}};
    EXPECT_TRUE(set.depends_on_now());
    EXPECT_EQ(set.albums_tested(), (std::vector<zm::AlbumId>{zm::AlbumId{3}, zm::AlbumId{4}, zm::AlbumId{3}}));
    // Operators are matched exactly: "InLast" is not a relative date, so it does not tie the set
    // to the present.
    EXPECT_FALSE((RuleSet{Match::All, {Rule::field_of("captureDate", "InLast", 2)}}).depends_on_now());
}

// A value that is no album id counts as an album without photos: is "x" fails and isNot null
// holds. The same goes for album 9, which is not in the catalog.
TEST(RuleEval, Albums) {
    TestCatalog catalog;
    catalog.add_plain(1, "Plain", {7});
    zq::Filter rated;
    rated.rating = 3;
    // Holds photos rated 3 or more. The fixture's photo is rated 0, so it is outside at first and
    // comes in once its rating is 4.
    catalog.add_smart(2, rated);
    zm::Photo p = photo(7);
    run(p,
        {
            {"album", "is", 1, true},
            {"album", "is", "1", true},
            {"album", "isNot", 1, false},
            {"album", "contains", 1, false},  // any other operator means isNot
            {"album", "is", 2, false},
            {"album", "isNot", 9, true},
            {"album", "is", "x", false},
            {"album", "isNot", nullptr, true},
        },
        catalog);
    p.rating = 4;
    run(p, {{"album", "is", 2, true}}, catalog);
    p.deleted = true;  // a smart album never holds a photo in the trash
    run(p, {{"album", "is", 2, false}}, catalog);
}

// A filter that holds the photos of another album through a rule, not through the filter's own
// album field. The tests below use it to link smart albums to each other.
zq::Filter album_rule(std::uint64_t album) {
    zq::Filter f;
    f.rule_set = RuleSet{Match::All, {Rule::field_of("album", "is", album)}};
    return f;
}

// Asking whether album 1 holds the photo leads back to album 1. The inner question is answered
// with false, which ends the recursion. For album 3 just the rule that refers back is false; the
// rating rule beside it is still evaluated, so a photo rated 5 is in the album.
TEST(SmartAlbums, AnAlbumThatReachesItselfHoldsNothingThroughThatPath) {
    TestCatalog catalog;
    catalog.add_smart(1, album_rule(1));
    zq::Filter either;
    either.rule_set = RuleSet{Match::Any, {Rule::field_of("album", "is", 3), Rule::field_of("rating", "is", 5)}};
    catalog.add_smart(3, either);
    zm::Photo p = photo(7);
    EXPECT_FALSE(catalog.album_contains(zm::AlbumId{1}, p));
    EXPECT_FALSE(catalog.album_contains(zm::AlbumId{3}, p));
    p.rating = 5;
    EXPECT_TRUE(catalog.album_contains(zm::AlbumId{3}, p));  // through its other rule
}

// Albums 1 to 40 each hold the photos of the next; album 41 is a plain album.
TEST(SmartAlbums, NestingStopsAt32) {
    TestCatalog catalog;
    const std::uint64_t chain = 40;
    // Links 1 to 2, 2 to 3 and so on up to 40 to 41. Album 9 then passes through the 32 smart
    // albums 9 to 40 and still finds the photo; album 8 needs 33. Past the limit the answer is
    // false, not an error.
    for (std::uint64_t i = 1; i <= chain; ++i) catalog.add_smart(i, album_rule(i + 1));
    catalog.add_plain(chain + 1, "end", {7});
    const zm::Photo p = photo(7);
    // From album k the chain needs 41 - k smart albums: 32 answer, 33 do not.
    EXPECT_TRUE(catalog.album_contains(zm::AlbumId{chain + 1 - 32}, p));
    EXPECT_FALSE(catalog.album_contains(zm::AlbumId{chain + 1 - 33}, p));
    EXPECT_FALSE(catalog.album_contains(zm::AlbumId{1}, p));
}

TEST(SmartAlbums, AnswersAreRememberedOnlyWithinOneQuestion) {
    TestCatalog catalog;
    zq::Filter rated;
    rated.rating = 3;
    catalog.add_smart(5, rated);
    zq::Filter both;
    // The same question three times under All. The photo starts with rating 3, so the answers are
    // true and evaluation can't stop early; a lower rating would end it after the first.
    both.rule_set = RuleSet{Match::All, {Rule::field_of("album", "is", 5), Rule::field_of("album", "is", 5),
                                         Rule::field_of("album", "is", 5)}};
    catalog.add_smart(6, both);
    zm::Photo p = photo(7);
    p.rating = 3;
    // The question about album 6 itself is counted too: 1 for it and 3 for album 5 make the 4
    // expected below.
    catalog.membership_questions = 0;
    EXPECT_TRUE(catalog.album_contains(zm::AlbumId{6}, p));
    EXPECT_EQ(catalog.membership_questions, 4);  // asked thrice, evaluated once
    // The memo ended with the question: a changed photo gets a fresh answer.
    p.rating = 1;
    // The photo still has the id 7, and smart_album_holds is told which photo it is by id. An
    // answer kept from the question before would be returned without noticing the new rating.
    EXPECT_FALSE(catalog.album_contains(zm::AlbumId{6}, p));
    EXPECT_FALSE(catalog.album_contains(zm::AlbumId{5}, p));
}

// While the test runs, the album is marked as being evaluated. Were the mark left behind by an
// exception, the second call would look like an album that reaches itself and give false.
TEST(SmartAlbums, GuardIsReleasedWhenTheTestThrows) {
    const zm::AlbumId album{9};
    // The lambda needs its "-> bool": with nothing but a throw in its body, the return type would
    // be deduced as void.
    EXPECT_THROW(zr::smart_album_holds(album, zm::PhotoId{1}, [&]() -> bool { throw std::runtime_error("x"); }),
                 std::runtime_error);
    // Neither the album nor an answer stayed behind.
    EXPECT_TRUE(zr::smart_album_holds(album, zm::PhotoId{1}, [] { return true; }));
}

TEST(SmartAlbums, TheQueryPresentReachesNestedAlbums) {
    TestCatalog catalog;
    zq::Filter recent;
    recent.rule_set = RuleSet{Match::All, {Rule::field_of("captureDate", "inLast", 7)}};
    catalog.add_smart(1, recent);
    zq::Filter outer;
    // The outer filter has no date of its own. The present matters only through album 1, so the
    // results below differ only if the prepared present is passed on to the nested album.
    outer.album = zm::AlbumId{1};
    zm::Photo p = photo(7);
    p.captured = "2026-08-10T00:00:00";
    // Seven days before August 14 is August 7, so a photo from August 10 is in. For the next line
    // the limit is September 7, and the same photo is out.
    EXPECT_TRUE(outer.matches_in(p, catalog, outer.prepare("2026-08-14T00:00:00")));
    EXPECT_FALSE(outer.matches_in(p, catalog, outer.prepare("2026-09-14T00:00:00")));
    // Without an argument, prepare() takes the present itself and stores it, so the photos of one
    // query are measured against the same moment.
    const auto prepared = outer.prepare();
    ASSERT_TRUE(prepared.now);  // fixed once for the whole query
    EXPECT_FALSE(outer.matches_in(p, catalog, prepared));
}

}  // namespace
