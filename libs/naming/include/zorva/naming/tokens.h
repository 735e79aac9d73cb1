#pragma once
// The token language of file-name templates: "{name}_{seq:3}", "{date:%Y-%m-%d}". Expanding
// never fails: unknown tokens stay as typed, missing values give empty text (or "00" for a
// date part the date-time text lacks). Values are made safe as file names only by `expand`,
// `expand_folder` and `sanitize`. Renames, imports, exports and slide texts share it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/photo.h"

namespace zorva::naming {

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

// A safe file name for the photo: the template expanded (sequence width 1) and sanitised,
// else the current stem sanitised, else "photo"; then the photo's own extension, as it is.
std::string expand(std::string_view template_text, const catalog::model::Photo& photo, std::uint64_t sequence);

// The folder names a folder template gives the photo, outermost first: empty, "." and ".."
// parts dropped, each part expanded and sanitised, an empty result "unknown".
std::vector<std::string> expand_folder(std::string_view template_text, const catalog::model::Photo& photo,
                                       std::uint64_t sequence);

// The raw expansion for the sample photo (sequence 1, width 1): what the template help shows.
std::string token_example(std::string_view template_text);

// The tokens of the template that stay as typed, with their braces, each once, in order.
std::vector<std::string> unknown_tokens(std::string_view template_text);

// {"dateDirectives", "notes", "sample", "tokens"}: the help shown beside a template field.
nlohmann::json token_help_json();

// The characters no file system takes (" * / : < > ? \ |) and control characters become
// "-"; white space and dots trimmed from both ends; a reserved device name gets a "_".
std::string sanitize(std::string_view text);

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9 (and with ¹ ² ³), before the first dot,
// trailing spaces dropped, in any ASCII letter case.
bool is_reserved_name(std::string_view text);

// Why a typed file name cannot be used; none when it can.
std::optional<std::string> file_name_error(std::string_view name);

// The photo the examples are computed on: IMG_0042.CR3 from a Canon EOS R5, rated 4.
catalog::model::Photo sample_photo();

// One row of the file-name template help.
struct TokenHelp {
    std::string tag;
    std::vector<std::string> aliases;
    std::string meaning;
};

// A character of a proposed file name as it may stand in one: the characters no file system
// takes (" * / : < > ? \ |) and control characters become '-'.
char32_t clean_name_char(char32_t c);

// The folder names of a folder template: split at '/' and '\', trimmed, with empty, "." and
// ".." parts dropped, so that no part climbs out of the destination.
std::vector<std::string> folder_template_parts(std::string_view folder_template);

// A help row of a token, with its example (the token expanded for the sample photo).
nlohmann::json token_help_row(const TokenHelp& help, std::string_view example);
nlohmann::json date_directive_row(std::string_view directive, std::string_view meaning);

}  // namespace zorva::naming
