/*
 * Parses decimal text in two steps: a scan decides whether the whole text is acceptable, then
 * from_chars computes the value. The sign is taken off before both and put back at the end. Text
 * that fails the scan gives nullopt.
 */
#include "decimal.h"

#include <charconv>
#include <limits>

#include "model/ascii.h"

namespace zorva::catalog::detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equal_fold(std::string_view a, std::string_view b) { return model::detail::equal_ignoring_ascii_case(a, b); }

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        // from_chars takes no leading plus. With one sign removed, a second one, as in "+-1",
        // fails the digit scan.
        text.remove_prefix(1);
    }
    if (equal_fold(text, "inf") || equal_fold(text, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (equal_fold(text, "nan")) return std::numeric_limits<double>::quiet_NaN();

    // Check the grammar ourselves: from_chars would also take "nan(...)" and hex forms.
    std::size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++int_digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++frac_digits;
    }
    // A digit on either side of the point is enough: "5." and ".5" pass, while "." and empty text
    // do not.
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < text.size() && is_digit(text[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value untouched here, so the result is picked by hand: 1e400 gives
    // infinity and 1e-400 gives zero.
    if (ec == std::errc::result_out_of_range) {
        // Too large becomes infinity, too small zero, as a float reader rounds.
        const bool tiny = text.find_first_of("eE") != std::string_view::npos &&
                          text[text.find_first_of("eE") + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // Negating also keeps the sign of zero, so "-0" returns negative zero.
    return negative ? -value : value;
}

}  // namespace zorva::catalog::detail
