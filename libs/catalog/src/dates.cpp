/*
 * Turns ISO date texts into seconds and back, and into the wording shown to people. Parsing goes
 * through stacks::iso_seconds and writing through civil, with seconds counted from the start of
 * 1970. Texts are cut at fixed byte positions, so each cut is checked for falling between
 * characters first. The parsing functions answer bad input with an empty optional, while the
 * display functions hand the text back or use a fixed label.
 */
#include "zorva/catalog/dates/dates.h"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "civil_days.h"
#include "utf8_scan.h"
#include "zorva/catalog/stacks/iso_seconds.h"

namespace zorva::catalog::dates {
namespace {

// In calendar order, as month_name uses the month number less one as the index.
constexpr std::array<std::string_view, 12> MONTHS{"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};

// translated
constexpr std::array<std::string_view, 7> WEEKDAYS{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday"};

// The range that shifting may produce: 0000-01-01T00:00:00 to 9999-12-31T23:59:59.
constexpr std::int64_t FIRST_SECOND = detail::days_from_civil(0, 1, 1) * 86400;
// The last day's midnight plus 86399 seconds, its final second.
constexpr std::int64_t LAST_SECOND = detail::days_from_civil(9999, 12, 31) * 86400 + 86399;

// An unsigned decimal number filling text[start, end): an optional "+", then digits.
std::optional<std::uint64_t> number_at(std::string_view text, std::size_t start, std::size_t end) {
    if (start >= end || end > text.size()) return std::nullopt;
    if (!detail::on_boundary(text, start) || !detail::on_boundary(text, end)) return std::nullopt;
    if (text[start] == '+') ++start;
    // A lone plus sign is not a number.
    if (start == end) return std::nullopt;
    return stacks::digit_run(text, start, end);
}

std::optional<std::string_view> month_name(std::optional<std::uint64_t> month) {
    if (!month || *month < 1 || *month > 12) return std::nullopt;
    return MONTHS[*month - 1];
}

}  // namespace

std::string civil(std::int64_t seconds) {
    // Rounded down, not towards zero, so times before 1970 land on the right day: -1 gives day -1
    // and second 86399, which is 1969-12-31T23:59:59.
    const std::int64_t days = detail::floor_div(seconds, 86400);
    const std::int64_t time = (seconds % 86400 + 86400) % 86400;  // days * 86400 may not fit
    const auto date = detail::civil_from_days(days);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", date.year, date.month, date.day, time / 3600,
                       time / 60 % 60, time % 60);
}

// Accepts only a text whose date survives the trip through seconds unchanged, and returns it in
// the full form with a time.
std::optional<std::string> normalize_iso(std::string_view text) {
    const auto seconds = stacks::iso_seconds(text);
    if (!seconds) return std::nullopt;
    std::string canonical = civil(*seconds);
    const std::string_view trimmed = detail::trim_white(text);
    if (trimmed.size() < 10 || !detail::on_boundary(trimmed, 10)) return std::nullopt;
    // A day that doesn't exist would show here: if February 30 had been carried over into March,
    // the first ten characters would no longer agree.
    if (std::string_view(canonical).substr(0, 10) != trimmed.substr(0, 10)) return std::nullopt;
    return canonical;
}

std::optional<std::string> shift_iso(std::string_view text, std::int64_t shift) {
    const auto seconds = stacks::iso_seconds(text);
    if (!seconds) return std::nullopt;
    std::int64_t sum = 0;
    if (__builtin_add_overflow(*seconds, shift, &sum)) return std::nullopt;
    // Outside this range the year would not fit the four digits of the format.
    if (sum < FIRST_SECOND || sum > LAST_SECOND) return std::nullopt;

    const std::string_view trimmed = detail::trim_white(text);
    std::string_view suffix;
    if (trimmed.size() > 16) {
        // Whatever follows the time is carried over unchanged. A colon at 16 means seconds are
        // present and the rest starts at 19; otherwise it starts at 16. So 2024-05-01T10:00Z keeps
        // its Z, and the result gains seconds.
        const std::size_t from = trimmed[16] == ':' ? 19 : 16;
        if (from < trimmed.size() && detail::on_boundary(trimmed, from)) suffix = trimmed.substr(from);
    }
    return civil(sum) + std::string(suffix);
}

std::optional<std::string_view> weekday(std::string_view text) {
    if (text.size() < 10 || !detail::on_boundary(text, 10)) return std::nullopt;
    const auto seconds = stacks::iso_seconds(text.substr(0, 10));
    if (!seconds) return std::nullopt;
    // Day 0 was a Thursday, index 3 in a list that starts with Monday. The second remainder brings
    // negative days into range: day -4 gives -1, then 6, a Sunday.
    const std::int64_t index = ((detail::floor_div(*seconds, 86400) + 3) % 7 + 7) % 7;
    return WEEKDAYS[static_cast<std::size_t>(index)];
}

// For example, 2024-03-05T00:07:09 becomes March 5, 2024 at 12:07:09 AM. Without a readable date
// the text comes back as it is; without a readable hour and minute only the date is shown.
std::string display_time(std::string_view text) {
    if (text.size() < 10) return std::string(text);
    const auto year = number_at(text, 0, 4);
    const auto month = number_at(text, 5, 7);
    const auto day = number_at(text, 8, 10);
    if (!year || !day) return std::string(text);
    const auto name = month_name(month);
    if (!name) return std::string(text);
    std::string date = fmt::format("{} {}, {}", *name, *day, *year);

    const auto hour = text.size() > 12 ? number_at(text, 11, 13) : std::nullopt;
    const auto minutes = text.size() > 15 ? number_at(text, 14, 16) : std::nullopt;
    if (!hour || !minutes) return date;
    // Missing or unreadable seconds count as 0 and don't spoil the rest of the time.
    const std::uint64_t seconds = text.size() >= 19 ? number_at(text, 17, 19).value_or(0) : 0;
    // On the twelve-hour clock 0 and 12 both show as 12, and 13 shows as 1.
    const std::uint64_t h = *hour == 0 ? 12 : *hour <= 12 ? *hour : *hour - 12;
    return fmt::format("{} at {}:{:02}:{:02} {}", date, h, *minutes, seconds, *hour > 11 ? "PM" : "AM");
}

// The length of the key tells its kind: 4 a year, 7 a month, 10 a day. So 2024-03 becomes March
// 2024, and 2024-03-05 becomes Tuesday, 5 March 2024. A key of the right length that can't be read
// is returned unchanged.
std::string group_label(std::string_view key) {
    if (key.size() == 4) return std::string(key);
    if (key.size() == 7) {
        const auto name = month_name(number_at(key, 5, 7));
        // A key cut inside a character has no year to show.
        if (!name || !detail::on_boundary(key, 4)) return std::string(key);
        return fmt::format("{} {}", *name, key.substr(0, 4));
    }
    if (key.size() == 10) {
        const auto day_name = weekday(key);
        const auto name = month_name(number_at(key, 5, 7));
        const auto day = number_at(key, 8, 10);
        if (!day_name || !name || !day || !detail::on_boundary(key, 4)) return std::string(key);
        return fmt::format("{}, {} {} {}", *day_name, *day, *name, key.substr(0, 4));
    }
    // Keys of any other length end here, the empty key among them.
    return "Unknown Date";
}

std::int64_t days_from_civil(std::int64_t year, int month, int day) { return detail::days_from_civil(year, month, day); }

}  // namespace zorva::catalog::dates
