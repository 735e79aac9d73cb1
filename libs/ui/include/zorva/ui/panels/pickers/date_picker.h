#pragma once
// A compact date chooser: a calendar icon button opening a popup calendar that picks a year,
// a month or a day; and the program's partial date `PickedDate` with its strict reader and
// canonical text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/kit/ui.h"

namespace zorva::ui::date_picker {

enum class Precision : std::uint8_t { Year, Month, Day };

// "Year", "Month", "Day" (English; translate to show).
std::string_view label(Precision p);
// "year", "month", "day": the word in control names.
std::string_view key_word(Precision p);

// A year, optionally with a month, optionally with a day (a day only with a month).
struct PickedDate {
    std::int32_t year = 0;
    std::optional<std::uint8_t> month;
    std::optional<std::uint8_t> day;

    // "2024", "2024-03" or "2024-03-05", optionally followed by "T" or a space and an hour,
    // hour and minutes, or hour, minutes and seconds (dropped). White space around is ignored.
    static std::optional<PickedDate> parse(std::string_view text);
    // "2024", "2024-03", "2024-03-05": the year as four digits at least.
    std::string text() const;
    Precision precision() const;

    friend bool operator==(const PickedDate&, const PickedDate&) = default;
};

// Days of a month (0 for a month outside 1 to 12), with the Gregorian leap rule.
int days_in_month(std::int32_t year, int month);

// A month's cells, Monday first: leading blanks, the days, blanks up to whole weeks.
std::vector<std::optional<std::uint8_t>> month_grid(std::int32_t year, int month);

// Whether any day of `date`'s span lies within [start of min, end of max].
bool in_bounds(const PickedDate& date, const std::optional<PickedDate>& min, const std::optional<PickedDate>& max);

// The popup's state, kept in the toolkit's memory under ("datePicker", id).
struct View {
    std::int32_t year = 2026;
    std::uint8_t month = 1;
    Precision precision = Precision::Day;
    bool operator==(const View&) const = default;
};

struct DatePicker {
    std::string id;
    std::optional<PickedDate> min, max, today;
    std::optional<PickedDate>* value = nullptr;
    std::vector<Precision> precisions;

    // Draws the calendar button and, while open, the popup; the response is marked changed in
    // the frame a date is picked (then `*value` holds it).
    kit::Response show(kit::Ui& ui) const;
};

// The memory id of a picker's View.
kit::Id view_id(std::string_view id);

}  // namespace zorva::ui::date_picker
