/*
 * Reads a grouping word in any ASCII case, with "off" meaning the same as "none". Blanks are not
 * trimmed, and empty or unknown text gives nullopt.
 */
#include "zorva/catalog/dates/group_by.h"

#include <string>

namespace zorva::catalog::dates {

std::optional<GroupBy> parse_group_by(std::string_view text) {
    std::string word(text);
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (word == "auto") return GroupBy::Auto;
    if (word == "none" || word == "off") return GroupBy::None;
    if (word == "day") return GroupBy::Day;
    if (word == "month") return GroupBy::Month;
    if (word == "year") return GroupBy::Year;
    return std::nullopt;
}

}  // namespace zorva::catalog::dates
