#pragma once
// Byte-level helpers on UTF-8 text shared by the parser and the resolver.

#include <optional>
#include <string>
#include <string_view>

#include "quarn/docpath/docpath.h"

namespace quarn::docpath::text {

constexpr bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_nocase(std::string_view a, std::string_view b) noexcept;
bool starts_with_nocase(std::string_view text, std::string_view prefix) noexcept;

// Well-formed UTF-8: no overlong forms, surrogates or values above U+10FFFF.
bool is_valid_utf8(std::string_view bytes) noexcept;

// The next code point of well-formed text at `at`, which moves past it.
char32_t next_code_point(std::string_view utf8, std::size_t& at) noexcept;

void append_utf8(std::string& out, char32_t c);

// The root's prefix, then the components joined with the root's separator.
std::string write(const Parsed& parsed);

}  // namespace quarn::docpath::text
