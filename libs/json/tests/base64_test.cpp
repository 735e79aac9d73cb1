/*
 * Checks base64 encoding and lenient decoding against tables of text pairs, then sends every byte
 * value through both directions.
 */
#include <gtest/gtest.h>

#include "zorva/json/base64.h"

namespace zj = zorva::json;

namespace {
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(zj::base64_encode(bytes(plain)), encoded);
        EXPECT_EQ(zj::base64_decode_lenient(encoded), bytes(plain)) << encoded;
    }
    // 256 bytes are 85 groups of three and one left over, so this round trip also ends in padding.
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(zj::base64_decode_lenient(zj::base64_encode(all)), all);
}

// Whitespace is skipped, and decoding ends at the first `=`, whatever follows it. Padding may be
// missing, but a character outside the standard alphabet before that point fails the whole input,
// the URL-safe `-` included.
TEST(Base64, LenientDecoding) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Zm9v\nYmFy", "foobar"},
        {" Z m 9 v\t\r\f", "foo"},
        {"Zm8=garbage!", "fo"},
        {"Zm9vY", "foo"},   // a lone last character gives nothing
        {"Zm9vYm", "foob"},
        {"Zh==", "f"},      // left-over bits are not checked
        {"Zm9v!", std::nullopt},
        {"Zm-v", std::nullopt},
        {"=", ""},
    };
    for (const auto& [text, expected] : cases) {
        auto got = zj::base64_decode_lenient(text);
        // nullopt in the table means the input is rejected, unlike the empty string, which is a
        // successful decode to no bytes.
        if (!expected) {
            EXPECT_FALSE(got) << text;
        } else {
            ASSERT_TRUE(got) << text;
            EXPECT_EQ(std::string(got->begin(), got->end()), *expected) << text;
        }
    }
}
