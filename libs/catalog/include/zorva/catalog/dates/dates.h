#pragma once
// The catalog's date-time texts: the canonical form YYYY-MM-DDTHH:MM:SS (zone-less,
// proleptic Gregorian, compared byte-wise) and the English texts shown for them.
// Nothing here fails with an error: unreadable input gives none or the text itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorva::catalog::dates {

// The canonical text of a count of seconds since 1970-01-01T00:00:00; the year is
// zero-padded to at least four digits.
std::string civil(std::int64_t seconds);

// Days from 1970-01-01 to the date (month 1 to 12), by the March-based 400-year era rule; a
// day past the month's end runs over into the next month.
std::int64_t days_from_civil(std::int64_t year, int month, int day);

// The canonical form of a date-time text, or none when the date does not exist, its
// separators are not "-" or the time runs over into another day.
std::optional<std::string> normalize_iso(std::string_view text);

// The text moved by `shift` seconds, within 0000-01-01T00:00:00 to 9999-12-31T23:59:59
// (none outside, no clamping); a fraction or zone after the time is carried over as is.
std::optional<std::string> shift_iso(std::string_view text, std::int64_t shift);

// "Monday" to "Sunday" for the date in the first ten bytes.
std::optional<std::string_view> weekday(std::string_view text);

// "January 5, 2024" or "January 5, 2024 at 3:07:09 PM"; the text itself when its date
// cannot be read.
std::string display_time(std::string_view text);

// The header of a date group: "2024", "May 2024" or "Friday, 17 May 2024" for a key
// of 4, 7 or 10 bytes; "Unknown Date" for a key of any other length.
std::string group_label(std::string_view key);

}  // namespace zorva::catalog::dates
