// The rule vocabulary: the field table, operators per kind, choices, groups, and the
// readers of rule values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "zorva/catalog/rules/fields.h"

namespace {

namespace zr = zorva::catalog::rules;
using nlohmann::json;
using K = zr::Kind;

// One expected row of the field table. The kind is only a tag, so for a Choice field the row does
// not say which choices belong to it; the ChoiceLists test covers those. An empty group stands for
// a field outside any group.
struct FieldRow {
    const char* key;
    const char* label;
    K::Tag kind;
    const char* group;
};

// Order matters here, because the table test compares row i with field i. A new field needs its
// row at the same position, and next to the other rows of its group, since GroupsInMenuOrder
// expects each group to form a single run.
const std::vector<FieldRow> EXPECTED_FIELDS = {
    {"rating", "Rating", K::Number, ""},
    {"flag", "Pick Flag", K::Choice, ""},
    {"label", "Color Label", K::Choice, ""},
    {"text", "Any Searchable Text", K::Text, ""},
    {"album", "Album", K::Album, "Source"},
    {"virtualCopy", "Virtual Copy", K::Bool, "Source"},
    {"copyName", "Copy Name", K::Text, "Source"},
    {"stacked", "In a Stack", K::Bool, "Source"},
    {"fileName", "Filename", K::Text, "File"},
    {"extension", "File Extension", K::Text, "File"},
    {"filePath", "File Path", K::Text, "File"},
    {"kind", "File Type", K::Choice, "File"},
    {"format", "File Format", K::Text, "File"},
    {"duration", "Video Duration", K::Number, "File"},
    {"captureDate", "Capture Date", K::Date, "Date"},
    {"importDate", "Import Date", K::Date, "Date"},
    {"editDate", "Edit Date", K::Date, "Date"},
    {"keywords", "Keywords", K::Keywords, "Keywords & People"},
    {"keywordCount", "Keyword Count", K::Number, "Keywords & People"},
    {"person", "People", K::Keywords, "Keywords & People"},
    {"personCount", "People Count", K::Number, "Keywords & People"},
    {"title", "Title", K::Text, "Description"},
    {"caption", "Caption", K::Text, "Description"},
    {"altText", "Alt Text", K::Text, "Description"},
    {"creator", "Creator", K::Text, "Description"},
    {"copyright", "Copyright", K::Text, "Description"},
    {"copyrightStatus", "Copyright Status", K::Choice, "Description"},
    {"camera", "Camera", K::Text, "Camera Info"},
    {"lens", "Lens", K::Text, "Camera Info"},
    {"focalLength", "Focal Length", K::Number, "Camera Info"},
    {"aperture", "Aperture", K::Number, "Camera Info"},
    {"shutterSpeed", "Shutter Speed", K::Number, "Camera Info"},
    {"iso", "ISO Speed", K::Number, "Camera Info"},
    {"location", "Location", K::Text, "Location"},
    {"city", "City", K::Text, "Location"},
    {"state", "State / Province", K::Text, "Location"},
    {"country", "Country", K::Text, "Location"},
    {"hasGps", "Has GPS", K::Bool, "Location"},
    {"longEdge", "Long Edge", K::Number, "Size"},
    {"shortEdge", "Short Edge", K::Number, "Size"},
    {"aspect", "Aspect Ratio", K::Choice, "Size"},
    {"megapixels", "Megapixels", K::Number, "Size"},
    {"edited", "Has Edits", K::Bool, "Develop"},
    {"cropped", "Cropped", K::Bool, "Develop"},
    {"treatment", "Treatment", K::Choice, "Develop"},
    {"sharpness", "Focus (assisted culling)", K::Number, "Assisted Culling"},
    {"bestOfGroup", "Best of Similar Shots", K::Bool, "Assisted Culling"},
};

// The keys are compared by position, while label, kind and group are looked up again by key, so
// the list and the three lookup functions are held to the same table.
TEST(RuleFields, TableInOrder) {
    const auto fields = zr::fields();
    // This has to stop the test, because the loop runs to the size of the library's table and
    // indexes the expected one; a longer library table would read past the end.
    ASSERT_EQ(fields.size(), EXPECTED_FIELDS.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& want = EXPECTED_FIELDS[i];
        EXPECT_EQ(fields[i].key, want.key);
        EXPECT_EQ(zr::field_label(want.key), want.label) << want.key;
        EXPECT_EQ(zr::field_kind(want.key)->tag(), want.kind) << want.key;
        // The first character is the terminator when the row has no group. For such a field the
        // lookup must give no value at all, not an empty string.
        if (*want.group)
            EXPECT_EQ(zr::field_group(want.key), want.group) << want.key;
        else
            EXPECT_FALSE(zr::field_group(want.key)) << want.key;
    }
    // Keys match exactly: the label "Rating" is not the key "rating", and a trailing space is not
    // trimmed. An unmatched key yields an empty result in all three lookups.
    EXPECT_FALSE(zr::field_kind("Rating"));
    EXPECT_FALSE(zr::field_label("rating "));
    EXPECT_FALSE(zr::field_group("nope"));
    EXPECT_EQ(zr::field_group("sharpness"), "Assisted Culling");
}

// The group list is checked twice, once against the runs found in the field table and once against
// field_groups(), so the two cannot drift apart.
TEST(RuleFields, GroupsInMenuOrder) {
    const std::vector<std::string> want = {"Source",      "File",        "Date",     "Keywords & People",
                                           "Description", "Camera Info", "Location", "Size",
                                           "Develop",     "Assisted Culling"};
    const auto groups = zr::field_groups();
    ASSERT_EQ(groups.size(), want.size());
    // Members of each group appear in the field table in one run, in group order.
    std::vector<std::string> runs;
    // A name is added only when it differs from the last one added. The four Source fields
    // therefore add "Source" once, while a Source field placed after the File fields would add it
    // a second time and break the comparison below. Fields with no group are skipped.
    for (const auto& f : zr::fields())
        if (!f.group.empty() && (runs.empty() || runs.back() != f.group)) runs.emplace_back(f.group);
    EXPECT_EQ(runs, want);
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(groups[i], want[i]);
}

// Flattens the operators into one string, so a single comparison covers keys, labels and their
// order, and a failure prints the whole list. For Album it gives "is=is;isNot=isn't;".
std::string ops_text(K kind) {
    std::string out;
    for (const auto& o : kind.ops()) out += std::string(o.key) + "=" + std::string(o.label) + ";";
    return out;
}

TEST(RuleFields, OperatorsOfEachKind) {
    struct Row {
        K kind;
        const char* name;
        const char* ops;
    };
    // Keys are shared between kinds but labels need not be: isEmpty reads "is empty" for text,
    // "are empty" for keywords and "is unknown" for dates. The choice row takes its kind from the
    // flag field, because a Choice kind also carries that field's list of choices.
    const std::vector<Row> rows = {
        {K{K::Text}, "text",
         "contains=contains;notContains=doesn't contain;is=is;isNot=isn't;startsWith=starts with;endsWith=ends "
         "with;isEmpty=is empty;isNotEmpty=isn't empty;"},
        {K{K::Keywords}, "keywords",
         "contains=contains;notContains=doesn't contain;is=is;startsWith=starts with;isEmpty=are "
         "empty;isNotEmpty=aren't empty;"},
        {K{K::Number}, "number",
         "is=is;isNot=isn't;gte=is \u2265;lte=is \u2264;gt=is >;lt=is <;between=is between;"},
        {K{K::Date}, "date",
         "is=is;after=is after;before=is before;between=is between;inLast=is in the last;notInLast=isn't in the "
         "last;isEmpty=is unknown;"},
        {K{K::Album}, "album", "is=is;isNot=isn't;"},
        {*zr::field_kind("flag"), "choice", "is=is;isNot=isn't;"},
        {K{K::Bool}, "bool", "is=is;"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.kind.name(), r.name);
        EXPECT_EQ(ops_text(r.kind), r.ops) << r.name;
    }
    // Both operators exist for Text but not for Keywords, so a label must be looked up within the
    // kind and come back empty when the kind lacks the operator.
    EXPECT_FALSE(K{K::Keywords}.op_label("isNot"));
    EXPECT_FALSE(K{K::Keywords}.op_label("endsWith"));
}

TEST(RuleFields, ChoiceLists) {
    // The kind is dereferenced unchecked, so pass only keys found in the field table. The order of
    // the choices is part of the text compared.
    const auto list = [](const char* field) {
        std::string out;
        for (const auto& c : zr::field_kind(field)->choices()) out += std::string(c.key) + "=" + std::string(c.label) + ";";
        return out;
    };
    EXPECT_EQ(list("flag"), "pick=Picked;reject=Rejected;none=Unflagged;");
    EXPECT_EQ(list("label"), "red=Red;yellow=Yellow;green=Green;blue=Blue;purple=Purple;none=No Label;");
    EXPECT_EQ(list("kind"), "image=Image;raw=Raw;video=Video;");
    EXPECT_EQ(list("copyrightStatus"), "copyrighted=Copyrighted;publicDomain=Public Domain;unknown=Unknown;");
    EXPECT_EQ(list("aspect"), "landscape=Landscape (wide);portrait=Portrait (tall);square=Square;");
    EXPECT_EQ(list("treatment"), "color=In Color;monochrome=Black & White;");
    EXPECT_EQ(zr::choice_label("flag", "pick"), "Picked");
    // Choice keys are case-sensitive. A field that is not a Choice, such as rating, and an unknown
    // field both give an empty result.
    EXPECT_FALSE(zr::choice_label("flag", "Pick"));
    EXPECT_FALSE(zr::choice_label("rating", "pick"));
    EXPECT_FALSE(zr::choice_label("nope", "pick"));
}

TEST(RuleValues, Number) {
    struct Case {
        json value;
        std::optional<double> want;
    };
    // Text is trimmed, then loses repeated "f/" prefixes and "mm" suffixes: " f/f/4 " becomes 4,
    // "12mmmm" becomes 12, and "35 mm" also drops the space before its unit. The prefix is
    // case-sensitive, so "F/2.8" fails. What remains must be a whole decimal number: "5." and
    // "+.5" pass, but a lone point, an exponent without digits and hexadecimal do not. JSON
    // booleans are not taken as 1 or 0.
    const std::vector<Case> cases = {
        {5, 5.0},
        {2.5, 2.5},
        {" f/f/4 ", 4.0},
        {"12mmmm", 12.0},
        {"35 mm", 35.0},
        {"f/2.8", 2.8},
        {"F/2.8", std::nullopt},
        {"-1e3", -1000.0},
        {"+.5", 0.5},
        {"5.", 5.0},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {true, std::nullopt},
        {nullptr, std::nullopt},
        {json::array({1}), std::nullopt},
        {"Infinity", std::numeric_limits<double>::infinity()},
        {"-inf", -std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases) EXPECT_EQ(zr::number(c.value), c.want) << c.value.dump();
    // NaN is unequal even to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*zr::number("NaN")));
}

TEST(RuleValues, BoolValue) {
    using B = zr::BoolValue;
    // Null counts as Yes. Among numbers only 1 and 0 are accepted, so 2 is not simply true. Text
    // is trimmed and compared without regard to case. Anything else is NotABoolean, which keeps an
    // unreadable value apart from a plain No.
    const std::vector<std::pair<json, B>> cases = {
        {nullptr, B::Yes}, {true, B::Yes},          {false, B::No},          {1, B::Yes},
        {0, B::No},        {2, B::NotABoolean},     {" Yes ", B::Yes},       {"TRUE", B::Yes},
        {"0", B::No},      {"no", B::No},           {"maybe", B::NotABoolean}, {json::array(), B::NotABoolean},
        {json::object(), B::NotABoolean},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(zr::bool_value(v), want) << v.dump();
}

TEST(RuleValues, UnitSeconds) {
    // Null means one day. Names are trimmed, ignore case and may carry one plural s, so "dayss"
    // fails. A year is 365.25 days, 31,557,600 seconds, and a month is a twelfth of that,
    // 2,629,800. A bare number is not a unit.
    const std::vector<std::pair<json, std::optional<std::int64_t>>> cases = {
        {nullptr, 86'400},       {"hour", 3'600},         {" Weeks ", 604'800},      {"DAYS", 86'400},
        {"month", 2'629'800},    {"years", 31'557'600},   {"dayss", std::nullopt},   {"fortnight", std::nullopt},
        {7, std::nullopt},       {"", std::nullopt},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(zr::unit_secs(v), want) << v.dump();
}

TEST(RuleValues, AlbumRuleId) {
    using zorva::catalog::model::AlbumId;
    // Ids may arrive as whole numbers, floats or text, and 5, 5.0 and "5" all give 5. Negative,
    // fractional and infinite values give no id, though -0.0 counts as 0. A finite value too large
    // for 64 bits, such as 1e300, is clamped to the largest id.
    const std::vector<std::pair<json, std::optional<AlbumId>>> cases = {
        {5, AlbumId{5}},          {5.0, AlbumId{5}},        {"5", AlbumId{5}},      {0, AlbumId{0}},
        {-0.0, AlbumId{0}},       {-1, std::nullopt},       {2.5, std::nullopt},    {"five", std::nullopt},
        {1e300, AlbumId{std::numeric_limits<std::uint64_t>::max()}},
        {nullptr, std::nullopt},  {"inf", std::nullopt},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(zr::album_rule_id(v), want) << v.dump();
}

TEST(RuleValues, RuleDate) {
    // The result keeps the precision that was given: a bare year stays a year. Only outer spaces
    // go, and a space between date and time becomes T. Days follow the real calendar, so February
    // 29 passes in 2024 and February 30 fails. A fraction takes one to nine digits, a zone is
    // accepted only after seconds, and an offset needs its colon. Hour 24 and second 60 are
    // refused.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"2026", "2026"},
        {"2026-08", "2026-08"},
        {" 2026-08-14 ", "2026-08-14"},
        {"2026-08-14 10:30", "2026-08-14T10:30"},
        {"2026-08-14T10", "2026-08-14T10"},
        {"2026-08-14T10:30:00", "2026-08-14T10:30:00"},
        {"2026-08-14T10:30:00.123+02:00", "2026-08-14T10:30:00.123+02:00"},
        {"2026-08-14T10:30:00Z", "2026-08-14T10:30:00Z"},
        {"2026-08-14T10:30:00.123456789z", "2026-08-14T10:30:00.123456789z"},
        {"2026-08-14T10:30:00.1234567890", std::nullopt},
        {"2026-08-14T10:30:00.", std::nullopt},
        {"2026-08-14T10:30:00+0200", std::nullopt},
        {"2026-08-14T10:30Z", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2024-02-29", "2024-02-29"},
        {"2026-13", std::nullopt},
        {"2026-00", std::nullopt},
        {"2026-08-14T24:00", std::nullopt},
        {"2026-08-14T23:60", std::nullopt},
        {"2026-08-14T23:59:60", std::nullopt},
        {"2026-8-1", std::nullopt},
        {"2026/08/14", std::nullopt},
        {"26", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(zr::rule_date(text), want) << text;
}

// Exposure times come back as JSON seconds, with null for whatever cannot be one, including zero
// and negative values. A fraction is divided out, so "1/250" becomes 0.004.
TEST(RuleValues, ShutterValue) {
    EXPECT_EQ(zr::shutter_value("1/250"), json(0.004));
    EXPECT_EQ(zr::shutter_value("2"), json(2.0));
    EXPECT_EQ(zr::shutter_value("x"), json(nullptr));
    EXPECT_EQ(zr::shutter_value(0), json(nullptr));
    EXPECT_EQ(zr::shutter_value(-1), json(nullptr));
    EXPECT_EQ(zr::shutter_value(0.5), json(0.5));
    // An array is converted element by element and keeps its length, with null in place of a bad
    // element. An array inside it is not descended into and becomes null too.
    EXPECT_EQ(zr::shutter_value(json::array({2, "x", json::array({1})})), json::array({2.0, nullptr, nullptr}));
    EXPECT_EQ(zr::shutter_value(true), json(nullptr));
}

}  // namespace
