/*
 * Reads a date, with an optional time, from fixed positions in trimmed text and turns it into
 * seconds, using digit_run() for each number.
 */
#include "zorva/catalog/stacks/iso_seconds.h"

#include "civil_days.h"
#include "utf8_scan.h"

namespace zorva::catalog::stacks {

std::optional<std::uint64_t> digit_run(std::string_view text, std::size_t start, std::size_t end) {
    // An empty range within the text passes and gives 0; up to 19 digits fit the value.
    if (start > end || end > text.size()) return std::nullopt;
    if (!detail::on_boundary(text, start) || !detail::on_boundary(text, end)) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = start; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::optional<std::int64_t> iso_seconds(std::string_view text) {
    const std::string_view t = detail::trim_white(text);
    if (t.size() < 10) return std::nullopt;
    const auto year = digit_run(t, 0, 4);
    const auto month = digit_run(t, 5, 7);
    const auto day = digit_run(t, 8, 10);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    const std::int64_t days = detail::days_from_civil(static_cast<std::int64_t>(*year), static_cast<int>(*month),
                                                      static_cast<int>(*day));
    // With 10 to 15 bytes the result is the start of the day, and a partial time is ignored.
    if (t.size() < 16) return days * 86400;
    const auto hours = digit_run(t, 11, 13);
    const auto minutes = digit_run(t, 14, 16);
    if (!hours || !minutes) return std::nullopt;
    std::uint64_t seconds = 0;
    // Missing or unreadable seconds count as 0, unlike hours and minutes, which fail the whole
    // text.
    if (t.size() > 16 && t[16] == ':') seconds = digit_run(t, 17, 19).value_or(0);
    // A time of 01:02:05 adds 3600 + 120 + 5 = 3725 seconds.
    return days * 86400 + static_cast<std::int64_t>(*hours * 3600 + *minutes * 60 + seconds);
}

}  // namespace zorva::catalog::stacks
