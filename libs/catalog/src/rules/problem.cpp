/*
 * Puts problems with rules into words: one function sets the rule's position before a message, the
 * other finds a fixed phrase by its code.
 */
#include "zorva/catalog/rules/problem.h"

#include <array>

namespace zorva::catalog::rules {

std::string Problem::to_string() const {
    // A problem without a path belongs to no single rule, so its message stands alone.
    if (path.empty()) return message;
    std::string out = "rule ";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) out += '.';
        // Positions are stored from 0 and shown from 1: the path {1, 0} with "needs text" gives
        // "rule 2.1: needs text".
        out += std::to_string(path[i] + 1);
    }
    return out + ": " + message;
}

// The code is the index into the table, so entries must keep their places. Codes from 22 up give
// an empty view.
std::string_view problem_short_text(std::uint8_t code) {
    // translated
    static constexpr std::array<std::string_view, 22> TEXTS{
        "isn't a field rules know",
        "can't be tested that way",
        "is yes or no",
        "needs a number",
        "needs a time like 1/250 or 2",
        "needs a date like 2026, 2026-08 or 2026-08-14",
        "has the first date after the second",
        "needs two values",
        "needs a number more than 0",
        "needs hours, days, weeks, months or years",
        "isn't one of the choices",
        "needs something to look for (or use \u201cis empty\u201d)",
        "needs something to look for (or use \u201cisn't empty\u201d)",
        "needs something to look for (or use \u201care empty\u201d)",
        "needs something to look for (or use \u201caren't empty\u201d)",
        "needs text",
        "can't match any rating from 0 to 5",
        "needs an album",
        "names an album that no longer exists",
        "would make this album include itself through other smart albums",
        "can't test a folder; choose an album in it",
        "This group is empty: add a rule or remove it.",
    };
    return code < TEXTS.size() ? TEXTS[code] : std::string_view();
}

}  // namespace zorva::catalog::rules
