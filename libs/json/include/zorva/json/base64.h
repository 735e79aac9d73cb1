#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::json {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Lenient decoding: white space (space, tab, LF, CR, FF) is skipped anywhere; the first
// "=" ends the text; any other character outside the alphabet gives none. A last group of
// two or three characters gives one or two bytes, a lone last character gives nothing,
// and left-over bits are dropped unchecked.
std::optional<std::vector<std::uint8_t>> base64_decode_lenient(std::string_view text);

}  // namespace zorva::json
