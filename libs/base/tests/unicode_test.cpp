/*
 * Feeds the Unicode functions small tables of text with known answers: normalising, lower-casing,
 * validation, decoding, trimming and the white space property. The two transforms share one
 * parameterised test body, and the other functions have loops or single expectations of their own.
 * Much of the input is deliberately ill-formed, because each function has its own duty there: the
 * transforms and code_points put in U+FFFD, the validators report, and trim_white leaves the bytes
 * alone.
 */
#include "zorva/base/unicode.h"
#include "zorva/base/utf8_fault.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zorva::base {
namespace {

// One row of the shared test. The function pointer lets the same body run nfc and to_lower. The
// name becomes part of the GoogleTest test name, so it must be unique within its suite and hold
// only letters, digits and underscores.
struct TextCase {
  const char* name;
  std::string (*transform)(std::string_view);
  std::string input;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class Transform : public testing::TestWithParam<TextCase> {};

TEST_P(Transform, GivesExpectedText) {
  EXPECT_EQ(GetParam().transform(GetParam().input), GetParam().expected);
}

// Literals such as "a\xff" "b" are split because a hex escape swallows every hex digit after it,
// and b is one. In two_marks_reordered the base composes twice: a with U+0323 gives U+1EA1, which
// with U+0302 gives U+1EAD. A mark after a bad byte stays separate, since U+FFFD composes with
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Nfc, Transform,
    testing::Values(TextCase{"empty", nfc, "", ""},
                    TextCase{"ascii", nfc, "Photos 2026/IMG_0001.CR3", "Photos 2026/IMG_0001.CR3"},
                    TextCase{"e_acute", nfc, "e\u0301", "\u00e9"},
                    TextCase{"already_composed", nfc, "caf\u00e9", "caf\u00e9"},
                    TextCase{"two_marks_reordered", nfc, "a\u0323\u0302", "\u1ead"},  // ậ
                    TextCase{"hangul_jamo", nfc, "\u1100\u1161", "\uac00"},
                    TextCase{"singleton_ohm", nfc, "\u2126", "\u03a9"},
                    TextCase{"invalid_byte", nfc, "a\xff" "b", "a\ufffd" "b"},
                    TextCase{"invalid_before_mark", nfc, "\xc3" "\u0301", "\ufffd\u0301"}),
    [](const auto& info) { return std::string(info.param.name); });

// Capital sigma depends on its neighbours: it becomes U+03C2 after a letter when no letter
// follows, otherwise U+03C3, so a lone one gives U+03C3. Output length can differ from input
// length: U+0130 grows from two bytes to three, and U+1E9E shrinks from three to two. Lower-casing
// does not compose, so E with U+0301 stays two code points.
INSTANTIATE_TEST_SUITE_P(
    ToLower, Transform,
    testing::Values(TextCase{"empty", to_lower, "", ""},
                    TextCase{"ascii", to_lower, "Hello World_42", "hello world_42"},
                    TextCase{"final_sigma", to_lower, "\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},
                    TextCase{"sigma_inside_word", to_lower, "\u03a3\u039f\u03a3 \u03a3A", "\u03c3\u03bf\u03c2 \u03c3a"},
                    TextCase{"lone_sigma", to_lower, "\u03a3", "\u03c3"},
                    TextCase{"dotted_capital_i", to_lower, "\u0130", "i\u0307"},
                    TextCase{"capital_sharp_s", to_lower, "STRA\u1E9EE", "stra\u00dfe"},
                    TextCase{"cyrillic", to_lower, "\u041c\u041e\u0421\u041a\u0412\u0410", "\u043c\u043e\u0441\u043a\u0432\u0430"},
                    TextCase{"deseret_four_bytes", to_lower, "\U00010400", "\U00010428"},
                    TextCase{"not_normalised", to_lower, "E\u0301", "e\u0301"},
                    TextCase{"invalid_kept_as_replacement", to_lower, "A\xe2\x82" "B", "a\ufffd" "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Unicode, InvalidSequencesBecomeOneReplacementPerMaximalSubpart) {
  EXPECT_EQ(nfc("\xc0\xaf"), "\ufffd\ufffd");          // overlong
  // After ED only 80 to 9F may follow, so ED already fails alone, and A0 and 80 are then stray
  // continuation bytes: three replacements. The F0 9F 98 below is a proper beginning of a sequence
  // and gives just one.
  EXPECT_EQ(nfc("\xed\xa0\x80"), "\ufffd\ufffd\ufffd");  // surrogate
  EXPECT_EQ(nfc("\xf0\x9f\x98"), "\ufffd");            // truncated 4-byte sequence
  EXPECT_EQ(nfc("\x80x"), "\ufffdx");                  // lone continuation
  EXPECT_TRUE(is_valid_utf8(to_lower("\xf4\x90\x80\x80\xfe")));
}

TEST(Unicode, WhiteSpaceProperty) {
  struct Case {
    char32_t c;
    bool white;
  };
  // U+200B and U+FEFF are invisible but lack the property. The last two values lie beyond
  // U+10FFFF; the parameter type admits them, so they must get false as well.
  const Case cases[] = {
      {U' ', true},       {U'\t', true},      {U'\n', true},      {0x0B, true},
      {0x0D, true},       {0x85, true},       {0xA0, true},       {0x1680, true},
      {0x2000, true},     {0x200A, true},     {0x2028, true},     {0x2029, true},
      {0x202F, true},     {0x205F, true},     {0x3000, true},     {U'a', false},
      {0x00, false},      {0x1C, false},      {0x180E, false},    {0x200B, false},
      {0xFEFF, false},    {0x110000, false},  {0xFFFFFFFF, false},
  };
  // C++20 deletes stream output of char32_t to a char stream, hence the cast.
  for (const auto& c : cases)
    EXPECT_EQ(is_white_space(c.c), c.white) << std::hex << "U+" << static_cast<unsigned>(c.c);
}

TEST(Unicode, ValidUtf8) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The explicit length keeps the NUL inside the string, where a plain literal would end at it.
  // The overlong rows sit just under each length's minimum: E0 9F BF would decode to U+07FF and F0
  // 8F BF BF to U+FFFF. Noncharacters such as U+FFFF are valid.
  const Case cases[] = {
      {"", true},
      {std::string("a\0b", 3), true},
      {"caf\u00e9", true},
      {"\u20ac\uffff", true},
      {"\U0001F600\U0010FFFF", true},
      {"\x80", false},              // continuation without a lead
      {"\xc0\x80", false},          // overlong NUL
      {"\xc1\xbf", false},          // overlong
      {"\xe0\x9f\xbf", false},      // overlong 3-byte
      {"\xf0\x8f\xbf\xbf", false},  // overlong 4-byte
      {"\xed\xa0\x80", false},      // surrogate U+D800
      {"\xed\xbf\xbf", false},      // surrogate U+DFFF
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
      {"\xe2\x82", false},          // truncated at the end
      {"\xe2\x82x", false},         // truncated in the middle
      {"\xc3\xa9\xa9", false},      // extra continuation
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Unicode, FirstInvalidUtf8ByteIsWhereItsSequenceBegins) {
  // In the row with U+20AC the sign fills bytes 0 to 2 and the cut-off sequence starts at 3. The
  // answer is 3, although the x that breaks it stands at 5.
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {"", std::nullopt},          {"caf\u00e9", std::nullopt}, {"ab\xff", 2},  {"caf\xc3", 3},
      {"\u20ac\xe2\x82x", 3},  {"\xc3\xa9\xa9", 2},          {"a\xed\xa0\x80", 1},
  };
  for (const auto& [bytes, at] : cases) EXPECT_EQ(first_invalid_utf8(bytes), at) << testing::PrintToString(bytes);
}

}  // namespace
}  // namespace zorva::base

TEST(Unicode, CodePointsOfWellAndIllFormedText) {
  using zorva::base::code_points;
  EXPECT_EQ(code_points(""), U"");
  // Lengths of one, two, three and four bytes in a row: ten bytes give four code points.
  EXPECT_EQ(code_points("a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"), U"a\u00E9\u65E5\U0001F600");
  // One U+FFFD per maximal subpart: a cut-off three-byte sequence, a lone continuation byte.
  EXPECT_EQ(code_points("\xE6\x97" "a\x80"), U"\uFFFDa\uFFFD");
  EXPECT_EQ(code_points("\xF0\x9F\x98"), U"\uFFFD");
}

TEST(Unicode, TrimWhiteTakesUnicodeWhiteSpaceFromBothEnds) {
  using zorva::base::trim_white;
  struct Case {
    const char* text;
    const char* trimmed;
  };
  // White space is matched by whole characters, so U+3000 goes as three bytes and U+00A0 as two.
  // E3 80 alone is only the beginning of U+3000 and stays.
  const Case cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"\xE3\x80\x80" "Trip\xC2\xA0", "Trip"},  // ideographic and no-break spaces
      {"  a b  ", "a b"},
      {"x\xE2\x80\x8B", "x\xE2\x80\x8B"},  // a zero-width space is not white space
      {" \x80 ", "\x80"},  // ill-formed bytes are kept
      {"\xE3\x80", "\xE3\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white(c.text), c.trimmed) << c.text;
}
