/*
 * Checks how date text from Exif and ISO 8601 becomes a DateTime, and how that is written back and
 * turned into Unix seconds. Most tests are tables of input and expected result, with rejected
 * input listed beside accepted input to mark the limits. The second conversion is also compared
 * with Python over a grid of dates, which goes through to_iso, so an error there would show up in
 * that test too.
 */
#include "zorva/meta/datetime.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools.h"

namespace zorva::meta::datetime {
namespace {

// Turns a failed parse into "none", so accepted and rejected inputs fit in one table of strings.
std::string iso(const std::optional<DateTime>& d) { return d ? d->to_iso() : "none"; }

TEST(DateTime, ParseExif) {
    struct Case {
        std::string text;
        std::string want;
    };
    // A date needs all three parts, while missing time parts count as 0. An empty part, as in
    // "09::05", is refused, but a fourth time part is ignored. Second 60 passes as a leap second.
    // The input with NULs gives its length, 19 characters plus 2, because a plain literal would
    // end at the first NUL.
    const std::vector<Case> cases = {
        {"2023:07:14 09:30:05", "2023-07-14T09:30:05"},
        {"2023-07-14T09:30", "2023-07-14T09:30:00"},
        {"2023:07:14", "2023-07-14T00:00:00"},
        {"2023:07:14 09", "2023-07-14T09:00:00"},
        {std::string("2023:07:14 09:30:05\0\0", 21), "2023-07-14T09:30:05"},
        {"  2023:07-14 09:30:05 ", "2023-07-14T09:30:05"},
        {"0000:00:00 00:00:00", "none"},
        {"2023:07:14 09:30:05.25", "none"},
        {"2023:07:14 09::05", "none"},
        {"2023:07", "none"},
        {"2024:02:29 00:00:00", "2024-02-29T00:00:00"},
        {"2000:02:29 00:00:00", "2000-02-29T00:00:00"},
        {"2023:02:29 00:00:00", "none"},
        {"1900:02:29 00:00:00", "none"},
        {"2023:07:14 23:59:60", "2023-07-14T23:59:60"},
        {"2023:07:14 23:59:61", "none"},
        {"2023:07:14 24:00:00", "none"},
        {"2023:13:01", "none"},
        {"+2023:07:14", "none"},
        {"2023:07:14 09:30:05:99", "2023-07-14T09:30:05"},
        {"２０２３:07:14", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(iso(DateTime::parse_exif(c.text)), c.want) << c.text;
}

TEST(DateTime, WithSubsec) {
    auto base = *DateTime::parse_exif("2023:07:14 09:30:05");
    struct Case {
        std::string text;
        unsigned ms;
    };
    // The digits are a decimal fraction, so place matters: "5" is 500 ms and "05" is 50. Digits
    // past the third are cut off, not rounded, and reading stops at the first character that is no
    // digit.
    const std::vector<Case> cases = {{"5", 500}, {"05", 50}, {"123456", 123}, {"007", 7}, {" 25 ", 250},
                                     {"12x", 120}, {"", 0},    {"x12", 0},      {"000", 0}};
    for (const auto& c : cases) EXPECT_EQ(base.with_subsec(c.text).subsec_ms, c.ms) << c.text;
    DateTime with_ms = base;
    // A start value other than 0 separates the two cases below: text without leading digits keeps
    // the 900, while "0" replaces it.
    with_ms.subsec_ms = 900;
    EXPECT_EQ(with_ms.with_subsec("abc").subsec_ms, 900);
    EXPECT_EQ(with_ms.with_subsec("0").subsec_ms, 0);
}

TEST(DateTime, ParseOffset) {
    struct Case {
        std::string text;
        std::optional<int> want;
    };
    // The result is in minutes: "-0800" is -(8 * 60) = -480. A sign is required except for "Z".
    // The hour may go up to 18 with any minute, so "+18:59" gives 1139, more than valid() accepts
    // in a DateTime. An empty want means the text is refused.
    const std::vector<Case> cases = {
        {"+05:30", 330}, {"-0800", -480},  {"+9", 540},        {"Z", 0},          {"-00:00", 0},
        {"+18:59", 1139}, {"+19:00", {}},  {"+05:60", {}},     {"05:30", {}},     {"+", {}},
        {"+05:30:00", {}}, {"Z0", {}},     {"", {}},           {" +02:00\0", 120}, {"+0a30", {}},
        {"+0é", {}},      {"-18", -1080},  {"+99999999999", {}},
    };
    for (const auto& c : cases) {
        auto got = DateTime::parse_offset(c.text);
        // Converted to optional<int> so that it has the same type as want.
        EXPECT_EQ(got ? std::optional<int>(*got) : std::nullopt, c.want) << c.text;
    }
}

TEST(DateTime, ParseIso) {
    struct Case {
        std::string text;
        std::string want;
    };
    // A missing month or day becomes 1, but a time needs at least hour and minute. Only a capital
    // "T" separates date and time. "+18:30" fails here although parse_offset would take it, since
    // 1110 minutes exceed the limit of 1080.
    const std::vector<Case> cases = {
        {"2023", "2023-01-01T00:00:00"},
        {"2023-07", "2023-07-01T00:00:00"},
        {"2023-07-14T", "2023-07-14T00:00:00"},
        {"2023-07-14T09", "none"},
        {"2023-07-14 09:30:00", "none"},
        {"2023-07-14t09:30:00", "none"},
        {"2023-07-14T09:30:05.5Z", "2023-07-14T09:30:05.500+00:00"},
        {"2023-07-14T09:30:05+0200", "2023-07-14T09:30:05+02:00"},
        {"2023-07-14T09:30:05+18:30", "none"},
        {"2023-07-14T09:30:05:99", "2023-07-14T09:30:05"},
        {"2023-07-14T09:30-08:00", "2023-07-14T09:30:00-08:00"},
        {"2023-07-14T09:30:05,5", "none"},
        {"2023-07-14T09:30:05+25:00", "none"},
        {"2023-07-14-01", "none"},
        {"-07-14", "none"},
        {"2023-02-30", "none"},
        {"0033-01-01T00:00:00.007-01:30", "0033-01-01T00:00:00.007-01:30"},
    };
    for (const auto& c : cases) EXPECT_EQ(iso(DateTime::parse_iso(c.text)), c.want) << c.text;
}

TEST(DateTime, ToIsoRoundTripsThroughParseIso) {
    // Covers a value without an offset, which must stay apart from "+00:00", and the extremes:
    // years 1 and 65535, second 60, and an offset of -18 hours.
    for (const char* t : {"2023-07-14T09:30:05", "0001-01-01T00:00:00+00:00", "65535-12-31T23:59:60.999-18:00"}) {
        auto d = DateTime::parse_iso(t);
        ASSERT_TRUE(d) << t;
        EXPECT_EQ(d->to_iso(), t);
    }
}

TEST(DateTime, UnixSecondsFixedValues) {
    struct Case {
        std::string text;
        std::int64_t want;
    };
    // A value without an offset counts as UTC, and one with an offset has it subtracted: 01:00 at
    // +01:00 is 3600 - 3600 = 0. 2000-03-01 is day 11017 after the epoch, times 86400. Dates
    // before 1970 give negative numbers.
    const std::vector<Case> cases = {
        {"1970-01-01T00:00:00", 0},
        {"1970-01-01T01:00:00+01:00", 0},
        {"2000-03-01T00:00:00", 951868800},
        {"2024-02-29T12:00:00", 1709208000},
        {"0001-01-01T00:00:00", -62135596800},
    };
    for (const auto& c : cases) EXPECT_EQ(DateTime::parse_iso(c.text)->unix_seconds(), c.want) << c.text;
}

// Python's datetime is the reference for the civil-date arithmetic, leap years and
// offsets across the whole range of years it supports.
TEST(DateTime, UnixSecondsAgreeWithPython) {
    testing::require_program("python3");
    std::vector<DateTime> values;
    const unsigned years[] = {1, 4, 99, 100, 399, 400, 401, 1582, 1899, 1900, 1969, 1970, 1999, 2000, 2024, 2100, 9999};
    for (unsigned y : years)
        for (unsigned m : {1u, 2u, 3u, 12u})
            for (unsigned d : {1u, 28u}) {
                DateTime v;
                v.year = static_cast<std::uint16_t>(y);
                v.month = static_cast<std::uint8_t>(m);
                v.day = static_cast<std::uint8_t>(d);
                v.hour = static_cast<std::uint8_t>((y + m) % 24);
                v.minute = static_cast<std::uint8_t>((y * 7) % 60);
                v.second = static_cast<std::uint8_t>(d % 60);
                // About a third of the values get an offset: year 1 with month 2 gives (1 - 18) *
                // 60 + 1 = -1019 minutes. The listed years stay within the limit of 1080; a new
                // year with y % 37 == 36 could pass it, and valid() would then return nothing to
                // dereference below.
                if ((y + m) % 3 == 0) v.offset_minutes = static_cast<std::int16_t>(((y % 37) - 18) * 60 + (y % 59));
                if (y == 2000 && m == 2) v.day = 29;
                values.push_back(*v.valid());
            }
    std::ostringstream script;
    script << "import datetime as D\nE=D.datetime(1970,1,1,tzinfo=D.timezone.utc)\nfor t in [";
    for (const auto& v : values) script << "'" << v.to_iso() << "',";
    // Values without an offset are set to UTC, which matches unix_seconds.
    script << "]:\n    x=D.datetime.fromisoformat(t)\n"
              "    x=x if x.tzinfo else x.replace(tzinfo=D.timezone.utc)\n"
              "    print((x-E)//D.timedelta(seconds=1))\n";
    testing::TempDir dir;
    auto file = dir / "u.py";
    std::string text = script.str();
    testing::write_file(file, {text.begin(), text.end()});
    // One Python run handles the whole list and prints a line per value in the same order, so the
    // loop below can pair them by position.
    auto r = testing::run("python3 " + testing::quote(file.string()));
    ASSERT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    for (const auto& v : values) {
        std::int64_t want = 0;
        ASSERT_TRUE(lines >> want);
        EXPECT_EQ(v.unix_seconds(), want) << v.to_iso();
    }
}

TEST(DateTime, ValidChecksEveryField) {
    DateTime d = *DateTime::parse_iso("2023-07-14T09:30:05");
    EXPECT_TRUE(d.valid());
    // Each change works on a fresh copy of d, so a failure comes from that one field.
    auto with = [&](auto change) {
        DateTime x = d;
        change(x);
        return x.valid().has_value();
    };
    EXPECT_FALSE(with([](DateTime& x) { x.year = 0; }));
    EXPECT_FALSE(with([](DateTime& x) { x.month = 0; }));
    EXPECT_FALSE(with([](DateTime& x) { x.day = 0; }));
    EXPECT_FALSE(with([](DateTime& x) { x.month = 4, x.day = 31; }));
    EXPECT_FALSE(with([](DateTime& x) { x.minute = 60; }));
    // The limit is 18 hours either way: 1081 is one minute too many and -1080 is just allowed.
    EXPECT_FALSE(with([](DateTime& x) { x.offset_minutes = 1081; }));
    EXPECT_TRUE(with([](DateTime& x) { x.offset_minutes = -1080; }));
    // Milliseconds are not range-checked by valid().
    EXPECT_TRUE(with([](DateTime& x) { x.subsec_ms = 5000; }));
}

TEST(DateTime, Num) {
    EXPECT_EQ(num("0"), 0u);
    EXPECT_EQ(num("4294967295"), 4294967295u);
    // One more than the largest 32-bit value is refused instead of wrapping to 0.
    EXPECT_EQ(num("4294967296"), std::nullopt);
    // The value sets the limit, not the number of digits, so leading zeros are fine.
    EXPECT_EQ(num("000000000000000000001"), 1u);
    EXPECT_EQ(num(""), std::nullopt);
    EXPECT_EQ(num("+1"), std::nullopt);
    EXPECT_EQ(num(" 1"), std::nullopt);
}

}  // namespace
}  // namespace zorva::meta::datetime
