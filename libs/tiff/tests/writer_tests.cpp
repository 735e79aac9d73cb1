/*
 * Checks the TIFF writer mainly by a round trip: IfdBuilder objects describe the tables,
 * TiffWriter turns them into bytes, and Tiff::parse reads those back for comparison. Some tests
 * also look at the bytes or offsets, since alignment and the order of the parts do not show in the
 * values. The rest cover the writer's limits, the encoding of single values and the conversion of
 * floating-point numbers to fractions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zorva/tiff/tiff.h"
#include "zorva/tiff/writer.h"

using namespace zorva::tiff;

namespace {

// A failed write is recorded as a test failure with the writer's message and gives empty bytes, so
// the caller goes on and its own checks fail too, instead of reading a missing result.
std::vector<std::uint8_t> write_ok(const std::vector<IfdBuilder>& ifds, ByteOrder order = ByteOrder::Little, bool big = false) {
    const auto r = TiffWriter{order, big}.write(ifds);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? *r : std::vector<std::uint8_t>{};
}

}  // namespace

TEST(Writer, SmallestFile) {
    IfdBuilder b;
    b.set(256, Value::Short{{100}});
    const auto bytes = write_ok({b});
    // The size is 8 for the header, 2 for the count, 12 for the entry and 4 for the next link, 26
    // in all. In the entry, tag 256 is stored as 0, 1 and the two-byte value 100 is padded to fill
    // the four-byte field.
    const std::vector<std::uint8_t> want = {'I', 'I', 42, 0, 8, 0, 0, 0,  // header
                                            1, 0,                         // one entry
                                            0, 1, 3, 0, 1, 0, 0, 0, 100, 0, 0, 0,
                                            0, 0, 0, 0};
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(bytes.size(), 26u);
}

TEST(Writer, AsciiInlineOrNot) {
    IfdBuilder b;
    // The closing NUL counts: "abc" takes four bytes and just fits the value field, while "abcd"
    // takes five and has to be stored elsewhere.
    b.set(270, Value::Ascii{"abc"}).set(271, Value::Ascii{"abcd"});
    const auto bytes = write_ok({b}, ByteOrder::Big);
    const auto t = Tiff::parse(bytes);
    ASSERT_TRUE(t.has_value());
    const Ifd& ifd = t->ifds[0];
    EXPECT_EQ(ifd.get(270)->count(), 4u);
    // The field lies behind the two-byte count and the entry's tag, type and count, which take
    // eight bytes.
    EXPECT_EQ(ifd.get(270)->offset, ifd.offset + 2 + 8);  // inline: its own value field
    EXPECT_NE(ifd.get(271)->offset, ifd.offset + 2 + 12 + 8);
    EXPECT_EQ(ifd.string(271), "abcd");
    EXPECT_EQ(ifd.get(271)->offset % 2, 0u);
}

TEST(Writer, StripsAlignedAndReplaceEntries) {
    IfdBuilder b;
    // The 12345 under tag 273 is a false strip offset, which set_image has to replace with the
    // real ones.
    b.set(256, Value::Long{{3}}).set(257, Value::Long{{2}}).set(273, Value::Long{{12345}});
    // The strips come straight after the header: the first fills bytes 8 to 10, byte 11 is
    // padding, and the second starts at the even offset 12.
    b.set_image(StripData{1, {{1, 2, 3}, {4, 5, 6}}});
    const auto bytes = write_ok({b});
    const auto t = Tiff::parse(bytes);
    ASSERT_TRUE(t.has_value());
    const Ifd& ifd = t->ifds[0];
    EXPECT_EQ(ifd.u64s(273), (std::vector<std::uint64_t>{8, 12}));  // one pad byte between
    EXPECT_EQ(ifd.u64s(279), (std::vector<std::uint64_t>{3, 3}));
    EXPECT_EQ(ifd.u32(278), 1u);
    EXPECT_EQ(bytes[11], 0);
    EXPECT_EQ(bytes[12], 4);
    EXPECT_EQ(ifd.offset % 2, 0u);
}

TEST(Writer, ChainSubIfdsChildrenAndTiles) {
    IfdBuilder exif;
    exif.set(33434, Value::Rational{{rational(0.004)}});
    IfdBuilder sub;
    sub.set(256, Value::Long{{32}}).set(257, Value::Long{{32}});
    // A 32 by 32 image in tiles of 16 by 16 needs four. Their different lengths show that counts
    // and offsets stay paired, and the odd ones force padding.
    sub.set_image(TileData{16, 16, {{1}, {2, 2}, {3, 3, 3}, {4}}});
    IfdBuilder first;
    first.set(256, Value::Short{{1}});
    first.sub_ifds.push_back(sub);
    first.set_child(34665, exif);
    IfdBuilder second;
    second.set(256, Value::Short{{2}});
    for (const bool big : {false, true}) {
        const auto bytes = write_ok({first, second}, ByteOrder::Big, big);
        const auto t = Tiff::parse(bytes);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->bigtiff, big);
        ASSERT_EQ(t->ifds.size(), 2u);
        const Ifd& i0 = t->ifds[0];
        ASSERT_EQ(i0.sub_ifds.size(), 1u);
        ASSERT_TRUE(i0.exif);
        EXPECT_EQ(i0.exif->f64(33434), 0.004);
        // Children are written before the table that points at them: first the sub-IFD, then the
        // Exif table, then their parent, and after it the next IFD of the chain.
        EXPECT_LT(i0.sub_ifds[0].offset, i0.exif->offset);
        EXPECT_LT(i0.exif->offset, i0.offset);
        EXPECT_LT(i0.offset, t->ifds[1].offset);
        const auto info = i0.sub_ifds[0].image();
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->layout, Layout(Tiles{16, 16}));
        EXPECT_EQ(info->byte_counts, (std::vector<std::uint64_t>{1, 2, 3, 1}));
        for (const std::uint64_t off : info->offsets) EXPECT_EQ(off % 2, 0u);
        EXPECT_EQ(bytes[info->offsets[2]], 3);
        EXPECT_EQ(t->ifds[1].u16(256), 2);
    }
}

TEST(Writer, Errors) {
    EXPECT_EQ(TiffWriter{}.write({}).error(), TiffError::invalid("no IFDs to write"));
    EXPECT_EQ(TiffWriter{}.write({}).error().message(), "invalid TIFF structure: no IFDs to write");

    // Each round wraps the previous builder in a new parent, so after 16 rounds the innermost
    // table lies 16 levels below the top. That is the deepest nesting allowed; one more parent
    // goes over the limit.
    IfdBuilder deep;
    deep.set(1, Value::Short{{1}});
    for (int i = 0; i < 16; ++i) {
        IfdBuilder parent;
        parent.set_child(34665, deep);
        deep = parent;
    }
    EXPECT_TRUE(TiffWriter{}.write({deep}).has_value());  // 16 levels below
    IfdBuilder deeper;
    deeper.set_child(34665, deep);
    EXPECT_EQ(TiffWriter{}.write({deeper}).error(), TiffError::limit("IFD nesting depth"));

    IfdBuilder wide;
    // This uses every 16-bit tag once, 65536 entries, one more than the 16-bit count of a classic
    // table can hold. The counter is wider than a tag because a 16-bit one would wrap to 0 and
    // never end the loop.
    for (std::uint32_t t = 0; t < 65536; ++t) wide.set(static_cast<std::uint16_t>(t), Value::Byte{{1}});
    EXPECT_EQ(TiffWriter{}.write({wide}).error(), TiffError::limit("more than 65535 entries"));
    EXPECT_TRUE(TiffWriter(ByteOrder::Little, true).write({wide}).has_value());

    // 4294967296 is the first offset that does not fit 32 bits. Classic output refuses it, and
    // BigTIFF stores it as Long8.
    EXPECT_EQ(TiffWriter{}.offset_value({4294967296ull}).error(), TiffError::limit("classic TIFF larger than 4 GiB"));
    EXPECT_EQ(TiffWriter{}.offset_value({4294967295ull}), Value(Value::Long{{4294967295u}}));
    EXPECT_EQ(TiffWriter(ByteOrder::Little, true).offset_value({4294967296ull}), Value(Value::Long8{{4294967296ull}}));
}

TEST(Writer, EncodeEveryType) {
    const std::vector<std::pair<Value, std::vector<std::uint8_t>>> cases = {
        {Value::Byte{{1, 2}}, {1, 2}},
        {Value::Ascii{"A"}, {'A', 0}},
        {Value::Short{{0x0102}}, {1, 2}},
        {Value::Long{{0x01020304}}, {1, 2, 3, 4}},
        {Value::Rational{{{1, 2}}}, {0, 0, 0, 1, 0, 0, 0, 2}},
        {Value::SByte{{-1}}, {0xFF}},
        {Value::SShort{{-2}}, {0xFF, 0xFE}},
        {Value::SLong{{-2}}, {0xFF, 0xFF, 0xFF, 0xFE}},
        {Value::SRational{{{-1, 4}}}, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 4}},
        {Value::Float{{1.0f}}, {0x3F, 0x80, 0, 0}},
        {Value::Double{{1.0}}, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {Value::Long8{{1}}, {0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(encode(ByteOrder::Big, v), want) << static_cast<int>(v.type());
    // Every type written is read back as the same value.
    IfdBuilder b;
    // The cases take tags 1000 to 1011, clear of the three added from 1100 on for the types the
    // table above leaves out.
    std::uint16_t tag = 1000;
    for (const auto& [v, want] : cases) b.set(tag++, v);
    b.set(1100, Value::Ifd{{8}}).set(1101, Value::SLong8{{-3}}).set(1102, Value::Ifd8{{9}});
    Limits flat;
    // The Ifd and Ifd8 values 8 and 9 are plain test numbers with no table behind them, so the
    // parser must not follow them.
    flat.follow_children = false;
    for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        const auto t = Tiff::parse_with(write_ok({b}, order), flat);
        ASSERT_TRUE(t.has_value());
        for (const auto& [btag, bv] : b.entries) EXPECT_EQ(*t->ifds[0].value(btag), bv) << btag;
    }
}

TEST(Writer, PutNumbers) {
    std::vector<std::uint8_t> out;
    // Both calls append to the same vector, so the second number starts right after the first.
    put_u16(ByteOrder::Big, out, 0x0102);
    put_u32(ByteOrder::Little, out, 0x01020304);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 4, 3, 2, 1}));
}

TEST(Rational, Table) {
    using P = std::pair<std::uint32_t, std::uint32_t>;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The denominator is the smallest power of ten that gives the value exactly, up to 1000000,
    // and the fraction is not reduced: 0.5 becomes 5/10. It stops earlier when the numerator would
    // outgrow 32 bits: 100000.123456 times 100000 is too large, so it is rounded at 10000.
    // Negative, infinite and NaN input gives 0/1, and 5e9 is held at the largest numerator.
    const std::vector<std::pair<double, P>> cases = {
        {0.5, {5, 10}},        {1.0 / 3.0, {333333, 1000000}}, {2.0, {2, 1}},
        {100000.123456, {1000001235, 10000}}, {0.125, {125, 1000}}, {1e-7, {0, 1000000}},
        {-1.0, {0, 1}},        {-0.0, {0, 1}},                 {5e9, {4294967295u, 1}},
        {nan, {0, 1}},         {inf, {0, 1}},                  {4294967295.0, {4294967295u, 1}},
        {429496.7295, {4294967295u, 10000}},
    };
    for (const auto& [x, want] : cases) EXPECT_EQ(rational(x), want) << x;

    using S = std::pair<std::int32_t, std::uint32_t>;
    // Values out of range are held at the nearest end of the signed range. For -21474.83648 a
    // denominator of 100000 would need the numerator -2147483648; the result stays at 10000 and
    // rounds -214748364.8 to -214748365.
    const std::vector<std::pair<double, S>> signed_cases = {
        {-0.25, {-25, 100}}, {-3e9, {-2147483647 - 1, 1}}, {3e9, {2147483647, 1}}, {0.0, {0, 1}},
        {nan, {0, 1}},       {-1.0 / 3.0, {-333333, 1000000}}, {-21474.83648, {-214748365, 10000}},
    };
    for (const auto& [x, want] : signed_cases) EXPECT_EQ(srational(x), want) << x;
}
