/*
 * Turns a shutter time written as a decimal or a fraction into seconds, or nullopt when it is not
 * a finite number above zero.
 */
#include <charconv>
#include <cmath>

#include "utf8_scan.h"
#include "zorva/catalog/model/photo.h"

namespace zorva::catalog::model {
namespace {

// A decimal number making up the whole text; one leading "+" is allowed.
std::optional<double> number(std::string_view text) {
    // from_chars takes a leading minus but no plus, so the plus is dropped here; "+-5" keeps its
    // plus and fails.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
    return v;
}

}  // namespace

std::optional<double> parse_shutter_seconds(std::string_view text) {
    using catalog::detail::trim_white;
    text = trim_white(text);
    while (!text.empty() && (text.back() == 's' || text.back() == '"')) text.remove_suffix(1);
    text = trim_white(text);
    std::optional<double> value;
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        const auto num = number(trim_white(text.substr(0, slash)));
        const auto den = number(trim_white(text.substr(slash + 1)));
        if (num && den) value = *num / *den;
    } else {
        value = number(text);
    }
    // A zero denominator ends here too: 1/0 gives infinity and 0/0 NaN, while "1/250 s" passes as
    // 0.004.
    if (!value || !std::isfinite(*value) || !(*value > 0)) return std::nullopt;
    return value;
}

}  // namespace zorva::catalog::model
