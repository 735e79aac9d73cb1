/*
 * Reads EXIF and ISO 8601 date texts into a DateTime, and turns one back into ISO text or Unix
 * seconds. Both parsers split the text into pieces, convert these with the strict digit reader
 * num, and finish through valid(), so a date they return has passed the calendar and clock checks.
 * with_subsec and parse_offset handle the fraction and the zone; parse_iso calls them itself,
 * while parse_exif leaves them to its caller because EXIF keeps those parts in separate tags.
 */
#include "zorva/meta/datetime.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "text.h"

namespace zorva::meta::datetime {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Pieces of `s` between any of the separator bytes.
std::vector<std::string_view> split_any(std::string_view s, std::string_view separators) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Running one step past the end emits the last piece. There is therefore at least one piece
    // even for empty text, and neighbouring separators give empty pieces, which num later refuses.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || separators.find(s[i]) != std::string_view::npos) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Range is checked before narrowing, so 256 is refused instead of wrapping to 0.
std::optional<std::uint8_t> small(std::string_view s) {
    auto v = num(s);
    if (!v || *v > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*v);
}

std::optional<std::uint16_t> year_of(std::string_view s) {
    auto v = num(s);
    if (!v || *v > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*v);
}

bool leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned month_length(unsigned y, unsigned m) {
    switch (m) {
        case 4: case 6: case 9: case 11: return 30;
        case 2: return leap(y) ? 29 : 28;
        default: return 31;
    }
}

}  // namespace

// Accepts digits only: no sign, no spaces and no empty text.
std::optional<std::uint32_t> num(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Checking after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit value cannot overflow however long the text is.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

// The date needs exactly three parts, separated by colons or dashes, and the time may be missing.
// Blank dates such as "0000:00:00 00:00:00" split well but fail in valid(), because year 0 is
// refused.
std::optional<DateTime> DateTime::parse_exif(std::string_view text) {
    std::string_view s = detail::trim_nul_end(detail::trim(text));
    std::size_t cut = s.find_first_of("T ");
    std::string_view date = cut == std::string_view::npos ? s : s.substr(0, cut);
    std::string_view time = cut == std::string_view::npos ? std::string_view{} : s.substr(cut + 1);

    auto parts = split_any(date, ":-");
    if (parts.size() != 3) return std::nullopt;
    DateTime d;
    auto y = year_of(parts[0]);
    auto mo = small(parts[1]);
    auto da = small(parts[2]);
    if (!y || !mo || !da) return std::nullopt;
    d.year = *y;
    d.month = *mo;
    d.day = *da;
    d.hour = d.minute = d.second = 0;

    if (!time.empty()) {
        auto pieces = split_any(time, ":");
        std::uint8_t* slots[3] = {&d.hour, &d.minute, &d.second};
        // Missing trailing pieces leave zeros, so "10:20" means 10:20:00, and pieces after the
        // third are ignored. An unreadable piece rejects the whole date, not just the time.
        for (std::size_t i = 0; i < 3 && i < pieces.size(); ++i) {
            auto v = small(detail::trim(pieces[i]));
            if (!v) return std::nullopt;
            *slots[i] = *v;
        }
    }
    return d.valid();
}

DateTime DateTime::with_subsec(std::string_view text) const {
    std::string_view s = detail::trim(text);
    std::size_t n = 0;
    while (n < s.size() && n < 3 && is_digit(s[n])) ++n;
    if (n == 0) return *this;
    // n is 1 to 3 and the characters are digits, so num cannot fail here. The scale depends on the
    // digit count, as these are decimals: "5" becomes 500 ms, "05" becomes 50 ms, and "1234" is
    // cut to 123 ms.
    unsigned v = *num(s.substr(0, n));
    static constexpr unsigned SCALE[4] = {0, 100, 10, 1};
    DateTime out = *this;
    out.subsec_ms = static_cast<std::uint16_t>(v * SCALE[n]);
    return out;
}

// Gives minutes east of UTC: "-03:30" is -(3 * 60 + 30) = -210, "+0530" is 330, and "+5" is 300. A
// sign is required except for "Z".
std::optional<std::int16_t> DateTime::parse_offset(std::string_view text) {
    std::string_view s = detail::trim_nul_end(detail::trim(text));
    if (s.empty()) return std::nullopt;
    if (s == "Z") return 0;
    int sign = 0;
    if (s[0] == '+') sign = 1;
    else if (s[0] == '-') sign = -1;
    else return std::nullopt;
    std::string_view body = s.substr(1);
    if (body.empty()) return std::nullopt;

    std::optional<std::uint32_t> hours, minutes;
    if (auto colon = body.find(':'); colon != std::string_view::npos) {
        hours = num(body.substr(0, colon));
        minutes = num(body.substr(colon + 1));
    } else if (body.size() == 4) {
        hours = num(body.substr(0, 2));
        minutes = num(body.substr(2, 2));
    } else {
        hours = num(body);
        minutes = 0;
    }
    if (!hours || !minutes || *hours > 18 || *minutes > 59) return std::nullopt;
    return static_cast<std::int16_t>(sign * static_cast<int>(*hours * 60 + *minutes));
}

// Accepts a year alone, or a year and month, and fills the missing parts with 1, so "2024-05"
// becomes 2024-05-01 at midnight. Only "T" separates date from time.
std::optional<DateTime> DateTime::parse_iso(std::string_view text) {
    std::string_view s = detail::trim(text);
    std::size_t cut = s.find('T');
    std::string_view date = cut == std::string_view::npos ? s : s.substr(0, cut);
    std::string_view time = cut == std::string_view::npos ? std::string_view{} : s.substr(cut + 1);

    auto parts = split_any(date, "-");
    if (parts.size() > 3) return std::nullopt;
    DateTime d;
    auto y = year_of(parts[0]);
    if (!y) return std::nullopt;
    d.year = *y;
    d.month = 1;
    d.day = 1;
    if (parts.size() >= 2) {
        auto mo = small(parts[1]);
        if (!mo) return std::nullopt;
        d.month = *mo;
    }
    if (parts.size() == 3) {
        auto da = small(parts[2]);
        if (!da) return std::nullopt;
        d.day = *da;
    }
    d.hour = d.minute = d.second = 0;
    d.subsec_ms = 0;
    d.offset_minutes.reset();

    if (!time.empty()) {
        // The date was cut off beforehand, so a dash found here can only start the zone. With no
        // zone, substr takes the whole rest and the offset stays unset.
        std::size_t zone_at = time.find_first_of("Z+-");
        std::string_view clock = time.substr(0, zone_at);
        auto pieces = split_any(clock, ":");
        if (pieces.size() < 2) return std::nullopt;
        auto h = small(pieces[0]);
        auto mi = small(pieces[1]);
        if (!h || !mi) return std::nullopt;
        d.hour = *h;
        d.minute = *mi;
        if (pieces.size() >= 3) {
            std::string_view third = pieces[2];
            std::size_t dot = third.find('.');
            auto sec = small(third.substr(0, dot));
            if (!sec) return std::nullopt;
            d.second = *sec;
            // with_subsec returns a copy, so its result must be assigned back; a fraction without
            // leading digits changes nothing.
            if (dot != std::string_view::npos) d = d.with_subsec(third.substr(dot + 1));
        }
        if (zone_at != std::string_view::npos) {
            auto off = parse_offset(time.substr(zone_at));
            if (!off) return std::nullopt;
            d.offset_minutes = *off;
        }
    }
    return d.valid();
}

std::string DateTime::to_iso() const {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{year}, unsigned{month},
                          unsigned{day}, unsigned{hour}, unsigned{minute}, unsigned{second});
    std::string out(buf, static_cast<std::size_t>(n));
    if (subsec_ms != 0) {
        n = std::snprintf(buf, sizeof buf, ".%03u", unsigned{subsec_ms});
        out.append(buf, static_cast<std::size_t>(n));
    }
    // An unset offset prints no zone, whereas 0 prints "+00:00". The sign is written apart from
    // the magnitude, since -30 / 60 is 0 and would lose it: -30 gives "-00:30".
    if (offset_minutes) {
        int m = *offset_minutes;
        unsigned mag = static_cast<unsigned>(std::abs(m));
        n = std::snprintf(buf, sizeof buf, "%c%02u:%02u", m < 0 ? '-' : '+', mag / 60, mag % 60);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::optional<DateTime> DateTime::valid() const {
    if (year == 0 || month < 1 || month > 12) return std::nullopt;
    if (day == 0 || day > month_length(year, month)) return std::nullopt;
    // Second 60 is allowed for leap seconds.
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    if (offset_minutes && std::abs(int{*offset_minutes}) > 1080) return std::nullopt;
    return *this;
}

// Counts years from March, so that the leap day falls last and month lengths follow one formula.
// For 1970-01-01: y = 1969, era = 4, yoe = 369, mp = 10 and doy = 306, so days = 584388 + 134685 +
// 92 - 3 + 306 - 719468 = 0.
std::int64_t DateTime::unix_seconds() const {
    std::int64_t y = month <= 2 ? std::int64_t{year} - 1 : std::int64_t{year};
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = month > 2 ? month - 3 : month + 9;
    std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    std::int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    std::int64_t secs = days * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
    // Local time minus its offset is UTC: 12:00 at +120 minutes counts as 10:00. Without an offset
    // the clock is taken as UTC.
    if (offset_minutes) secs -= std::int64_t{*offset_minutes} * 60;
    return secs;
}

}  // namespace zorva::meta::datetime
