/*
 * Builds IPTC datasets byte by byte, joins them into streams and checks the metadata the parser
 * fills from them. The tests cover repeated and blank fields, the choice of text encoding, the
 * joining of date and time, and where the scan ends when a dataset is damaged. Order matters
 * throughout, since a later dataset can replace a field or change how the following texts are
 * decoded.
 */
#include "zorva/meta/iptc.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace zorva::meta::iptc {
namespace {

using testing::Bytes;

// A dataset is a five-byte header followed by the data: the marker 0x1C, record, number and a
// big-endian 16-bit length. dataset(2, 5, "abc") gives 1C 02 05 00 03 and the three letters. The
// top bit of the length marks the extended form, so this helper suits data of up to 32767 bytes.
Bytes dataset(std::uint8_t record, std::uint8_t number, const std::string& data) {
    Bytes out{0x1C, record, number};
    testing::put_be16(out, static_cast<std::uint32_t>(data.size()));
    testing::append(out, data);
    return out;
}

Bytes stream(const std::vector<Bytes>& sets) {
    Bytes out;
    for (const auto& s : sets) testing::append(out, s);
    return out;
}

// The escape sequence ESC % G, which selects UTF-8 when sent as dataset 1:90.
const std::string UTF8_MARK = "\x1B%G";

TEST(Iptc, FieldsAndTheirRules) {
    Metadata md = parse_iptc(stream({
        dataset(2, 5, "Title"),
        dataset(2, 25, "sea"),
        dataset(2, 25, "Sea"),
        dataset(2, 25, "sea"),
        dataset(2, 25, "  "),
        dataset(2, 80, "First"),
        dataset(2, 80, "Second"),
        dataset(2, 116, "(c) me\0\0"),
        dataset(2, 120, "caption"),
        dataset(2, 120, "   "),
        dataset(3, 5, "other record"),
    }));
    EXPECT_EQ(md.title, "Title");
    // Keywords add up, without blank ones and exact repeats; case makes a difference.
    // Single-valued fields such as the creator take the last value instead.
    EXPECT_EQ(md.keywords, (std::vector<std::string>{"sea", "Sea"}));
    EXPECT_EQ(md.creator, "Second");
    EXPECT_EQ(md.copyright, "(c) me");
    EXPECT_FALSE(md.description) << "a blank caption clears the field";
}

TEST(Iptc, TextDecoding) {
    // The lone byte 0xE9 isn't valid UTF-8, so with nothing declared it is read as é. With UTF-8
    // declared, as in the next check, the same byte becomes the replacement character U+FFFD.
    EXPECT_EQ(parse_iptc(dataset(2, 120, "caf\xE9")).description, "café");
    EXPECT_EQ(parse_iptc(stream({dataset(1, 90, UTF8_MARK), dataset(2, 120, "caf\xE9")})).description,
              "caf\xEF\xBF\xBD");
    // 1:90 affects only later datasets, and another value turns UTF-8 off again.
    Metadata md = parse_iptc(stream({dataset(2, 5, "\xE9t\xE9"), dataset(1, 90, UTF8_MARK), dataset(2, 80, "\xE9"),
                                     dataset(1, 90, "\x1B%@"), dataset(2, 120, "\xE9")}));
    EXPECT_EQ(md.title, "été");
    EXPECT_EQ(md.creator, "\xEF\xBF\xBD");
    EXPECT_EQ(md.description, "é");
    // Without a declaration, bytes that form valid UTF-8 are still taken as UTF-8.
    EXPECT_EQ(decode(testing::bytes_of("Zürich"), false), "Zürich");
}

// Texts without a declared character set that are not UTF-8 are Windows-1252, as the
// programs that write them (and exiftool) take them: 0x80 to 0x9F are not control codes.
TEST(Iptc, UndeclaredTextIsWindows1252) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    // None of these texts is valid UTF-8; one that was would be kept as it is and test nothing
    // here. The five bytes Windows-1252 leaves undefined map to the code points of the same
    // number.
    const std::vector<Case> cases = {
        {"\x93quoted\x94 \x96 5 \x80", "\u201Cquoted\u201D \u2013 5 \u20AC"},
        {"it\x92s \x85", "it\u2019s \u2026"},
        {"\x8A\x9A\x8E\x9E\x9F", "\u0160\u0161\u017D\u017E\u0178"},
        {"caf\xE9 \xA9", "caf\u00E9 \u00A9"},
        {"the five undefined: \x81\x8D\x8F\x90\x9D", "the five undefined: \u0081\u008D\u008F\u0090\u009D"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_iptc(dataset(2, 120, c.bytes)).description, c.text) << c.text;
}

TEST(Iptc, Dates) {
    struct Case {
        std::string date;
        std::optional<std::string> time;
        std::string want;
    };
    // A time that can't be read falls back to midnight and keeps the date, but an impossible
    // offset such as +2500 discards both. Without an offset the result carries none.
    const std::vector<Case> cases = {
        {"20230714", "093005+0200", "2023-07-14T09:30:05+02:00"},
        {"20230714", "093005", "2023-07-14T09:30:05"},
        {"20230714", "0930", "2023-07-14T00:00:00"},
        {"20230714", std::nullopt, "2023-07-14T00:00:00"},
        {"2023071", "093005", "none"},
        {"20230230", std::nullopt, "none"},
        {"20230714", "093005-0830", "2023-07-14T09:30:05-08:30"},
        {"20230714", "093005+2500", "none"},
    };
    for (const auto& c : cases) {
        std::vector<Bytes> sets{dataset(2, 55, c.date)};
        if (c.time) sets.push_back(dataset(2, 60, *c.time));
        Metadata md = parse_iptc(stream(sets));
        EXPECT_EQ(md.date_taken ? md.date_taken->to_iso() : "none", c.want) << c.date << " " << c.time.value_or("");
    }
    // A time without a date gives no date at all.
    EXPECT_FALSE(parse_iptc(dataset(2, 60, "093005")).date_taken);
}

TEST(Iptc, DamageEndsTheScan) {
    // Extended length with 5 length bytes.
    Bytes ext{0x1C, 2, 80, 0x80, 0x05, 0, 0, 0, 0, 1, 'x'};
    EXPECT_EQ(parse_iptc(stream({dataset(2, 5, "kept"), ext, dataset(2, 80, "lost")})).title, "kept");
    // The scan doesn't look for the next 0x1C after damage, so the intact dataset behind it is
    // lost while the one before stays.
    EXPECT_FALSE(parse_iptc(stream({dataset(2, 5, "kept"), ext, dataset(2, 80, "lost")})).creator);
    // A valid extended length of 2 bytes.
    Bytes ok{0x1C, 2, 80, 0x80, 0x02, 0x00, 0x03, 'B', 'o', 'b'};
    EXPECT_EQ(parse_iptc(ok).creator, "Bob");
    // Data past the end, a first byte other than 0x1C, a short stream.
    Bytes past = dataset(2, 5, "abc");
    // Index 4 is the low byte of the length, which now claims 50 bytes where three follow. The
    // text isn't cut to what is there; the dataset is dropped.
    past[4] = 50;
    EXPECT_EQ(parse_iptc(past), Metadata{});
    EXPECT_EQ(parse_iptc(stream({Bytes{0x1D}, dataset(2, 5, "x")})), Metadata{});
    EXPECT_EQ(parse_iptc(Bytes{0x1C, 2, 5, 0}), Metadata{});
    EXPECT_EQ(parse_iptc(dataset(2, 5, "")), Metadata{});

    // Where a reader stops: the length of the whole datasets at the start.
    const Bytes two = stream({dataset(2, 5, "kept"), dataset(2, 80, "also")});
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t length;
    };
    // Padding and damaged or cut datasets don't add to the length. `two` is 2 * (5 + 4) = 18
    // bytes, and `ok` is 3 + 2 + 2 + 3 = 10 with its two extra length bytes.
    const std::vector<Case> cases = {
        {"nothing", Bytes{}, 0},
        {"two datasets", two, two.size()},
        {"NUL padding after them", stream({two, Bytes(6, 0)}), two.size()},
        {"only NULs", Bytes(8, 0), 0},
        {"a damaged one after them", stream({two, ext}), two.size()},
        {"a cut one after them", stream({two, Bytes{0x1C, 2, 5, 0}}), two.size()},
        {"a valid extended length", ok, ok.size()},
    };
    for (const auto& c : cases) EXPECT_EQ(datasets_length(c.bytes), c.length) << c.what;
}

}  // namespace
}  // namespace zorva::meta::iptc
