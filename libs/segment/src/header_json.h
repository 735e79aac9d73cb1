#pragma once
// The JSON the weights file's header is written in, read into a small tree: numbers keep
// their text (the header's integers may need all 64 bits), an object keeps its members in
// file order, a name given twice included.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::segment::header_json {

struct Value {
    enum class Kind : std::uint8_t { null, boolean, number, text, array, object };
    Kind kind = Kind::null;
    std::string text;               // a text's characters, a number's digits as written, "true"/"false"
    std::vector<std::string> keys;  // an object's member names, beside items
    std::vector<Value> items;       // an array's elements, or an object's member values
};

// One JSON value with optional white space around it, or the reason it is not JSON
// ("expected value at line 1 column 1").
std::expected<Value, std::string> parse(std::string_view text);

// The value of a number written without sign, fraction or exponent, when it fits 64 bits.
bool as_unsigned(const Value& v, std::uint64_t& out);

}  // namespace zorva::segment::header_json
