#pragma once
// The token language of file-name templates: "{name}_{seq:3}", "{date:%Y-%m-%d}". Expanding
// never fails: unknown tokens stay as typed, missing values give empty text (or "00" for a
// date part the date-time text lacks). Values are not made safe as file names here.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/catalog/model/photo.h"

namespace zorva::engine::rename {

// Answers extra tokens before the built-in ones: (lower-cased name, argument when the token
// has a ':', the raw text between the braces) → the replacement, or none.
using TokenResolver =
    std::function<std::optional<std::string>(std::string_view name, std::optional<std::string_view> argument,
                                              std::string_view raw)>;

// `default_width` pads "{seq}" when the token gives no width of its own.
std::string expand_tokens_with(std::string_view template_text, const catalog::model::Photo& photo,
                               std::uint64_t sequence, unsigned default_width, const TokenResolver& extra);

// The built-in tokens alone.
std::string expand_tokens(std::string_view template_text, const catalog::model::Photo& photo, std::uint64_t sequence,
                          unsigned default_width);

// Why a folder template for organised imports is refused: empty, not relative to the
// destination, or holding "." or ".." folders; none when it may be used.
std::optional<std::string> folder_template_error(std::string_view template_text);

}  // namespace zorva::engine::rename
