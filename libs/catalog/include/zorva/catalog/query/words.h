#pragma once
// The free-text search of the browser filter: one word at a time. A word "key:value"
// with a known key tests one property ("rating:>3", "kw:travel", "iso:100", "f:<2.8",
// "focal:50", "date:2024-05", "label:red", "flag:pick", "type:raw", "name:", "lens:",
// "camera:", "who:", "edited:yes", "copy:yes"); any other word is looked for in the
// photo's texts.

#include <string_view>

namespace zorva::catalog::model {
struct Photo;
}  // namespace zorva::catalog::model

namespace zorva::catalog::query {

// Whether one word of the searched text passes for the photo. `folded` is fold_text of
// `word`; the key and every value but a date's are compared folded.
bool token_matches(const model::Photo& photo, std::string_view word, std::string_view folded);

// Whether one of the photo's people is named `name` (trimmed; case ignored; whole names).
bool has_person(const model::Photo& photo, std::string_view name);

}  // namespace zorva::catalog::query
