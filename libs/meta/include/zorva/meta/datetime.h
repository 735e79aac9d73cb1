#pragma once
// A civil date and clock time as cameras and metadata standards write it, with optional
// milliseconds and zone offset. Parsers answer none for any text they refuse.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorva::meta::datetime {

// A non-empty run of ASCII digits that fits in 32 bits; none for anything else.
std::optional<std::uint32_t> num(std::string_view text);

struct DateTime {
    std::uint16_t year = 1970;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;           // 60 admits a leap second
    std::uint16_t subsec_ms = 0;       // 0: no fraction
    std::optional<std::int16_t> offset_minutes;  // east of UTC; absent: zone not stated

    // "2023:07:14 09:30:05" and its looser relatives (T or space, ':' or '-' in the date).
    static std::optional<DateTime> parse_exif(std::string_view text);
    // "+05:30", "-0800", "+9", "Z"; at most 18 hours 59 minutes.
    static std::optional<std::int16_t> parse_offset(std::string_view text);
    // "2023", "2023-07", "2023-07-14T09:30:05.5+02:00" ...
    static std::optional<DateTime> parse_iso(std::string_view text);

    // The same value with the milliseconds of an EXIF SubSecTime text ("25" is 250 ms).
    DateTime with_subsec(std::string_view text) const;
    // "2023-07-14T09:30:05", then ".250" when there is a fraction and "+02:00" with an offset.
    std::string to_iso() const;
    // The value itself when every field is in range.
    std::optional<DateTime> valid() const;
    // Seconds since 1970-01-01T00:00:00 UTC; without an offset the value counts as UTC.
    std::int64_t unix_seconds() const;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace zorva::meta::datetime
