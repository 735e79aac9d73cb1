// Reading `.cube` text.

#include <charconv>
#include <cstdlib>
#include <optional>

#include "fmt/format.h"
#include "zorva/base/trim.h"
#include "zorva/pipeline/lut.h"

namespace zorva::pipeline::lut {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// ASCII letters only; parse_cube uses it to tell a keyword line from a row of numbers.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A whole token as a 32-bit float, with an optional leading '+'; magnitudes beyond the
// float range read as infinity or zero.
std::optional<float> to_float(std::string_view token) {
    // from_chars takes no leading '+', so it is removed here, and a second sign as in "+-1" is
    // refused.
    if (token.starts_with('+')) {
        token.remove_prefix(1);
        if (token.starts_with('+') || token.starts_with('-')) return std::nullopt;
    }
    if (token.empty()) return std::nullopt;
    float v = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    // Checked before the range error, so trailing characters are refused even after a number too
    // large for a float.
    if (end != token.data() + token.size()) return std::nullopt;
    // from_chars leaves v unchanged on a range error, so strtof supplies the limit value: "1e40"
    // becomes infinity.
    if (ec == std::errc::result_out_of_range) return std::strtof(std::string(token).c_str(), nullptr);
    if (ec != std::errc{}) return std::nullopt;
    return v;
}

// The tokens of a line that read as floats; the others are dropped.
std::vector<float> floats(std::string_view s) {
    std::vector<float> out;
    while (true) {
        while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
        if (s.empty()) break;
        std::size_t n = 0;
        while (n < s.size() && !is_space(s[n])) ++n;
        if (auto v = to_float(s.substr(0, n))) out.push_back(*v);
        s.remove_prefix(n);
    }
    return out;
}

// An unsigned decimal with an optional leading '+', digits only, that fits.
std::optional<std::size_t> to_size(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::size_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Counts only the tokens that read as floats, so "0.1 x 0.2 0.3" still gives three values, while
// two or four numbers fail.
std::optional<std::array<float, 3>> triple(std::string_view s) {
    const auto v = floats(s);
    if (v.size() != 3) return std::nullopt;
    return std::array<float, 3>{v[0], v[1], v[2]};
}

}  // namespace

// Reads line by line, and the keywords may come in any order, even after the rows. A repeated
// title, size or bound replaces the earlier one. Rows are stored in file order, which apply reads
// with red varying fastest. The first malformed line ends the parse with a message.
std::expected<Lut3d, std::string> Lut3d::parse_cube(std::string_view text) {
    Lut3d lut;
    std::optional<std::size_t> size;
    while (true) {
        const std::size_t nl = text.find('\n');
        // Without a newline nl is npos, and substr then takes everything left as the last line.
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        line = base::trim(line);
        if (!line.empty() && !line.starts_with('#')) {
            if (line.starts_with("TITLE")) {
                std::string_view t = base::trim(line.substr(5));
                while (!t.empty() && t.front() == '"') t.remove_prefix(1);
                while (!t.empty() && t.back() == '"') t.remove_suffix(1);
                lut.title = std::string(t);
            } else if (line.starts_with("LUT_3D_SIZE")) {
                const std::string_view rest = base::trim(line.substr(11));
                const auto n = to_size(rest);
                if (!n) return std::unexpected(fmt::format("bad LUT_3D_SIZE `{}`", rest));
                if (*n < MIN_SIZE || *n > MAX_SIZE) return std::unexpected(fmt::format("LUT_3D_SIZE {} out of range", *n));
                size = *n;
            } else if (line.starts_with("LUT_1D_SIZE")) {
                // Has to be tested before the letter check below, which would otherwise pass over
                // the line as an unknown keyword.
                return std::unexpected(std::string("1D LUTs are not supported (only 3D .cube files)"));
            } else if (line.starts_with("DOMAIN_MIN")) {
                const auto v = triple(line.substr(10));
                if (!v) return std::unexpected(std::string("bad DOMAIN_MIN"));
                lut.domain_min = *v;
            } else if (line.starts_with("DOMAIN_MAX")) {
                const auto v = triple(line.substr(10));
                if (!v) return std::unexpected(std::string("bad DOMAIN_MAX"));
                lut.domain_max = *v;
            } else if (!is_letter(line.front())) {
                // Lines that begin with a letter and match no keyword above are passed over
                // without an error; anything else must be a row of three numbers.
                const auto v = triple(line);
                if (!v) return std::unexpected(fmt::format("bad line `{}`", line));
                lut.data.push_back(*v);
            }
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    if (!size) return std::unexpected(std::string("not a 3D .cube LUT (no LUT_3D_SIZE)"));
    // A size of 33 calls for 33 * 33 * 33 = 35937 rows.
    const std::size_t expected = *size * *size * *size;
    if (lut.data.size() != expected)
        return std::unexpected(fmt::format("expected {} entries, found {}", expected, lut.data.size()));
    // Set last, once the row count is known to match, which is the relation apply checks before it
    // indexes data.
    lut.size = *size;
    return lut;
}

}  // namespace zorva::pipeline::lut
