#pragma once
// Buffered content: a JSON value held as it was met, keys in their order and repeats
// kept, integers apart from floats. A reader that must see a whole object before it
// knows its type (a record tagged by one of its keys) buffers it here first.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorva::json {

struct Content;
using ContentArray = std::vector<Content>;
using ContentObject = std::vector<std::pair<std::string, Content>>;

struct Content {
    using Value =
        std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, ContentArray, ContentObject>;
    Value value;

    // Defaulted in the library: a compiler may not look into std::pair<std::string,
    // Content> while Content is still being defined, and inline they would make every unit
    // that sees this header compile the variant's copy, move and destruction.
    Content();
    Content(Value v);
    Content(const Content&);
    Content(Content&&) noexcept;
    Content& operator=(const Content&);
    Content& operator=(Content&&) noexcept;
    ~Content();

    bool is_null() const { return std::holds_alternative<std::monostate>(value); }
    const ContentObject* object() const { return std::get_if<ContentObject>(&value); }
    const ContentArray* array() const { return std::get_if<ContentArray>(&value); }
    const std::string* string() const { return std::get_if<std::string>(&value); }
    // The value of the first occurrence of `key` in an object, or null.
    const Content* find(std::string_view key) const;
};

}  // namespace zorva::json
