#pragma once
// Keyword paths: levels joined by "|" ("Places|Europe|Paris"). The one way every keyword
// feature cleans and compares them.
//
// Two comparisons, deliberately different:
//   key comparison: full Unicode lower case, then bytes. The keyword list is keyed this way.
//   folded comparison: query::fold_text (NFC, then lower case). `same` and `is_under` use it,
//   so composed and decomposed accents match there but not as list keys.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::catalog::keywords {

// Every level trimmed of Unicode white space, empty levels dropped, joined with "|".
std::string clean(std::string_view path);

// The full Unicode lower case of a text (no cleaning): the key comparison.
std::string key_of(std::string_view path);

// The keyword list's key of a path: its clean form, fully lower-cased.
std::string list_key(std::string_view path);

// Byte-equal, or equal after folding.
bool same(std::string_view a, std::string_view b);

// The path equals the ancestor or lies below it (folded comparison).
bool is_under(std::string_view path, std::string_view ancestor);

// Levels of a path: its count of "|" plus one.
std::size_t level_count(std::string_view path);

// The candidate the path is under with the most levels; the later one on a tie.
std::optional<std::string> closest(std::string_view path, std::span<const std::string> candidates);

// The path with as many leading non-blank levels as `from` has replaced by `to`. Does not
// check that the path lies under `from`.
std::string reparent(std::string_view path, std::string_view from, std::string_view to);

// Drops empty entries and later repeats under the key comparison, keeping the order.
void dedupe(std::vector<std::string>& keywords);

// The path split at every "|", nothing trimmed or dropped.
std::vector<std::string_view> split_levels(std::string_view path);

// The last level of a path (all of it without a "|").
std::string_view last_level(std::string_view path);

}  // namespace zorva::catalog::keywords
