#include "zorva/meta/iptc.h"

#include <algorithm>
#include <optional>

#include "text.h"
#include "zorva/base/unicode.h"

namespace zorva::meta::iptc {

namespace {

void set_text(std::optional<std::string>& field, std::string text) {
    if (text.empty()) field.reset();
    else field = std::move(text);
}

bool digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "CCYYMMDD" with an optional "HHMMSS±HHMM" as an ISO text, then parsed.
std::optional<datetime::DateTime> creation_date(std::string_view date, const std::optional<std::string>& time) {
    if (date.size() != 8 || !digits(date)) return std::nullopt;
    std::string iso = std::string(date.substr(0, 4)) + "-" + std::string(date.substr(4, 2)) + "-" +
                      std::string(date.substr(6, 2));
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

}  // namespace

std::string decode(std::span<const std::uint8_t> data, bool utf8) {
    std::string_view raw = detail::as_text(data);
    if (base::is_valid_utf8(raw)) return std::string(detail::trim(detail::trim_nul_end(raw)));
    if (utf8) {
        std::string text = detail::utf8_lossy(raw);
        return std::string(detail::trim(text));
    }
    std::string latin;
    latin.reserve(raw.size() * 2);
    for (unsigned char c : raw) {
        if (c < 0x80) {
            latin += static_cast<char>(c);
        } else {
            latin += static_cast<char>(0xC0 | (c >> 6));
            latin += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return std::string(detail::trim(latin));
}

Metadata parse_iptc(std::span<const std::uint8_t> b) {
    Metadata md;
    if (b.size() <= 4) return md;
    bool utf8 = false;
    std::optional<std::string> date, time;
    std::size_t p = 0;
    while (b.size() - p >= 5) {
        if (b[p] != 0x1C) break;
        unsigned record = b[p + 1];
        unsigned dataset = b[p + 2];
        std::uint64_t length = (std::uint64_t{b[p + 3]} << 8) | b[p + 4];
        std::size_t start = p + 5;
        if (length & 0x8000) {
            std::size_t n = length & 0x7FFF;
            if (n == 0 || n > 4 || n > b.size() - start) break;
            length = 0;
            for (std::size_t i = 0; i < n; ++i) length = (length << 8) | b[start + i];
            start += n;
        }
        if (length > b.size() - start) break;
        auto data = b.subspan(start, static_cast<std::size_t>(length));
        p = start + static_cast<std::size_t>(length);

        if (record == 1 && dataset == 90) {
            utf8 = data.size() == 3 && data[0] == 0x1B && data[1] == 0x25 && data[2] == 0x47;
        } else if (record == 2) {
            switch (dataset) {
                case 5: set_text(md.title, decode(data, utf8)); break;
                case 25: {
                    std::string k = decode(data, utf8);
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
    if (date) md.date_taken = creation_date(*date, time);
    return md;
}

}  // namespace zorva::meta::iptc
