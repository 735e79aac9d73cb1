// Reading a GPS position as people type it: decimal degrees or degrees, minutes and seconds,
// with a minus sign or a hemisphere (its letter or its name), the two halves split by a comma,
// after the N or S of the latitude, or at a space.

#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;

constexpr std::string_view GPS_SHAPE = "gps is \"lat, lon\", [lat, lon] or null";
constexpr std::string_view GPS_WHITE = " \t\n\r\f\v";

bool gps_number_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

bool gps_in_range(double lat, double lon) { return std::fabs(lat) <= 90 && std::fabs(lon) <= 180; }

std::string_view gps_trimmed(std::string_view text) { return base::trim_white(text); }

// Degree, minute and second marks as typed or pasted, and the no-break spaces word processors
// put between a number and its letter: separators, like the ASCII marks.
constexpr std::array<std::string_view, 7> GPS_MARKS = {"\u00b0", "\u00ba", "\u2032", "\u2033",
                                                       "\u2019", "\u201d", "\u00a0"};

struct GpsWord {
    std::size_t at;
    std::string_view text;
};

std::size_t gps_mark_length(std::string_view text, std::size_t at) {
    for (const auto mark : GPS_MARKS)
        if (text.substr(at).starts_with(mark)) return mark.size();
    return 0;
}

// Runs of letters, other than the marks; a byte beyond ASCII counts as a letter so that a
// word in any script is one word.
std::vector<GpsWord> gps_words(std::string_view text) {
    const auto letter = [&](std::size_t k) {
        const auto c = static_cast<unsigned char>(text[k]);
        return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= 0x80 && gps_mark_length(text, k) == 0);
    };
    std::vector<GpsWord> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (const auto mark = gps_mark_length(text, i)) {
            i += mark;
            continue;
        }
        if (!letter(i)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && letter(i)) ++i;
        out.push_back({start, text.substr(start, i - start)});
    }
    return out;
}

// The hemisphere a word names, as its upper-case letter: the letter itself or the word spelled
// out ("north", any case); 0 for any other word.
char gps_hemisphere(std::string_view word) {
    constexpr std::array<std::string_view, 4> NAMES = {"NORTH", "SOUTH", "EAST", "WEST"};
    for (const auto name : NAMES) {
        if (word.size() != 1 && word.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < word.size() && same; ++k) same = static_cast<char>(word[k] & ~0x20) == name[k];
        if (same) return name[0];
    }
    return 0;
}

bool gps_latitude_mark(std::string_view word) {
    const char h = gps_hemisphere(word);
    return h == 'N' || h == 'S';
}

// The latitude and longitude parts of a trimmed text; none when it has no place to split.
std::optional<std::pair<std::string_view, std::string_view>> split_halves(std::string_view text) {
    if (const auto comma = text.find(','); comma != std::string_view::npos)
        return std::pair{gps_trimmed(text.substr(0, comma)), gps_trimmed(text.substr(comma + 1))};
    for (const auto& word : gps_words(text))
        if (gps_latitude_mark(word.text)) {
            const std::size_t end = word.at + word.text.size();
            return std::pair{gps_trimmed(text.substr(0, end)), gps_trimmed(text.substr(end))};
        }
    if (const auto white = text.find_first_of(GPS_WHITE); white != std::string_view::npos)
        return std::pair{gps_trimmed(text.substr(0, white)), gps_trimmed(text.substr(white + 1))};
    return std::nullopt;
}

std::expected<std::optional<GpsChange>, EngineError> gps_of_text(std::string_view passed, std::string_view command) {
    const auto text = gps_trimmed(passed);
    if (text.empty()) return GpsChange{};
    const auto refused = [&] {
        return bad(command, fmt::format("can't read `{}` as coordinates (e.g. 51.5072, -0.1276)", passed));
    };
    const auto halves = split_halves(text);
    if (!halves) return std::unexpected(refused());
    const auto lat = parse_gps(halves->first, 'S');
    const auto lon = parse_gps(halves->second, 'W');
    if (!lat || !lon || !gps_in_range(*lat, *lon)) return std::unexpected(refused());
    return GpsChange{std::array{*lat, *lon}};
}

}  // namespace

std::optional<std::vector<double>> coordinate_numbers(std::string_view text) {
    std::vector<double> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!gps_number_char(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && gps_number_char(text[i])) ++i;
        double value = 0;
        const char* first = text.data() + start;
        const char* last = text.data() + i;
        const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
        if (ec != std::errc() || end != last) return std::nullopt;
        out.push_back(value);
    }
    return out;
}

std::optional<double> parse_gps(std::string_view text, char negative) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    double sign = 1;
    const auto start = upper.find_first_not_of(GPS_WHITE);
    if (start != std::string::npos && upper[start] == '-') sign = -1;
    // A letter is a hemisphere only as a word of its own ("51.5 N", "0.1W", "0.1 West"), or a
    // "d" for degrees right after a number ("12d34'"); any other word means the text is not
    // a position, and the W of "somewhere" must not turn it west. A hemisphere of the other
    // axis (a latitude "E") says nothing of the sign, and a second mark ("51.5 N S") leaves
    // it open which one was meant: the text is not read.
    const std::string_view axis = negative == 'S' ? "NS" : "EW";
    bool marked = false;
    for (const auto& word : gps_words(upper)) {
        if (word.text == "D" && word.at > 0 && gps_number_char(upper[word.at - 1])) continue;
        const char hemisphere = gps_hemisphere(word.text);
        if (hemisphere == 0 || axis.find(hemisphere) == std::string_view::npos || marked) return std::nullopt;
        marked = true;
        if (hemisphere == negative) sign = -1;
    }
    const auto numbers = coordinate_numbers(upper);
    if (!numbers || numbers->empty() || numbers->size() > 3) return std::nullopt;
    const auto& n = *numbers;
    double value = n[0];
    if (n.size() >= 2) value = n[0] + n[1] / 60;
    if (n.size() == 3) value = n[0] + n[1] / 60 + n[2] / 3600;
    return sign * value;
}

std::expected<std::optional<GpsChange>, EngineError> read_gps(const Json& params, std::string_view command) {
    if (!params.is_object()) return std::nullopt;
    const auto found = params.find("gps");
    if (found == params.end()) return std::nullopt;
    const Json& gps = *found;
    if (gps.is_null()) return GpsChange{};
    if (gps.is_string()) return gps_of_text(gps.get_ref<const std::string&>(), command);
    if (!gps.is_array()) return std::unexpected(bad(command, std::string(GPS_SHAPE)));
    if (gps.size() != 2) return std::unexpected(bad(command, std::string(GPS_SHAPE)));
    if (!gps[0].is_number() || !gps[1].is_number() || !gps_in_range(gps[0].get<double>(), gps[1].get<double>()))
        return std::unexpected(bad(command, "gps is [latitude, longitude] in degrees"));
    return GpsChange{std::array{gps[0].get<double>(), gps[1].get<double>()}};
}

}  // namespace zorva::engine::cmd::library
