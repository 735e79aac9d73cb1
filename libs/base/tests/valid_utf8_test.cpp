/*
 * Checks the writing side of UTF-8: append_utf8 encodes single code points and to_valid_utf8 mends
 * whole strings. Both tests also pass each result to is_valid_utf8, so the encoder, the mender and
 * the validator have to agree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zorva/base/unicode.h"

using zorva::base::is_valid_utf8;
using zorva::base::to_valid_utf8;

TEST(AppendUtf8, EncodingBoundaries) {
    // The values sit on both sides of the points where the encoding grows by a byte, such as
    // U+007F with one and U+0080 with two.
    const std::vector<std::pair<char32_t, std::string>> cases = {
        {U'A', "A"},          {0x7F, "\x7F"},        {0x80, "\xC2\x80"},         {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"}, {0xFFFD, "\xEF\xBF\xBD"}, {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [c, bytes] : cases) {
        // Starts non-empty, so a function that overwrote the string instead of appending would
        // fail.
        std::string out = "x";
        zorva::base::append_utf8(out, c);
        EXPECT_EQ(out, "x" + bytes) << static_cast<std::uint32_t>(c);
        EXPECT_TRUE(zorva::base::is_valid_utf8(out));
    }
}

TEST(ValidUtf8, EachMaximalSubpartBecomesOneReplacement) {
    const std::string R = "\xEF\xBF\xBD";
    // In the long runs the bad byte's offset matters: 7 is the last byte of the first eight-byte
    // step, 8 the first of the second, and 9 lies inside it.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x93\xB7 ok", "\xF0\x9F\x93\xB7 ok"},
        {"caf\xE9", "caf" + R},                    // Latin-1 byte
        {"\xC0\xAF", R + R},                        // overlong: two subparts
        {"\xED\xA0\x80", R + R + R},                // surrogate
        {"\xE2\x82", R},                            // cut off at the end
        {"\xE2\x82x", R + "x"},                     // cut off before ASCII
        {"\xF4\x90\x80\x80", R + R + R + R},        // above U+10FFFF
        {"\x80\xBF", R + R},                        // lone continuation bytes
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        // Long ASCII runs, read eight bytes at a time, around bad bytes at and off those steps.
        {"0123456\xE9" "89abcdef", "0123456" + R + "89abcdef"},
        {"01234567\xE9" "9abcdefgh", "01234567" + R + "9abcdefgh"},
        {"012345678\xC0\xAF" "bcdefghijklmnop", "012345678" + R + R + "bcdefghijklmnop"},
        {"0123456789abcdef\xE2\x82", "0123456789abcdef" + R},
        {"\x80" "0123456789abcdef\x80", R + "0123456789abcdef" + R},
        {"0123456789\xC3\xA9" "0123456789\xE9", "0123456789\xC3\xA9" "0123456789" + R},
    };
    for (const auto& [in, expected] : cases) {
        const std::string out = to_valid_utf8(in);
        EXPECT_EQ(out, expected);
        EXPECT_TRUE(is_valid_utf8(out));
    }
}
