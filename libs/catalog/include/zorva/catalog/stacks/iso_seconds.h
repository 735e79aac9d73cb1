#pragma once
// Reading the catalog's date-time texts (YYYY-MM-DDTHH:MM:SS, zone-less, proleptic
// Gregorian) as seconds since 1970-01-01T00:00:00.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorva::catalog::stacks {

// The decimal value of text[start, end): none unless the run lies inside the text on
// character boundaries and holds ASCII digits only. An empty run reads as 0.
std::optional<std::uint64_t> digit_run(std::string_view text, std::size_t start, std::size_t end);

// Lenient on purpose: separators are not checked, a day past the month's end and
// hours or minutes past their range run over, and anything after the seconds
// (fractions, zones) is ignored. A text shorter than 16 bytes is the date at midnight.
std::optional<std::int64_t> iso_seconds(std::string_view text);

}  // namespace zorva::catalog::stacks
