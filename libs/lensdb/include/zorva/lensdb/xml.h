#pragma once
// The element tree of a lens-calibration file, built over the metadata library's XML event
// reader. References are resolved by name only: no entity is ever expanded and no DTD read.
// Limits keep a hostile file from exhausting memory or the stack.

#include <cstddef>
#include <expected>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/lensdb/error.h"

namespace zorva::lensdb::xml {

// More elements in one document, or deeper nesting, is TooLarge.
inline constexpr std::size_t MAX_ELEMENTS = 500'000;
inline constexpr std::size_t MAX_DEPTH = 32;

struct Node {
    std::string name;  // as written, prefix included; "#root" for the document
    std::vector<std::pair<std::string, std::string>> attributes;  // in order, values unescaped
    std::string text;  // character data, CDATA and references directly inside, untrimmed
    std::vector<Node> children;

    // The children named exactly `tag`, in document order.
    auto kids(std::string_view tag) const {
        return children | std::views::filter([tag](const Node& n) { return n.name == tag; });
    }
    // The first child named `tag`, or null.
    const Node* first(std::string_view tag) const;
    // The value of the first attribute named `key`.
    std::optional<std::string_view> attribute(std::string_view key) const;
};

// The "#root" node whose children are the document's top-level elements. Elements left open
// at the end are closed; malformed XML is an Xml error with the reader's message.
std::expected<Node, Error> parse(std::string_view bytes);

// The character of "lt", "gt", "amp", "quot", "apos", "#" and decimal digits, "#x" and hex
// digits (a "+" may lead the digits); none for anything else or a value that is no Unicode
// scalar value.
std::optional<char32_t> entity(std::string_view name);

// Every "&name;" that `entity` knows replaced by its character; any other "&" is kept.
std::string unescape(std::string_view text);

}  // namespace zorva::lensdb::xml
