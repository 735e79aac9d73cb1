// The partial date, its reader and text, the month grid and the bounds of the date picker.
#include "zorva/ui/panels/pickers/date_picker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "python_ref.h"

namespace zorva::ui::date_picker {
namespace {

// These three build a date at year, month or day precision, leaving the finer parts empty. They
// check nothing, so an impossible date is left for parse to refuse.
PickedDate y(std::int32_t year) { return {year, std::nullopt, std::nullopt}; }
PickedDate ym(std::int32_t year, int month) { return {year, static_cast<std::uint8_t>(month), std::nullopt}; }
PickedDate ymd(std::int32_t year, int month, int day) {
    return {year, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
}

// Takes plain numbers and does not check them, so the month test can write a day past the end of
// its month, such as 2023-02-29. A four-digit year gives 10 characters plus the terminator, well
// within the buffer.
std::string fmt_day(int year, int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

TEST(PickedDate, Parse) {
    struct Case {
        std::string_view text;
        std::optional<PickedDate> expected;
    };
    // Blanks around the text are trimmed, including the no-break space and the em space. Month and
    // day need two digits and must exist: 1900 divides by 100 but not by 400, so it has no 29
    // February, while 2000 has one. A time after T or a space is checked for its shape and then
    // dropped, which is why 99:99:99 passes while "T14:3" and a trailing Z do not.
    const Case cases[] = {
        {"2024", y(2024)},
        {"0000", y(0)},
        {"9999", y(9999)},
        {"2024-03", ym(2024, 3)},
        {"2024-03-05", ymd(2024, 3, 5)},
        {"  2024-03-05\t", ymd(2024, 3, 5)},
        {"\u00a02024\u2003", y(2024)},
        {"2024-3", std::nullopt},
        {"2024-13", std::nullopt},
        {"2024-00", std::nullopt},
        {"24-03-05", std::nullopt},
        {"2024/03/05", std::nullopt},
        {"2024-03-00", std::nullopt},
        {"2024-02-29", ymd(2024, 2, 29)},
        {"2023-02-29", std::nullopt},
        {"1900-02-29", std::nullopt},
        {"2000-02-29", ymd(2000, 2, 29)},
        {"2024-04-31", std::nullopt},
        {"2024-04-30", ymd(2024, 4, 30)},
        {"2024-03-05T14", ymd(2024, 3, 5)},
        {"2024-03-05 14:30", ymd(2024, 3, 5)},
        {"2024-03-05T14:30:59", ymd(2024, 3, 5)},
        {"2024-03-05T99:99:99", ymd(2024, 3, 5)},
        {"2024-03-05T14:30:59Z", std::nullopt},
        {"2024-03-05T", std::nullopt},
        {"2024-03-05T14:3", std::nullopt},
        {"2024-03-05X14", std::nullopt},
        {"2024-03-05T14-30", std::nullopt},
        {"2024-03-05T1a", std::nullopt},
        {"+024", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PickedDate::parse(c.text), c.expected) << c.text;
}

TEST(PickedDate, TextAndPrecision) {
    // The year is padded to four digits because parse refuses shorter ones.
    EXPECT_EQ(y(7).text(), "0007");
    EXPECT_EQ(ym(2024, 3).text(), "2024-03");
    EXPECT_EQ(ymd(2024, 3, 5).text(), "2024-03-05");
    EXPECT_EQ(y(7).precision(), Precision::Year);
    EXPECT_EQ(ym(7, 1).precision(), Precision::Month);
    EXPECT_EQ(ymd(7, 1, 1).precision(), Precision::Day);
    // Four bytes for the year and two for each optional byte make 8. A new field or a wider type
    // stops the build here.
    static_assert(sizeof(PickedDate) == 8);
    // Text and parse must undo each other at each precision, including the first and last years.
    for (const PickedDate& d : {y(0), ym(1999, 12), ymd(9999, 12, 31)}) EXPECT_EQ(PickedDate::parse(d.text()), d);
}

// Every month of the years 1 to 9999: its last day reads, the next does not, and its grid's
// leading blanks and length agree with Python's calendar.monthrange.
TEST(MonthGrid, AgreesWithPythonsCalendarForEveryMonth) {
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/data/month_range.py", "", out));
    std::istringstream lines(out);
    int year = 0, month = 0, first_weekday = 0, days = 0;
    std::size_t months = 0;
    // Reading stops at the end of the output or at the first thing that is not a number, so a
    // script that broke off early would end the loop quietly. The count of months after it catches
    // that.
    while (lines >> year >> month >> first_weekday >> days) {
        ++months;
        ASSERT_EQ(days_in_month(year, month), days) << year << "-" << month;
        const PickedDate last = ymd(year, month, days);
        ASSERT_EQ(PickedDate::parse(last.text()), last);
        // One day past the end must be refused, not carried over into the next month.
        ASSERT_EQ(PickedDate::parse(fmt_day(year, month, days + 1)), std::nullopt) << year << "-" << month;
        const auto grid = month_grid(year, month);
        ASSERT_EQ(grid.size() % 7, 0u);
        // Blanks and days are rounded up to whole weeks. March 2024 has 4 blanks and 31 days: (35
        // + 6) / 7 is 5 in whole numbers, times 7 is 35.
        ASSERT_EQ(grid.size(), (static_cast<std::size_t>(first_weekday + days) + 6) / 7 * 7) << year << "-" << month;
        // Python counts weekdays from Monday as 0, so the first weekday is also the number of
        // blank cells before day 1.
        for (int i = 0; i < first_weekday; ++i) ASSERT_FALSE(grid[static_cast<std::size_t>(i)]);
        ASSERT_EQ(grid[static_cast<std::size_t>(first_weekday)], std::optional<std::uint8_t>(1)) << year << "-" << month;
        ASSERT_EQ(grid[static_cast<std::size_t>(first_weekday + days - 1)], std::optional<std::uint8_t>(days));
    }
    EXPECT_EQ(months, 9999u * 12);
}

TEST(MonthGrid, Shapes) {
    // Friday is weekday 4, so cells 0 to 3 are blank, day 1 is in cell 4 and day 31 in cell 34.
    // The month fills five weeks exactly, with no blanks after it.
    const auto march = month_grid(2024, 3);  // starts on a Friday
    EXPECT_EQ(march.size(), 35u);
    EXPECT_FALSE(march[3]);
    EXPECT_EQ(march[4], std::optional<std::uint8_t>(1));
    EXPECT_EQ(march[34], std::optional<std::uint8_t>(31));
    // With no blanks before it, 28 days fill four weeks, the smallest grid a month can have.
    const auto february = month_grid(2021, 2);  // starts on a Monday, 28 days
    EXPECT_EQ(february.size(), 28u);
    EXPECT_EQ(february[0], std::optional<std::uint8_t>(1));
    // A month outside 1 to 12 gives an empty grid, so code that indexes the result has to check
    // for that first.
    EXPECT_TRUE(month_grid(2024, 13).empty());
    EXPECT_TRUE(month_grid(2024, 0).empty());
    // With no blanks, 31 days round up to 35 cells.
    EXPECT_EQ(month_grid(10000, 1).size(), 35u) << "a year past 9999 reads no weekday: no blanks, 31 days";
}

TEST(InBounds, SpansAgainstBounds) {
    struct Case {
        const char* name;
        PickedDate date;
        std::optional<PickedDate> min, max;
        bool expected;
    };
    // A date stands for its whole span, and so does a bound. March 2024 passes a minimum of 10
    // March because it ends after it, while February ends too early. A maximum of 2024 lasts until
    // 31 December, and one of 2024-02 until the 29th. The year 2024 passes a maximum of 1 January
    // because it starts on that day. In the last case June ends before the minimum of July begins.
    const Case cases[] = {
        {"no_bounds", ymd(1, 1, 1), std::nullopt, std::nullopt, true},
        {"year_holding_min", y(2024), ymd(2024, 3, 10), std::nullopt, true},
        {"month_holding_min", ym(2024, 3), ymd(2024, 3, 10), std::nullopt, true},
        {"month_before_min", ym(2024, 2), ymd(2024, 3, 10), std::nullopt, false},
        {"day_before_min", ymd(2024, 3, 9), ymd(2024, 3, 10), std::nullopt, false},
        {"day_at_min", ymd(2024, 3, 10), ymd(2024, 3, 10), std::nullopt, true},
        {"last_day_of_year_max", ymd(2024, 12, 31), std::nullopt, y(2024), true},
        {"day_after_year_max", ymd(2025, 1, 1), std::nullopt, y(2024), false},
        {"month_max_end_is_its_last_day", ymd(2024, 2, 29), std::nullopt, ym(2024, 2), true},
        {"year_straddling_max", y(2024), std::nullopt, ymd(2024, 1, 1), true},
        {"year_after_max", y(2025), std::nullopt, ymd(2024, 12, 31), false},
        {"between", ym(2024, 6), ym(2024, 6), ym(2024, 6), true},
        {"min_after_max_nothing_fits", ym(2024, 6), ym(2024, 7), ym(2024, 5), false},
    };
    for (const Case& c : cases) EXPECT_EQ(in_bounds(c.date, c.min, c.max), c.expected) << c.name;
}

}  // namespace
}  // namespace zorva::ui::date_picker
