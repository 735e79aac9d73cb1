/*
 * Checks the low-level reading of TIFF bytes, from single numbers up to whole tables. Most streams
 * are built in memory with Craft; stream_header then reads the byte order and the first offset,
 * and IfdView::at uses that header to view a table in the same bytes. Entries taken from the view
 * are handed back to it to reach their values. The damaged inputs are made by shortening a good
 * stream or by asking for offsets outside it, and each must be refused with a result, not a crash.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "craft.h"
#include "zorva/tiff/walk.h"

using namespace zorva::tiff;
using zorva::tiff::test::Craft;

namespace {

TEST(Walk, TypeSizes) {
    // Codes 0, 14, 15, 19 and 65535 cover both ends of the range and the gap in the middle: an
    // unknown type has no size, rather than a size of zero.
    const std::vector<std::pair<std::uint16_t, std::optional<std::uint32_t>>> cases = {
        {0, std::nullopt}, {1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 8}, {6, 1}, {7, 1}, {8, 2}, {9, 4}, {10, 8},
        {11, 4}, {12, 8}, {13, 4}, {14, std::nullopt}, {15, std::nullopt}, {16, 8}, {17, 8}, {18, 8},
        {19, std::nullopt}, {65535, std::nullopt}};
    for (const auto& [code, size] : cases) EXPECT_EQ(type_size(code), size) << code;
}

TEST(Walk, LoadsInEitherOrderAndOnlyInside) {
    // Each byte holds its position plus one, so an expected value shows which bytes were read and
    // in what order: four bytes from position 4 are 05 06 07 08, which read little-endian give
    // 0x08070605.
    const std::vector<std::uint8_t> b{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(load(b, 0, 2, ByteOrder::Little), 0x0201u);
    EXPECT_EQ(load(b, 0, 2, ByteOrder::Big), 0x0102u);
    EXPECT_EQ(load(b, 4, 4, ByteOrder::Little), 0x08070605u);
    EXPECT_EQ(load(b, 0, 8, ByteOrder::Big), 0x0102030405060708u);
    EXPECT_EQ(load(b, 7, 1, ByteOrder::Big), 0x08u);
    // Whole words in both orders, odd widths byte by byte, and words that end at the last byte.
    const std::vector<std::tuple<std::uint64_t, unsigned, ByteOrder, std::uint64_t>> more = {
        {0, 4, ByteOrder::Big, 0x01020304u},        {0, 8, ByteOrder::Little, 0x0807060504030201u},
        {1, 3, ByteOrder::Little, 0x040302u},       {1, 3, ByteOrder::Big, 0x020304u},
        {3, 5, ByteOrder::Big, 0x0405060708u},      {1, 7, ByteOrder::Little, 0x08070605040302u},
        {6, 2, ByteOrder::Little, 0x0807u},         {4, 4, ByteOrder::Big, 0x05060708u},
        {1, 6, ByteOrder::Big, 0x020304050607u},
    };
    for (const auto& [pos, width, order, v] : more) EXPECT_EQ(load(b, pos, width, order), v) << pos << " " << width;
    // Position 8 is one past the end. The next three reads start inside but would end at byte 9 of
    // 8, for example 5 + 4.
    EXPECT_FALSE(load(b, 8, 1, ByteOrder::Little));
    EXPECT_FALSE(load(b, 5, 4, ByteOrder::Little));
    EXPECT_FALSE(load(b, 1, 8, ByteOrder::Little));
    EXPECT_FALSE(load(b, 7, 2, ByteOrder::Big));
    EXPECT_FALSE(load(b, 0, 9, ByteOrder::Big));
    // Position 0 lies inside, so here it is the width of zero itself that is refused.
    EXPECT_FALSE(load(b, 0, 0, ByteOrder::Big));
    // The end of this read would wrap round to 1, so a plain check of position plus width against
    // the size would let it through.
    EXPECT_FALSE(load(b, 0xFFFFFFFFFFFFFFFFull, 2, ByteOrder::Big));  // no overflow on hostile offsets
}

TEST(Walk, StreamHeaders) {
    Craft classic(ByteOrder::Big);
    classic.header(8);
    EXPECT_EQ(stream_header(classic.bytes())->first_ifd, 8u);
    EXPECT_FALSE(stream_header(classic.bytes())->bigtiff);
    Craft big(ByteOrder::Little, true);
    big.header(16);
    ASSERT_TRUE(stream_header(big.bytes()));
    EXPECT_TRUE(stream_header(big.bytes())->bigtiff);
    EXPECT_EQ(stream_header(big.bytes())->first_ifd, 16u);
    Craft other;
    other.header(8, 44);
    EXPECT_FALSE(stream_header(other.bytes()));
    // Seven bytes, one short of the eight a classic header takes.
    EXPECT_FALSE(stream_header(std::vector<std::uint8_t>{'I', 'I', 42, 0, 8, 0, 0}));
    // The full length is there, but the order mark must be the same letter twice.
    EXPECT_FALSE(stream_header(std::vector<std::uint8_t>{'I', 'M', 42, 0, 8, 0, 0, 0}));
}

TEST(Walk, AnIfdIsViewedWhereItLies) {
    for (const bool bigtiff : {false, true}) {
        Craft c(ByteOrder::Big, bigtiff);
        // The header takes 16 bytes in BigTIFF and 8 in classic TIFF, so the first offset points
        // just behind it.
        c.header(bigtiff ? 16 : 8);
        // Tag 282 comes after 296 on purpose: the view must give entries in the order they are
        // stored, without sorting them.
        const std::size_t at = c.ifd({{274, 6}, {296, 2}, {282, 3}}, 0x1234);
        const auto header = *stream_header(c.bytes());
        const auto ifd = IfdView::at(c.bytes(), header, at, 100);
        ASSERT_TRUE(ifd) << bigtiff;
        ASSERT_EQ(ifd->size(), 3u);
        std::vector<std::uint16_t> tags;
        for (const FieldAt f : *ifd) tags.push_back(f.tag);
        EXPECT_EQ(tags, (std::vector<std::uint16_t>{274, 296, 282}));
        EXPECT_EQ(ifd->scalar((*ifd)[0]), 6u);
        EXPECT_EQ(ifd->data((*ifd)[2])->size(), 2u);
        EXPECT_TRUE(ifd->whole());
        EXPECT_EQ(ifd->next_ifd(), 0x1234u);
    }
}

TEST(Walk, TruncatedAndOversizedTablesAreRefused) {
    Craft c;
    c.header(8);
    const std::size_t at = c.ifd({{274, 1}, {296, 2}, {282, 3}}, 0);
    const auto header = *stream_header(c.bytes());
    const auto ok = c.bytes();

    // Three entries whose third count field runs past the end.
    EXPECT_EQ(IfdView::at(ok.first(at + 2 + 12 * 2 + 6), header, at, 100).error(), IfdProblem::CutOff);
    // Only the value field cut off: the IFD reads (not whole), the value does not.
    const auto value_cut = ok.first(at + 2 + 12 * 2 + 9);
    // The third entry keeps nine bytes: tag, type and count take eight, which leaves one byte of
    // its value. The link to the next IFD lay behind it and is gone too.
    const auto partial = IfdView::at(value_cut, header, at, 100);
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->whole());
    EXPECT_FALSE(partial->scalar((*partial)[2]));
    EXPECT_FALSE(partial->next_ifd());
    // The count itself outside.
    EXPECT_EQ(IfdView::at(ok, header, ok.size() - 1, 100).error(), IfdProblem::CountOutside);
    // Adding the table's 2 + 3 * 12 bytes to this offset would overflow 64 bits.
    EXPECT_EQ(IfdView::at(ok, header, 0xFFFFFFFFFFFFFFF0ull, 100).error(), IfdProblem::CountOutside);
    // More entries than allowed.
    EXPECT_EQ(IfdView::at(ok, header, at, 2).error(), IfdProblem::TooMany);
    // The limit is inclusive: three entries pass with a limit of 3 and fail with 2.
    EXPECT_TRUE(IfdView::at(ok, header, at, 3));
}

TEST(Walk, ValuesOutOfLineAndTypesAClassicStreamDoesNotHave) {
    Craft c;
    c.header(8);
    c.count(3);
    // The text starts at 50: 8 bytes of header, 2 of count, 36 of entries and 4 for the next link.
    // Its six bytes do not fit the four-byte value field, so the field holds this offset. The two
    // numbers of tag 330 follow at 56.
    c.entry(271, 2, 6, 8 + 2 + 12 * 3 + 4);  // ASCII "Sony\0\0" after the IFD
    c.entry(33422, 16, 1, 0);                 // LONG8 in a classic stream
    c.entry(330, 4, 2, 8 + 2 + 12 * 3 + 4 + 6);
    c.next(0);
    // The explicit length keeps both closing NULs; without it the string would stop at the first
    // one.
    c.text(std::string("Sony\0\0", 6));
    c.u32(100), c.u32(200);
    const auto header = *stream_header(c.bytes());
    const auto ifd = *IfdView::at(c.bytes(), header, 8, 100);
    const auto make = ifd.data(ifd[0]);
    ASSERT_TRUE(make);
    EXPECT_EQ(std::string(make->begin(), make->end()), std::string("Sony\0\0", 6));
    EXPECT_FALSE(ifd.data(ifd[1]));
    EXPECT_FALSE(ifd.scalar(ifd[1]));
    const auto subs = ifd.data(ifd[2]);
    ASSERT_TRUE(subs);
    // This reads the raw value field, which holds the offset 56, whereas data follows that offset
    // to the numbers themselves.
    EXPECT_EQ(ifd.load(ifd[2].field_at, 4), 8u + 2 + 12 * 3 + 4 + 6);
    EXPECT_EQ(load(*subs, 4, 4, ByteOrder::Little), 200u);
}

}  // namespace
