#pragma once
// XML property lists (Apple's text form) read into a value tree. Binary lists are refused.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"

namespace zorva::foreign {

// One value of an XML property list. A dictionary keeps its pairs in document order,
// repeated keys included, as `keys` beside `items`; lookups take the first pair.
struct Plist {
    enum class Kind { Dict, Array, String, Number, Bool, Data };
    Kind kind = Kind::Dict;
    std::vector<std::string> keys;  // Dict: one per item
    std::vector<Plist> items;       // Dict and Array
    std::string text;               // String (a date stays text)
    double number = 0;              // Number
    bool flag = false;              // Bool

    bool is_dict() const { return kind == Kind::Dict; }
    bool is_array() const { return kind == Kind::Array; }
    // The value of the first pair with exactly that key; none for other kinds.
    const Plist* get(std::string_view key) const;
    std::optional<double> num() const;
    // Every item's number; none when one item is not a number.
    std::optional<std::vector<double>> nums() const;

    friend bool operator==(const Plist&, const Plist&) = default;
};

inline constexpr int PLIST_MAX_DEPTH = 64;

// The top value of an XML property list; "binary property lists are not supported"
// (unsupported), "property list: nested too deeply at byte {offset}" (too large), or malformed:
// "property list: {problem} at byte {offset}" or "property list: bad number \"{text}\"".
std::expected<Plist, base::ErrorCause> parse_plist(std::string_view bytes);

}  // namespace zorva::foreign
