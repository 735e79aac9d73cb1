/*
 * Pins down how date texts are read, written, shifted and put into English. Most tests run a table
 * of edge cases through one function: iso_seconds reads leniently into seconds since 1970, civil
 * writes such seconds back, and normalize_iso and shift_iso return text or nothing. A sweep over
 * thousands of rows from a Python script then checks these functions against each other on the
 * same dates. The last tests cover the GroupBy words and the JSON text of date results.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "python_oracle.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/dates/group_by.h"
#include "zorva/catalog/stacks/iso_seconds.h"
#include "zorva/json/json.h"

namespace zc = zorva::catalog;
using zc::dates::civil;
using zc::dates::display_time;
using zc::dates::group_label;
using zc::dates::normalize_iso;
using zc::dates::shift_iso;
using zc::dates::weekday;
using zc::stacks::iso_seconds;

namespace {

constexpr std::optional<std::int64_t> NONE_SECONDS = std::nullopt;
constexpr std::optional<std::string> NONE_TEXT = std::nullopt;

// The first ten bytes must give year, month and day. Hours and minutes are read only from 16 bytes
// on, and seconds that cannot be read count as 0.
TEST(IsoSeconds, ReadsLenientTexts) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    // 2024-05-01 begins at 1714521600, and 10:20 adds 37200 to give 1714558800. The day may be 1
    // to 31 in any month, so 2024-02-31 is 29 February plus two days, while day 32 is refused. The
    // clock has no upper limit.
    const Case cases[] = {
        {"1970-01-01", 0},
        {"1969-12-31T23:59:59", -1},
        {"2024-02-29T12:00", 1709208000},
        {" 2024-02-29 ", 1709164800},
        {"\u00a02024-02-29\u3000", 1709164800},  // Unicode white space trims too
        {"2024-05", NONE_SECONDS},
        {"2024-13-01", NONE_SECONDS},
        {"2024-05-00", NONE_SECONDS},
        {"2024-05-32", NONE_SECONDS},
        {"2024-05-01T1", 1714521600},  // shorter than 16 bytes: midnight
        {"2024-05-01T10:xx", NONE_SECONDS},
        {"2024-05-01T10:20:xx", 1714558800},
        {"2024-05-01T10:20", 1714558800},
        {"2024-05-01T10:20:3", 1714558800},  // seconds need two digits
        {"2024-05-01T10:20:30.5Z", 1714558830},
        {"2024-05-01T10:20+02:00", 1714558800},  // a zone is ignored, not applied
        {"2024/05/01", 1714521600},               // separators unchecked
        {"2024-02-31", 1709337600},               // runs over into 2 March
        {"2024-05-01T99:99:99", 1714521600 + 99 * 3600 + 99 * 60 + 99},
        {"0000-01-01T00:00:00", -62167219200},
        {"9999-12-31T23:59:59", 253402300799},
        {"2024\u00e905-01", NONE_SECONDS},  // a two-byte separator moves the month off its place
        {"+024-05-01", NONE_SECONDS},
        {"", NONE_SECONDS},
        {"not a date at all", NONE_SECONDS},
    };
    // The input is printed on failure because the loop would otherwise not tell which row went
    // wrong.
    for (const auto& c : cases) EXPECT_EQ(iso_seconds(c.text), c.expected) << c.text;
}

// The two numbers bound a half-open byte range, so 0 and 4 cover all of "2024". A range that is
// reversed, or reaches past the end, gives no value.
TEST(IsoSeconds, DigitRunChecksBoundsAndCharacters) {
    EXPECT_EQ(zc::stacks::digit_run("2024", 0, 4), 2024u);
    // An empty range counts as the number 0, not as a failure.
    EXPECT_EQ(zc::stacks::digit_run("2024", 2, 2), 0u);
    EXPECT_EQ(zc::stacks::digit_run("2024", 3, 5), std::nullopt);
    EXPECT_EQ(zc::stacks::digit_run("2024", 3, 2), std::nullopt);
    EXPECT_EQ(zc::stacks::digit_run("2+24", 0, 4), std::nullopt);
    EXPECT_EQ(zc::stacks::digit_run("1\u00e92", 0, 2), std::nullopt);  // ends inside a character
}

TEST(Civil, WritesCanonicalTexts) {
    EXPECT_EQ(civil(0), "1970-01-01T00:00:00");
    // Negative seconds must round down to the day before: -1 is second 86399 of 31 December.
    // Rounding toward zero would put it on 1 January.
    EXPECT_EQ(civil(-1), "1969-12-31T23:59:59");
    EXPECT_EQ(civil(253402300799), "9999-12-31T23:59:59");
    EXPECT_EQ(civil(-62167219200), "0000-01-01T00:00:00");
    EXPECT_EQ(civil(1709208000), "2024-02-29T12:00:00");
    // Outside the four-digit years nothing breaks; the year just grows.
    EXPECT_EQ(civil(253402300800), "10000-01-01T00:00:00");
    // The sign takes one of the four places of the year, so year -1 becomes "-001".
    EXPECT_EQ(civil(-62167219201), "-001-12-31T23:59:59");
    // At these limits the year is about 292 billion on either side, so the test asks only for some
    // text.
    EXPECT_FALSE(civil(std::numeric_limits<std::int64_t>::min()).empty());
    EXPECT_FALSE(civil(std::numeric_limits<std::int64_t>::max()).empty());
}

// Stricter than iso_seconds: the day must exist in its month, the separators must be dashes and
// the hour must be below 24. Minutes and seconds past 59 still carry, so 23:30:99 becomes
// 23:31:39.
TEST(NormalizeIso, RefusesDatesThatDoNotExist) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    // The row ending in 23:59:60 is refused because the carry would lead into year 10000.
    // Fractions and the zone are dropped from the result.
    const Case cases[] = {
        {"2024-02-30", NONE_TEXT},
        {"2024/05/01", NONE_TEXT},
        {" 2024-05-01 ", "2024-05-01T00:00:00"},
        {"2024-05-01T23:30:99", "2024-05-01T23:31:39"},
        {"2024-05-01T10:75", "2024-05-01T11:15:00"},
        {"2024-05-01T24:00", NONE_TEXT},
        {"2024-02-29T08:00:00.5Z", "2024-02-29T08:00:00"},
        {"2023-02-29", NONE_TEXT},
        {"9999-12-31T23:59:60", NONE_TEXT},
        {"garbage", NONE_TEXT},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_iso(c.text), c.expected) << c.text;
}

// The clock moves and whatever follows it is copied unchanged: 23:00 at +01:00 plus 3600 seconds
// becomes midnight of the next day, still at +01:00. Missing seconds are written out, and a result
// outside years 0000 to 9999 gives nothing.
TEST(ShiftIso, RunsOverAndCarriesSuffix) {
    struct Case {
        const char* text;
        std::int64_t shift;
        std::optional<std::string> expected;
    };
    // Added to the seconds of a 2024 date, the maximum goes beyond 64 bits and must be refused,
    // not wrapped. The minimum still fits but lies far before year 0000.
    const auto max = std::numeric_limits<std::int64_t>::max();
    const auto min = std::numeric_limits<std::int64_t>::min();
    const Case cases[] = {
        {"9999-12-31T23:59:59", 1, NONE_TEXT},
        {"0000-01-01T00:00:00", -1, NONE_TEXT},
        {"0000-01-01T00:00:01", -1, "0000-01-01T00:00:00"},
        {"9999-12-31T23:59:58", 1, "9999-12-31T23:59:59"},
        {"2024-12-31T23:00:00+01:00", 3600, "2025-01-01T00:00:00+01:00"},
        {"2024-05-01T10:00:00.250Z", 3600, "2024-05-01T11:00:00.250Z"},
        {"2024-05-01", 86400, "2024-05-02T00:00:00"},
        {"2024-05-01T10:00Z", 60, "2024-05-01T10:01:00Z"},  // no seconds: the suffix starts at byte 17
        {"2024-05-01T10:00:00", 0, "2024-05-01T10:00:00"},
        {"2024-02-28T23:59:59", 1, "2024-02-29T00:00:00"},
        {"2023-02-28T23:59:59", 1, "2023-03-01T00:00:00"},
        {"1970-01-01T00:00:00", -86400, "1969-12-31T00:00:00"},
        {"2024-05-01T10:00:00\u00e9", 1, "2024-05-01T10:00:01\u00e9"},
        {"2024-05-01T10:00\u00e9", 1, "2024-05-01T10:00:01\u00e9"},
        {"2024-05-01T10:00:0\u00e9", 1, "2024-05-01T10:00:01"},  // cut inside a character: no suffix
        {"2024-05-01T10:00:00", max, NONE_TEXT},
        {"2024-05-01T10:00:00", min, NONE_TEXT},
        {"2024-05", 1, NONE_TEXT},
    };
    for (const auto& c : cases) EXPECT_EQ(shift_iso(c.text, c.shift), c.expected) << c.text << " + " << c.shift;
}

TEST(Weekday, NamesTheDay) {
    EXPECT_EQ(weekday("2024-05-17T08:00:00"), "Friday");
    EXPECT_EQ(weekday("1970-01-01"), "Thursday");
    EXPECT_EQ(weekday("1969-12-31"), "Wednesday");
    // Days before 1970 have negative numbers, so the remainder by seven needs care. This day is
    // 719528 days before a Thursday, which leaves 5, and five days back from Thursday is Saturday.
    EXPECT_EQ(weekday("0000-01-01"), "Saturday");
    EXPECT_EQ(weekday("17.05.2024"), std::nullopt);
    EXPECT_EQ(weekday("2024-05-1"), std::nullopt);
    EXPECT_EQ(weekday("2024-05-1\u00e9"), std::nullopt);  // ten bytes end inside a character
}

// A text without a readable year, month and day comes back unchanged. With a good date but no
// readable hour and minute only the date is shown, and unreadable seconds become 00.
TEST(DisplayTime, EnglishDateAndClock) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Hour 0 is shown as 12 AM, 12 as 12 PM and 15 as 3 PM.
    const Case cases[] = {
        {"2024-05-17", "May 17, 2024"},
        {"2024-01-05T15:07:09", "January 5, 2024 at 3:07:09 PM"},
        {"2024-01-05T00:30:00", "January 5, 2024 at 12:30:00 AM"},
        {"2024-05-17T12:00:00", "May 17, 2024 at 12:00:00 PM"},
        {"2024-05-17T11:59:59", "May 17, 2024 at 11:59:59 AM"},
        {"2024-05-17T10:20", "May 17, 2024 at 10:20:00 AM"},
        {"2024-05-17T10:20:x", "May 17, 2024 at 10:20:00 AM"},
        {"2024-05-17T10", "May 17, 2024"},
        {"2024-13-01T10:00:00", "2024-13-01T10:00:00"},
        {"not a date", "not a date"},
        {"2024-05", "2024-05"},
        {"+024-05-17", "May 17, 24"},  // the number reader takes a leading "+"
        {"0001-05-00", "May 0, 1"},    // no range on the day
        {"2024-05-17T\u00e9:00", "May 17, 2024"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_time(c.text), c.expected) << c.text;
}

// The byte length of the key picks the header: 4 for a year, 7 for a month, 10 for a day. Any
// other length is an unknown date, while a key of the right length with an impossible month is
// shown as it is.
TEST(GroupLabel, HeadersForYearMonthDay) {
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"2024", "2024"},
        {"2024-05", "May 2024"},
        {"2024-00", "2024-00"},
        {"2024-05-17", "Friday, 17 May 2024"},
        {"2024-05-07", "Tuesday, 7 May 2024"},
        {"2024-02-30", "Friday, 30 February 2024"},  // the run-over weekday of 1 March
        {"2024-13-01", "2024-13-01"},
        {"", "Unknown Date"},
        {"2024-05-1", "Unknown Date"},
        {"2024-05-17T08:00:00", "Unknown Date"},
        {"20\u20ac05", "20\u20ac05"},  // seven bytes whose year ends inside a character
    };
    for (const auto& c : cases) EXPECT_EQ(group_label(c.key), c.expected) << c.key;
}

// Python's datetime gives every expected value over years 0001 to 9999.
TEST(DatesAgainstPython, SweepOfYears) {
    // Each row holds the text, its seconds, the weekday, the day label, the month label, the
    // display text, a shift and the shifted text.
    const auto out = zorva_test::run_python("dates.py");
    ASSERT_TRUE(out);
    const auto rows = zorva_test::tab_rows(*out);
    // A script that stopped early would otherwise pass with few rows checked.
    ASSERT_GT(rows.size(), 80000u);
    int failures = 0;
    for (const auto& row : rows) {
        // Ends the test before a short row could be read past its end.
        ASSERT_EQ(row.size(), 8u);
        const std::string& text = row[0];
        const std::int64_t seconds = std::stoll(row[1]);
        const std::int64_t shift = std::stoll(row[6]);
        // The texts are already in canonical form, so civil and normalize_iso must both give back
        // exactly the same text.
        bool ok = iso_seconds(text) == seconds && civil(seconds) == text && weekday(text) == row[2] &&
                  group_label(text.substr(0, 10)) == row[3] && group_label(text.substr(0, 7)) == row[4] &&
                  display_time(text) == row[5] && normalize_iso(text) == text;
        // A "-" marks a row with no shifted text to compare; its shift column must still hold a
        // number, as it has been parsed by now.
        if (row[7] != "-") ok = ok && shift_iso(text, shift) == row[7];
        // Only the first ten bad rows are printed, but each one is counted for the check after the
        // loop.
        if (!ok && ++failures <= 10) ADD_FAILURE() << "disagrees with Python: " << text;
    }
    EXPECT_EQ(failures, 0);
}

// Case is ignored but spaces are not trimmed, and both "off" and "none" turn grouping off.
TEST(GroupBy, ParsesCommandWords) {
    using zc::dates::GroupBy;
    using zc::dates::parse_group_by;
    EXPECT_EQ(parse_group_by("Month"), GroupBy::Month);
    EXPECT_EQ(parse_group_by("OFF"), GroupBy::None);
    EXPECT_EQ(parse_group_by("none"), GroupBy::None);
    EXPECT_EQ(parse_group_by("auto"), GroupBy::Auto);
    EXPECT_EQ(parse_group_by("DAY"), GroupBy::Day);
    EXPECT_EQ(parse_group_by("year"), GroupBy::Year);
    EXPECT_EQ(parse_group_by(" day"), std::nullopt);
    EXPECT_EQ(parse_group_by(""), std::nullopt);
}

// JSON is stricter than the command words: "off" is refused here. A name may also come as an
// object with that single key and null.
TEST(GroupBy, JsonNames) {
    using zc::dates::GroupBy;
    namespace zj = zorva::json;
    EXPECT_EQ(zj::to_text(GroupBy::Month), R"("month")");
    EXPECT_EQ(zj::from_text<GroupBy>(R"("year")").value(), GroupBy::Year);
    EXPECT_EQ(zj::from_text<GroupBy>(R"({"day":null})").value(), GroupBy::Day);
    EXPECT_EQ(zj::from_value<GroupBy>(nlohmann::json::parse(R"({"day":null})")).value(), GroupBy::Day);
    const auto off = zj::from_text<GroupBy>(R"("off")");
    ASSERT_FALSE(off);
    // Searches inside the message because reading from text may add more to it; the message from a
    // value is compared whole.
    EXPECT_NE(off.error().message().find("unknown variant `off`, expected one of `auto`, `none`, `day`, `month`, `year`"),
              std::string::npos);
    const auto number = zj::from_value<GroupBy>(nlohmann::json(3));
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error().message(), "invalid type: integer `3`, expected string or map");
}

TEST(DateResults, WrittenInTheirKeyOrder) {
    namespace zj = zorva::json;
    zc::dates::DateRun run{"2024-05-17", "Friday, 17 May 2024", 12, 3};
    EXPECT_EQ(zj::to_text(run), R"({"key":"2024-05-17","label":"Friday, 17 May 2024","start":12,"count":3})");
    // The count is the last member here but the second key in the JSON, so the written order does
    // not follow the member order.
    zc::dates::DateGroup group{"2024", {{"2024-05", 3}, {"2024-06", 1}}, {{"2024-05-17", 3}, {"2024-06-01", 1}}, 4};
    EXPECT_EQ(zj::to_text(group),
              R"({"year":"2024","count":4,"months":[["2024-05",3],["2024-06",1]],)"
              R"("days":[["2024-05-17",3],["2024-06-01",1]]})");
}

}  // namespace
