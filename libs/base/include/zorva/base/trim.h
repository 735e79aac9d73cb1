#pragma once
// Settings read from the environment and from small files are compared without the ASCII
// white space around them.

#include <string_view>

namespace zorva::base {

// `text` without leading and trailing spaces, tabs, line breaks, vertical tabs and form feeds.
constexpr std::string_view trim(std::string_view text) {
    constexpr std::string_view white = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(white);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(white) - first + 1);
}

}  // namespace zorva::base
