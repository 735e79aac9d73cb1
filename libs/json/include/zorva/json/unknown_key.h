#pragma once
// The message for an unknown parameter key, with a "did you mean" suggestion when a known
// key is close.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zorva::json {

// "unknown {kind} `{key}` (did you mean `{suggestion}`?)" when a candidate lies within
// edit distance 2 after ASCII lower-casing (the nearest; on a tie the smallest name in byte
// order), else "unknown {kind} `{key}` (one of {candidates joined by ", "})".
std::string unknown_key(std::string_view kind, std::string_view key, std::span<const std::string_view> candidates);

// Levenshtein distance over Unicode scalar values (ill-formed UTF-8 counts one U+FFFD per
// maximal subpart).
std::size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace zorva::json
