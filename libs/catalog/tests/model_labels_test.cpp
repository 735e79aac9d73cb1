/*
 * Checks how the id types and the label enums turn into text and back, both as JSON and through
 * the looser parse functions. Most JSON inputs go through read_three_ways, whose text, value and
 * content results must agree, so a rule that held for only one way of reading would show up here.
 * The tests share no state. Tables pair an input with an optional result, where nullopt means that
 * the input is refused.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json_inputs.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
namespace zm = zorva::catalog::model;
using zorva_test::error_of;
using zorva_test::read_three_ways;

namespace {

TEST(ModelIds, DisplayForm) {
    EXPECT_EQ(zm::to_string(zm::PhotoId{17}), "PhotoId(17)");
    EXPECT_EQ(zm::to_string(zm::AlbumId{3}), "AlbumId(3)");
    EXPECT_EQ(zm::to_string(zm::StackId{18446744073709551615ull}), "StackId(18446744073709551615)");
}

// 18446744073709551615 is 2^64 - 1, the largest 64-bit unsigned number. A double cannot hold it
// and would round it up to 2^64, so an id must stay an integer on the way out and on the way in.
TEST(ModelIds, NumberFormIsExactOverTheWholeRange) {
    EXPECT_EQ(zj::to_text(zm::StackId{18446744073709551615ull}), "18446744073709551615");
    auto r = read_three_ways<zm::StackId>("18446744073709551615");
    for (const auto* v : {&r.text, &r.value, &r.content}) {
        ASSERT_TRUE(*v) << error_of(*v);
        EXPECT_EQ(**v, zm::StackId{18446744073709551615ull});
    }
    // The first entry is 2^64, which must fail and not wrap round to 0. A quoted number is refused
    // here, although ids do appear in quotes as map keys.
    for (const char* bad : {"18446744073709551616", "-1", "1.0", "\"3\"", "null"})
        EXPECT_FALSE(zj::from_text<zm::PhotoId>(bad)) << bad;
}

// The text form follows the map's own order, which compares ids as numbers: 2 comes before 10,
// while the strings would sort "10" first.
TEST(ModelIds, MapsAreWrittenInNumericOrder) {
    std::map<zm::PhotoId, std::string> photos{{zm::PhotoId{10}, "ten"}, {zm::PhotoId{2}, "two"}};
    EXPECT_EQ(zj::to_text(photos), R"({"2":"two","10":"ten"})");
    std::map<zm::AlbumId, int> albums{{zm::AlbumId{18446744073709551615ull}, 1}, {zm::AlbumId{9}, 2}};
    EXPECT_EQ(zj::to_text(albums), R"({"9":2,"18446744073709551615":1})");
    EXPECT_EQ(zj::value_text(zj::to_value(albums)), R"({"18446744073709551615":1,"9":2})");  // a value sorts text
}

// JSON object keys are strings, so the id has to be parsed out of the key. The entries are given
// out of order to show that reading does not depend on it.
TEST(ModelIds, MapKeysReadOnlyAsDecimalDigits) {
    auto r = read_three_ways<std::map<zm::StackId, int>>(R"({"10":1,"2":2,"18446744073709551615":3})");
    for (const auto* v : {&r.text, &r.value, &r.content}) {
        ASSERT_TRUE(*v) << error_of(*v);
        EXPECT_EQ(**v, (std::map<zm::StackId, int>{{zm::StackId{2}, 2}, {zm::StackId{10}, 1},
                                                   {zm::StackId{18446744073709551615ull}, 3}}));
    }
    // Signs, spaces, a hex prefix and a fraction are forms that common number parsers let through.
    // The last key is one more than the largest id.
    for (const char* key : {"", "-1", "+1", " 1", "1 ", "0x10", "1.0", "18446744073709551616"}) {
        const std::string text = std::string(R"({")") + key + R"(":1})";
        EXPECT_FALSE((zj::from_text<std::map<zm::PhotoId, int>>(text))) << text;
    }
}

TEST(ModelLabels, JsonTexts) {
    EXPECT_EQ(zj::to_text(std::vector{zm::ColorLabel::Red, zm::ColorLabel::Purple}), R"(["red","purple"])");
    EXPECT_EQ(zj::to_text(zm::CopyrightStatus::PublicDomain), R"("publicDomain")");
    EXPECT_EQ(zj::to_text(zm::CopyrightStatus::Copyrighted), R"("copyrighted")");
    EXPECT_EQ(zj::to_text(zm::CopyrightStatus::Unknown), R"("unknown")");
    EXPECT_EQ(zj::to_text(zm::MediaKind::Video), R"("video")");
    EXPECT_EQ(zj::to_text(zm::Flag::None), R"("none")");
}

// A label reads from its plain string or from an object with that one name as key and null as
// value. No name, two names or a value other than null is refused, and the case of the letters
// must match.
TEST(ModelLabels, ReadingIsExact) {
    struct Case {
        const char* text;
        std::optional<zm::Flag> flag;
    };
    const Case cases[] = {
        {R"("pick")", zm::Flag::Pick},        {R"({"pick":null})", zm::Flag::Pick},
        {R"("Pick")", std::nullopt},          {R"(" pick")", std::nullopt},
        {R"({"pick":null,"reject":null})", std::nullopt}, {R"({})", std::nullopt},
        {R"({"pick":1})", std::nullopt},      {"1", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = read_three_ways<zm::Flag>(c.text);
        for (const auto* v : {&r.text, &r.value, &r.content}) {
            EXPECT_EQ(v->has_value(), c.flag.has_value()) << c.text << ": " << error_of(*v);
            // Both sides are tested before they are dereferenced. When only one holds a value, the
            // check above has already reported it.
            if (*v && c.flag) EXPECT_EQ(**v, *c.flag) << c.text;
        }
    }
    // Column 5 is the closing quote of the five-character input, so the error is placed where the
    // string ends.
    EXPECT_EQ(error_of(zj::from_text<zm::ColorLabel>(R"("Red")")),
              "unknown variant `Red`, expected one of `red`, `yellow`, `green`, `blue`, `purple` at line 1 column 5");
    // JSON needs the exact spelling publicDomain, while parse_copyright_status ignores case.
    EXPECT_FALSE(zj::from_text<zm::CopyrightStatus>(R"("publicdomain")"));
}

TEST(ModelLabels, DisplayNames) {
    EXPECT_EQ(zm::display_name(zm::ColorLabel::Yellow), "Yellow");
    EXPECT_EQ(zm::display_name(zm::Flag::Reject), "Reject");
    EXPECT_EQ(zm::display_name(zm::MediaKind::Raw), "Raw");
}

// Red is written first because the map orders by label, although "purple" sorts before "red" as
// text. Reading takes the keys in either order.
TEST(ModelLabels, LabelMapIsWrittenInLabelOrder) {
    std::map<zm::ColorLabel, std::string> names{{zm::ColorLabel::Purple, "Later"}, {zm::ColorLabel::Red, "Best"}};
    EXPECT_EQ(zj::to_text(names), R"({"red":"Best","purple":"Later"})");
    auto back = zj::from_text<std::map<zm::ColorLabel, std::string>>(R"({"purple":"Later","red":"Best"})");
    ASSERT_TRUE(back) << error_of(back);
    EXPECT_EQ(*back, names);
    EXPECT_FALSE((zj::from_text<std::map<zm::ColorLabel, std::string>>(R"({"Red":"x"})")));
}

// Only the case of ASCII letters is ignored. Spaces are not trimmed, and neither the empty text
// nor "none" is a label, so both give nullopt.
TEST(ModelParse, ColorLabel) {
    struct Case {
        const char* text;
        std::optional<zm::ColorLabel> want;
    };
    const Case cases[] = {
        {"red", zm::ColorLabel::Red},      {"RED", zm::ColorLabel::Red},     {"rED", zm::ColorLabel::Red},
        {"Yellow", zm::ColorLabel::Yellow}, {"green", zm::ColorLabel::Green}, {"BLUE", zm::ColorLabel::Blue},
        {"purple", zm::ColorLabel::Purple}, {"red ", std::nullopt},          {" red", std::nullopt},
        {"none", std::nullopt},            {"", std::nullopt},               {"re", std::nullopt},
        {"r\xc3\xa9" "d", std::nullopt},   {"\xef\xbc\xb2" "ed", std::nullopt},  // fullwidth R is not folded
    };
    for (const auto& c : cases) EXPECT_EQ(zm::parse_color_label(c.text), c.want) << '"' << c.text << '"';
}

// Here the empty text means Flag::None, unlike the colour label, where it is refused. The synonyms
// match as whole words in any case, so "picks" fails, and outer spaces are not trimmed.
TEST(ModelParse, Flag) {
    struct Case {
        const char* text;
        std::optional<zm::Flag> want;
    };
    const Case cases[] = {
        {"", zm::Flag::None},          {"none", zm::Flag::None},       {"UNFLAGGED", zm::Flag::None},
        {"pick", zm::Flag::Pick},      {"Picked", zm::Flag::Pick},     {"Flagged", zm::Flag::Pick},
        {"reject", zm::Flag::Reject},  {"REJECTED", zm::Flag::Reject}, {" pick", std::nullopt},
        {"pick ", std::nullopt},       {"maybe", std::nullopt},        {"picks", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(zm::parse_flag(c.text), c.want) << '"' << c.text << '"';
}

// The most lenient of the three parsers: "  Public-Domain  " loses its outer white space, then its
// hyphen and its case, and matches as "publicdomain". Blank text means Unknown, but a word that is
// not recognised gives nullopt, so a caller can tell the two apart.
TEST(ModelParse, CopyrightStatus) {
    struct Case {
        const char* text;
        std::optional<zm::CopyrightStatus> want;
    };
    const Case cases[] = {
        {"", zm::CopyrightStatus::Unknown},
        {"   ", zm::CopyrightStatus::Unknown},
        {"Unknown", zm::CopyrightStatus::Unknown},
        {"copyrighted", zm::CopyrightStatus::Copyrighted},
        {"COPY-RIGHTED", zm::CopyrightStatus::Copyrighted},
        {"  Public-Domain  ", zm::CopyrightStatus::PublicDomain},
        {"publicDomain", zm::CopyrightStatus::PublicDomain},
        {"public domain", zm::CopyrightStatus::PublicDomain},
        {"PUBLIC_DOMAIN", zm::CopyrightStatus::PublicDomain},
        {"\u3000public domain\u00a0", zm::CopyrightStatus::PublicDomain},  // Unicode white space trimmed
        {"public\tdomain", std::nullopt},
        {"public\u00a0domain", std::nullopt},  // only inner spaces, hyphens, underscores go
        {"copyright", std::nullopt},
        {"yes", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(zm::parse_copyright_status(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
