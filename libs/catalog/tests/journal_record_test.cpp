/*
 * Checks the text form of one log record, in which a number, a checksum and an operation make up
 * one line of JSON with fixed keys in a fixed order. Encoding is compared with exact text, and
 * decoding must sort a line into one of three results: a record, a malformed line or a change from
 * a newer version. Many tests start from one golden line and alter it, so its bytes and their
 * positions matter to them.
 */
#include "zorva/catalog/journal/record.h"

#include <gtest/gtest.h>

#include "ops_samples.h"

namespace {

namespace zjn = zorva::catalog::journal;
using zorva::catalog::Op;
using zorva::catalog::ops::SetRating;
using zorva::catalog::model::PhotoId;

// Compares just the number; tests that care about the operation check it separately. Any other
// result gives a null pointer and so false.
bool is_record(const zjn::Decoded& d, std::uint64_t seq) {
    auto* r = std::get_if<zjn::Record>(&d);
    return r && r->seq == seq;
}
bool is_malformed(const zjn::Decoded& d) { return std::holds_alternative<zjn::Malformed>(d); }

const Op rating{SetRating{PhotoId{7}, 3}};
// The checksum is that of the inner object alone, from its opening to its closing brace. There is
// no line feed, as encoding doesn't add one.
const std::string golden = R"({"seq":1,"crc":254575280,"op":{"op":"setRating","id":7,"rating":3}})";

TEST(LogRecord, GoldenLine) {
    EXPECT_EQ(zjn::encode_record(1, rating), golden);
    EXPECT_EQ(zjn::crc32_of(R"({"op":"setRating","id":7,"rating":3})"), 254575280u);
    auto d = zjn::decode_line(golden);
    ASSERT_TRUE(is_record(d, 1));
    EXPECT_EQ(std::get<zjn::Record>(d).op, rating);
}

TEST(LogRecord, EveryAlternativeRoundTrips) {
    // One decoder is used for all the lines, so anything left over from an earlier line would show
    // up in a later one.
    zjn::LineDecoder decoder;
    std::uint64_t seq = 1;
    for (const auto& c : zorva_test::every_alternative()) {
        const std::string line = zjn::encode_record(seq, c.op);
        EXPECT_EQ(line, "{\"seq\":" + std::to_string(seq) + ",\"crc\":" + std::to_string(zjn::crc32_of(c.text)) +
                            ",\"op\":" + c.text + "}");
        auto d = decoder.decode(line);
        ASSERT_TRUE(is_record(d, seq)) << c.text;
        EXPECT_EQ(std::get<zjn::Record>(d).op, c.op) << c.text;
        // Gives 1, 8, 57, 400 and so on, so the number's length varies from line to line.
        seq = seq * 7 + 1;
    }
    auto d = decoder.decode(zjn::encode_record(UINT64_MAX, rating));
    EXPECT_TRUE(is_record(d, UINT64_MAX));
}

TEST(LogRecord, TheChecksumCoversEveryOperationByteButNotTheNumber) {
    const std::size_t op_start = golden.find(",\"op\":") + 6;
    // Stops before the last character, the record's own closing brace, which the checksum doesn't
    // cover. Many of these flips leave valid JSON, such as 7 turning into 6, so only the checksum
    // can catch them.
    for (std::size_t i = op_start; i + 1 < golden.size(); ++i) {
        std::string line = golden;
        line[i] = static_cast<char>(line[i] ^ 0x01);
        EXPECT_TRUE(is_malformed(zjn::decode_line(line))) << "byte " << i;
    }
    std::string renumbered = golden;
    // Offset 7 is the digit right after `{"seq":`. The record still decodes, so a wrong number has
    // to be noticed from its neighbours in the log.
    renumbered.replace(7, 1, "9");
    EXPECT_TRUE(is_record(zjn::decode_line(renumbered), 9));
}

TEST(LogRecord, NumberAndChecksumTexts) {
    const std::string op = R"({"op":"setRating","id":7,"rating":3})";
    const auto line = [&](std::string seq, std::string crc) {
        return "{\"seq\":" + seq + ",\"crc\":" + crc + ",\"op\":" + op + "}";
    };
    struct Case {
        std::string seq, crc;
        bool record;
        std::uint64_t value;
    };
    // One leading plus is accepted in either field; a minus, a second sign, a space or no digits
    // is not. 18446744073709551615 is the largest 64-bit number, and one more is refused instead
    // of wrapping to 0.
    const Case cases[] = {
        {"+12", "254575280", true, 12},
        {"12", "+254575280", true, 12},
        {"18446744073709551615", "254575280", true, UINT64_MAX},
        {"+", "254575280", false, 0},
        {"-", "254575280", false, 0},
        {"-1", "254575280", false, 0},
        {"", "254575280", false, 0},
        {"++1", "254575280", false, 0},
        {"1 ", "254575280", false, 0},
        {"18446744073709551616", "254575280", false, 0},
        {"1", "", false, 0},
        {"1", "+", false, 0},
        {"1", "4294967296254575280", false, 0},
        {"1", "4549542832", false, 0},  // the checksum plus 2^32: out of range, not wrapped
    };
    for (const auto& c : cases) {
        auto d = zjn::decode_line(line(c.seq, c.crc));
        if (c.record)
            EXPECT_TRUE(is_record(d, c.value)) << c.seq << " " << c.crc;
        else
            EXPECT_TRUE(is_malformed(d)) << c.seq << " " << c.crc;
    }
}

TEST(LogRecord, ShapesThatAreNotRecords) {
    // Several of these are valid JSON with a good checksum, yet a space between the parts or
    // another order of keys is enough to refuse them.
    const char* lines[] = {
        "",
        "{\"seq\":",
        "{\"seq\":1",
        "{\"seq\" :1,\"crc\":254575280,\"op\":{\"op\":\"setRating\",\"id\":7,\"rating\":3}}",
        " {\"seq\":1,\"crc\":254575280,\"op\":{\"op\":\"setRating\",\"id\":7,\"rating\":3}}",
        "{\"seq\":1,\"crc\":254575280,\"op\":{\"op\":\"setRating\",\"id\":7,\"rating\":3}} ",
        "{\"seq\":1,\"crc\":254575280,\"op\":{\"op\":\"setRating\",\"id\":7,\"rating\":3}",
        "{\"seq\":1,\"crc\":254575280,\"op\":",
        "{\"seq\":1,\"op\":{\"op\":\"setRating\",\"id\":7,\"rating\":3},\"crc\":254575280}",
    };
    for (const char* l : lines) EXPECT_TRUE(is_malformed(zjn::decode_line(l))) << l;
}

TEST(LogRecord, AnUnknownChangeWithAGoodChecksumComesFromANewerVersion) {
    const std::string op = R"({"op":"setSparkle","id":7,"level":11})";
    const std::string good = "{\"seq\":5,\"crc\":" + std::to_string(zjn::crc32_of(op)) + ",\"op\":" + op + "}";
    auto d = zjn::decode_line(good);
    ASSERT_TRUE(std::holds_alternative<zjn::NewerChange>(d));
    EXPECT_EQ(std::get<zjn::NewerChange>(d).seq, 5u);
    // Flipping the lowest bit always gives a wrong checksum. The line then counts as malformed, so
    // a damaged operation name can't pass for a newer version's change.
    const std::string bad = "{\"seq\":5,\"crc\":" + std::to_string(zjn::crc32_of(op) ^ 1u) + ",\"op\":" + op + "}";
    EXPECT_TRUE(is_malformed(zjn::decode_line(bad)));
}

}  // namespace
