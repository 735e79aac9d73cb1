#pragma once

// Unicode text helpers backed by ICU.
//
// Invalid UTF-8 input never fails: before any transformation each ill-formed
// sequence is replaced by U+FFFD (one per maximal subpart, the Unicode
// recommended practice), so the result is always valid UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace zorva::base {

// Canonical composition (NFC).
std::string nfc(std::string_view utf8);

// Full, language-independent lower-case mapping (a character may become
// several; a capital sigma at the end of a word becomes the final form).
std::string to_lower(std::string_view utf8);

// Full, language-independent upper-case mapping (ß becomes SS).
std::string to_upper(std::string_view utf8);

// The Unicode White_Space property; false for values that are not code points.
bool is_white_space(char32_t c);

// Letters and digits of any script: the Alphabetic property or a numeric category (Nd, Nl,
// No); false for values that are not code points.
bool is_alphanumeric(char32_t c);

// Well-formed UTF-8: no overlong forms, surrogates or values above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The bytes as well-formed UTF-8: each ill-formed sequence (maximal subpart) becomes one
// U+FFFD, everything else is kept byte for byte. For text read from files.
std::string to_valid_utf8(std::string_view bytes);

// The text's Unicode scalar values in order, each ill-formed sequence (maximal subpart)
// counting as one U+FFFD.
std::u32string code_points(std::string_view utf8);

// The text without Unicode white space at either end. Bytes that are not well-formed
// UTF-8 count as non-white.
std::string_view trim_white(std::string_view text);

// Appends the UTF-8 of a Unicode scalar value (callers pass no surrogates or values above
// U+10FFFF).
void append_utf8(std::string& out, char32_t c);

// The text cut into its extended grapheme clusters (what a reader takes for one character:
// a letter with its marks, an emoji sequence, CR LF), in order, as views into `utf8`, which
// must be well-formed (to_valid_utf8 makes it so).
std::vector<std::string_view> grapheme_clusters(std::string_view utf8);

}  // namespace zorva::base
