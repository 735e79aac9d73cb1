#pragma once
// One thing wrong with a rule of a smart album, as the rule editor shows it: where the
// rule sits, an English message, the field concerned and a code by which the editor
// picks a short translated text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::catalog::rules {

struct Problem {
    std::vector<std::size_t> path;  // positions from 0, outermost group first; empty: the filter itself
    std::string message;
    std::optional<std::string> field;  // unset for an empty group
    std::uint8_t code = 0;

    // "rule 1.2: message" (positions counted from 1); the message alone for an empty path.
    std::string to_string() const;

    friend bool operator==(const Problem&, const Problem&) = default;
};

// The short text the rule editor shows for a problem code (0 to 21); empty for others.
std::string_view problem_short_text(std::uint8_t code);

}  // namespace zorva::catalog::rules
