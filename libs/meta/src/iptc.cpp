/*
 * Reads IPTC datasets into Metadata. One walker, next_dataset, steps through the bytes and stops
 * at the first place where no whole dataset starts; parse_iptc maps the datasets it yields to
 * fields, and datasets_length only measures how far they reach. Texts pass through decode, which
 * depends on a character set flag that an earlier dataset may have set. Date and time arrive
 * separately and are joined after the walk.
 */
#include "zorva/meta/iptc.h"

#include <algorithm>
#include <optional>

#include "text.h"
#include "zorva/base/unicode.h"

namespace zorva::meta::iptc {

namespace {

// An empty text clears the field, so for a repeated dataset the last one decides, even when it is
// empty.
void set_text(std::optional<std::string>& field, std::string text) {
    if (text.empty()) field.reset();
    else field = std::move(text);
}

// True for an empty text as well, so callers check the length themselves.
bool digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "CCYYMMDD" with an optional "HHMMSS±HHMM" as an ISO text, then parsed.
std::optional<datetime::DateTime> creation_date(std::string_view date, const std::optional<std::string>& time) {
    if (date.size() != 8 || !digits(date)) return std::nullopt;
    std::string iso = std::string(date.substr(0, 4)) + "-" + std::string(date.substr(4, 2)) + "-" +
                      std::string(date.substr(6, 2));
    // A time that does not fit is dropped and the date stands alone. "20240315" with "143000+0200"
    // becomes "2024-03-15T14:30:00+02:00"; without the full offset the text ends after the
    // seconds.
    if (time) {
        std::string_view t = *time;
        bool ascii = std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii && t.size() >= 6 && digits(t.substr(0, 6))) {
            iso += "T" + std::string(t.substr(0, 2)) + ":" + std::string(t.substr(2, 2)) + ":" +
                   std::string(t.substr(4, 2));
            if (t.size() > 10) iso += std::string(t.substr(6, 3)) + ":" + std::string(t.substr(9, 2));
        }
    }
    return datetime::DateTime::parse_iso(iso);
}

// Windows-1252, the character set of IPTC texts that declare none in practice: its 0x80 to
// 0x9F are printable (curly quotes, dashes, the euro sign); the five it leaves undefined
// keep their ISO 8859-1 meaning, as exiftool reads them.
constexpr char16_t CP1252_80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string decode(std::span<const std::uint8_t> data, bool utf8) {
    std::string_view raw = detail::as_text(data);
    // Valid UTF-8 is taken as such even when the flag is not set. The NULs go first, because trim
    // does not count them as white space and would stop at them.
    if (base::is_valid_utf8(raw)) return std::string(detail::trim(detail::trim_nul_end(raw)));
    if (utf8) {
        std::string text = detail::utf8_lossy(raw);
        return std::string(detail::trim(text));
    }
    std::string text;
    // Each byte becomes a code point below 0x10000, which takes at most three bytes in UTF-8.
    text.reserve(raw.size() * 3);
    for (unsigned char c : raw) base::append_utf8(text, c >= 0x80 && c < 0xA0 ? CP1252_80[c - 0x80] : c);
    return std::string(detail::trim(text));
}

namespace {

struct Dataset {
    unsigned record = 0, number = 0;
    std::span<const std::uint8_t> data;
};

// The dataset at `p`, which then moves past it; none (and `p` kept) where no whole dataset
// starts: another marker, NUL padding, a length beyond the bytes.
std::optional<Dataset> next_dataset(std::span<const std::uint8_t> b, std::size_t& p) {
    // Needs p <= b.size(), or the subtraction wraps. The walk keeps this, since p only moves to an
    // end that was checked against the size.
    if (b.size() - p < 5 || b[p] != 0x1C) return std::nullopt;
    std::uint64_t length = (std::uint64_t{b[p + 3]} << 8) | b[p + 4];
    std::size_t start = p + 5;
    // With the high bit set, the low 15 bits tell how many big-endian length bytes follow. 0x8004
    // and then 00 01 00 00 gives a length of 65536, with the data starting 9 bytes after the
    // marker.
    if (length & 0x8000) {
        std::size_t n = length & 0x7FFF;
        if (n == 0 || n > 4 || n > b.size() - start) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < n; ++i) length = (length << 8) | b[start + i];
        start += n;
    }
    if (length > b.size() - start) return std::nullopt;
    Dataset d{b[p + 1], b[p + 2], b.subspan(start, static_cast<std::size_t>(length))};
    p = start + static_cast<std::size_t>(length);
    return d;
}

}  // namespace

std::size_t datasets_length(std::span<const std::uint8_t> b) {
    std::size_t p = 0;
    while (next_dataset(b, p)) {
    }
    return p;
}

Metadata parse_iptc(std::span<const std::uint8_t> b) {
    Metadata md;
    if (b.size() <= 4) return md;
    bool utf8 = false;
    std::optional<std::string> date, time;
    std::size_t p = 0;
    while (const auto d = next_dataset(b, p)) {
        const unsigned record = d->record, dataset = d->number;
        const auto data = d->data;
        if (record == 1 && dataset == 90) {
            // Only this exact value sets the flag; another one clears it. It affects just the
            // texts that come after it.
            utf8 = data.size() == 3 && data[0] == 0x1B && data[1] == 0x25 && data[2] == 0x47;
        } else if (record == 2) {
            switch (dataset) {
                case 5: set_text(md.title, decode(data, utf8)); break;
                case 25: {
                    std::string k = decode(data, utf8);
                    // Repeated keywords are dropped and the first appearance keeps its place.
                    if (!k.empty() && std::find(md.keywords.begin(), md.keywords.end(), k) == md.keywords.end())
                        md.keywords.push_back(std::move(k));
                    break;
                }
                case 55: date = decode(data, utf8); break;
                case 60: time = decode(data, utf8); break;
                case 80: set_text(md.creator, decode(data, utf8)); break;
                case 116: set_text(md.copyright, decode(data, utf8)); break;
                case 120: set_text(md.description, decode(data, utf8)); break;
                default: break;
            }
        }
    }
    // Done after the loop, so the two datasets may come in either order. A time without a date is
    // ignored.
    if (date) md.date_taken = creation_date(*date, time);
    return md;
}

}  // namespace zorva::meta::iptc
