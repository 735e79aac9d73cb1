/*
 * Normalises, changes case and classifies Unicode text with ICU. Pure ASCII strings take a short
 * path without ICU; others go from UTF-8 to UTF-16, through the ICU operation and back. Because
 * decoding replaces ill-formed bytes, the result on that path is valid UTF-8 even when the input
 * wasn't.
 */
#include "zorva/base/unicode.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

namespace zorva::base {
namespace {

bool is_ascii(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// fromUTF8 replaces ill-formed sequences with U+FFFD.
icu::UnicodeString decode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string encode(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string nfc(std::string_view utf8) {
  // ASCII text is already in NFC; most names and paths are.
  if (is_ascii(utf8)) return std::string(utf8);
  const icu::UnicodeString text = decode(utf8);
  // ICU calls do nothing when the status passed in already holds a failure, so it must start at
  // U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  // Falls back to the text uncomposed, but still with its ill-formed sequences replaced.
  if (U_FAILURE(status)) return encode(text);
  const icu::UnicodeString composed = normalizer->normalize(text, status);
  if (U_FAILURE(status)) return encode(text);
  return encode(composed);
}

std::string to_lower(std::string_view utf8) {
  if (is_ascii(utf8)) {
    std::string out(utf8);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString text = decode(utf8);
  // The root locale gives the language-independent mappings, with final sigma.
  text.toLower(icu::Locale::getRoot());
  return encode(text);
}

std::string to_upper(std::string_view utf8) {
  if (is_ascii(utf8)) {
    std::string out(utf8);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  icu::UnicodeString text = decode(utf8);
  text.toUpper(icu::Locale::getRoot());
  return encode(text);
}

bool is_white_space(char32_t c) {
  // Tested before the cast, since UChar32 is signed and large values would turn negative.
  if (c > 0x10FFFF) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool is_alphanumeric(char32_t c) {
  if (c > 0x10FFFF) return false;
  const auto point = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(point, UCHAR_ALPHABETIC)) return true;
  // Numbers that aren't alphabetic count as well, such as 7 (decimal digit) and ½ (other number).
  const auto type = u_charType(point);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace zorva::base
