/*
 * Checks the TIFF reader against small streams built byte by byte, most of them broken or unusual
 * on purpose. Craft appends fields in file order, so a test works out the offsets of later IFDs
 * and values from ifd_size before it writes the entries that point to them. The stream then goes
 * to Tiff::parse, to parse_with when limits matter, or to a single reader function, and the
 * resulting tree or error is compared. The tests move from the header through the IFD chain and
 * entries to value conversion and tree lookup, and share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "craft.h"
#include "zorva/tiff/reader.h"
#include "zorva/tiff/tiff.h"

using namespace zorva::tiff;
using zorva::tiff::test::Craft;

namespace {

// Copies by the string's length, so NULs inside a string that was built with an explicit length
// are kept.
std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// For input that must be refused. If the parse succeeds, the failure is recorded and a default
// error is returned, so the caller's comparison can still run.
TiffError parse_error(std::span<const std::uint8_t> b, const Limits& limits = {}) {
    const auto r = Tiff::parse_with(b, limits);
    EXPECT_FALSE(r.has_value());
    return r ? TiffError{} : r.error();
}

// A file whose IFD0 holds `n` entries written by `fill`.
template <class F>
Craft one_ifd(std::size_t n, F fill, ByteOrder order = ByteOrder::Little, bool big = false) {
    Craft c(order, big);
    // IFD0 directly follows the header, which takes 8 bytes in classic TIFF and 16 in BigTIFF.
    c.header(big ? 16 : 8);
    c.count(n);
    // The callback has to write exactly n entries, because the count is already in place and the
    // next link follows straight after.
    fill(c);
    c.next(0);
    return c;
}

}  // namespace

// The offset, tag number or detail given to each factory has to appear in the message.
TEST(TiffError, Texts) {
    EXPECT_EQ(TiffError::bad_header().message(), "not a TIFF stream (bad header)");
    EXPECT_EQ(TiffError::truncated(4).message(), "data truncated at offset 4");
    EXPECT_EQ(TiffError::invalid("IFD loop at 8").message(), "invalid TIFF structure: IFD loop at 8");
    EXPECT_EQ(TiffError::limit("IFD count").message(), "resource limit exceeded: IFD count");
    EXPECT_EQ(TiffError::missing_tag(273).message(), "missing required tag 273");
}

TEST(Header, Table) {
    // Cases with NULs inside pass a length to std::string, since a bare literal would stop at the
    // first NUL. A truncated error names the start of the field that could not be read, not the
    // end of the input: 7 bytes of a classic header report 4, where the IFD offset begins, and 12
    // bytes of a BigTIFF header report 8.
    struct Case { std::string bytes; TiffError error; };
    const std::vector<Case> cases = {
        {"", TiffError::bad_header()},
        {"I", TiffError::bad_header()},
        {"IM*\0", TiffError::bad_header()},
        {"XX*\0\x08\0\0\0", TiffError::bad_header()},
        {"II*", TiffError::bad_header()},  // fewer than 4 bytes
        {std::string("II*\0\x08\0\0", 7), TiffError::truncated(4)},
        {std::string("II+\0", 4), TiffError::truncated(4)},
        {std::string("II+\0\x08", 5), TiffError::truncated(4)},
        {std::string("II+\0\x08\0", 6), TiffError::truncated(6)},
        {std::string("II+\0\x08\0\0", 7), TiffError::truncated(6)},
        {std::string("II+\0\x04\0\0\0\x10\0\0\0\0\0\0\0", 16), TiffError::bad_header()},  // offset size 4
        {std::string("II+\0\x08\0\x01\0\x10\0\0\0\0\0\0\0", 16), TiffError::bad_header()},
        {std::string("MM\0+\0\x08\0\0\0\0\0\0", 12), TiffError::truncated(8)},
        {std::string("II\x2c\0\x08\0\0\0", 8), TiffError::bad_header()},
        {std::string("II*\0\0\0\0\0", 8), TiffError::invalid("no IFDs")},
    };
    for (const Case& c : cases) {
        const auto b = bytes_of(c.bytes);
        EXPECT_EQ(parse_error(b), c.error) << "bytes of length " << c.bytes.size();
    }
}

TEST(Header, MakerMagicsAreVariants) {
    // Each magic is tried in both byte orders. It is accepted under the default limits and refused
    // as a bad header once variants are off.
    for (const std::uint16_t magic : {85, 0x4F52, 0x5352}) {
        for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
            Craft c(order);
            c.header(8, magic);
            c.ifd({{256, 7}}, 0);
            const auto t = Tiff::parse(c.bytes());
            ASSERT_TRUE(t.has_value()) << magic;
            EXPECT_EQ(t->ifds[0].u16(256), 7);
            EXPECT_EQ(t->order, order);
            Limits strict;
            strict.variants = false;
            EXPECT_EQ(parse_error(c.bytes(), strict), TiffError::bad_header());
            // Sniffing recognises these magics as well; the second member of the pair is the
            // BigTIFF flag.
            EXPECT_EQ(Tiff::sniff(c.bytes()), std::pair(order, false));
        }
    }
    // "RO" read little-endian is the ORF magic 0x4F52.
    const auto orf = bytes_of(std::string("IIRO\x08\0\0\0", 8));
    // The stream ends at 8, just where its first IFD should start, so only the header is read
    // here; a full parse would find no IFD.
    EXPECT_TRUE(reader::header_with(orf, true).has_value());
}

TEST(Header, Sniff) {
    Craft big(ByteOrder::Big, true);
    // A header alone is enough for sniffing, which does not need a readable IFD behind it.
    big.header(16);
    EXPECT_EQ(Tiff::sniff(big.bytes()), std::pair(ByteOrder::Big, true));
    EXPECT_FALSE(Tiff::sniff(bytes_of("II*\0\x08")).has_value());
    // These bytes open a JPEG stream.
    EXPECT_FALSE(Tiff::sniff(bytes_of("\xFF\xD8\xFF\xE0")).has_value());
}

TEST(Chain, EmptyIfd) {
    Craft c;
    c.header(8);
    c.count(0);
    c.next(0);
    // An empty first IFD is an error, while the empty second IFD below just ends the chain and
    // leaves the first usable.
    EXPECT_EQ(parse_error(c.bytes()), TiffError::invalid("empty IFD at 8"));

    Craft two;
    two.header(8);
    // One classic IFD with one entry takes 2 bytes of count, 12 of entry and 4 of link, so the
    // second starts at 8 + 18 = 26.
    const std::size_t ifd1 = 8 + two.ifd_size(1);
    two.ifd({{256, 1}}, ifd1);
    two.count(0);
    two.next(0);
    const auto t = Tiff::parse(two.bytes());
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->ifds.size(), 1u);
}

TEST(Chain, FirstIfdUnreadable) {
    Craft c;
    c.header(1000);
    EXPECT_EQ(parse_error(c.bytes()), TiffError::truncated(1000));
    Craft cut;  // count says 3 entries but none fits
    cut.header(8);
    cut.count(3);
    cut.raw({1, 2, 3});
    // The count at 8 can be read, but the 3 bytes after it hold no whole entry. The error names
    // the IFD's own start, not the first entry at 10.
    EXPECT_EQ(parse_error(cut.bytes()), TiffError::truncated(8));
}

TEST(Chain, LoopBackEndsChain) {
    Craft c;
    c.header(8);
    const std::size_t ifd1 = 8 + c.ifd_size(1);
    c.ifd({{256, 1}}, ifd1);
    // The link leads back to IFD0, which has been visited. The parse keeps both IFDs and ends the
    // chain without an error.
    c.ifd({{256, 2}}, 8);
    const auto t = Tiff::parse(c.bytes());
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->ifds.size(), 2u);
    EXPECT_EQ(t->ifds[1].u16(256), 2);
    EXPECT_EQ(t->ifds[1].offset, ifd1);

    // Reading a single IFD returns its link without following it, so the loop plays no part here.
    const auto self = reader::parse_ifd_at(c.bytes(), 8, ByteOrder::Little, 0, false, Limits{});
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->next, ifd1);
}

TEST(Chain, SubIfdSharedWithNextIsReadOnce) {
    Craft c;
    c.header(8);
    const std::size_t sub = 8 + c.ifd_size(2);
    c.count(2);
    c.short_entry(256, 1);
    // The same position is named twice, as a sub-IFD of IFD0 and as its next link. Children are
    // read before the link is followed, so the IFD ends up under sub_ifds and the chain stays at
    // one.
    c.entry(330, 4, 1, sub);
    c.next(sub);
    c.ifd({{256, 9}}, 0);
    const auto t = Tiff::parse(c.bytes());
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->ifds.size(), 1u);
    ASSERT_EQ(t->ifds[0].sub_ifds.size(), 1u);
    EXPECT_EQ(t->ifds[0].sub_ifds[0].u16(256), 9);
}

TEST(Chain, ManyIfdsStopAtLimit) {
    // A chain of 1100 one-entry IFDs: the 1025th position visited is left out.
    Craft c;
    c.header(8);
    const std::size_t each = c.ifd_size(1);
    // IFD i starts at 8 + 18 * i and links to the one right behind it; the last link is 0.
    for (std::size_t i = 0; i < 1100; ++i) c.ifd({{256, static_cast<std::uint16_t>(i)}}, i + 1 < 1100 ? 8 + (i + 1) * each : 0);
    const auto t = Tiff::parse(c.bytes());
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->ifds.size(), 1024u);
    Limits few;
    few.max_ifds = 5;
    // Reaching the limit is not an error: the parse still succeeds and returns the IFDs read so
    // far.
    EXPECT_EQ(Tiff::parse_with(c.bytes(), few)->ifds.size(), 5u);
}

TEST(Chain, NestingDepth) {
    // IFD0 -> EXIF -> EXIF -> ... twelve levels of pointers, each IFD holding a pointer to the next.
    Craft c;
    c.header(8);
    const std::size_t each = c.ifd_size(2);
    for (std::size_t level = 0; level <= 12; ++level) {
        c.count(2);
        c.short_entry(256, static_cast<std::uint16_t>(level));
        // Every level takes 2 + 2 * 12 + 4 = 30 bytes, so the pointer names the IFD written next.
        // The last one, at level 12, leads to 8 + 13 * 30 = 398, where the closing one-entry IFD
        // is written.
        c.entry(34665, 4, 1, 8 + (level + 1) * each);
        c.next(0);
    }
    c.count(1);
    c.short_entry(256, 99);
    c.next(0);
    const auto t = Tiff::parse(c.bytes());
    ASSERT_TRUE(t.has_value());
    std::size_t depth = 0;
    // Counts the links followed from IFD0, so IFD0 itself is not included; all_ifds below gives
    // one more.
    for (const Ifd* ifd = &t->ifds[0]; ifd->exif; ifd = ifd->exif.get()) ++depth;
    EXPECT_EQ(depth, 10u);  // depth 10 read, depth 11 left out
    EXPECT_EQ(t->all_ifds().size(), 11u);
}

TEST(Entries, DuplicatesBadTypesAndCounts) {
    const auto c = one_ifd(6, [](Craft& c) {
        c.short_entry(256, 1);
        c.entry(300, 14, 1, 0);  // not a type
        c.short_entry(256, 2);
        c.entry(301, 0, 1, 0);
        c.entry(302, 3, 0, 0xFFFF);  // count 0
        c.entry(257, 4, 1, 70000);
    });
    const auto t = Tiff::parse(c.bytes());
    ASSERT_TRUE(t.has_value());
    const Ifd& ifd = t->ifds[0];
    // Tags 256, 257 and 302 remain: the two bad types and the second 256 are gone. The result is
    // sorted by tag, as 257 comes second although it was written last.
    ASSERT_EQ(ifd.entries.size(), 3u);
    EXPECT_EQ(ifd.entries[0].tag, 256);
    EXPECT_EQ(ifd.entries[1].tag, 257);
    EXPECT_EQ(ifd.u32(256), 1u);  // first in file order wins
    EXPECT_FALSE(ifd.contains(300));
    EXPECT_FALSE(ifd.contains(301));
    EXPECT_TRUE(ifd.contains(302));
    // An entry with count 0 is kept but has no first value to return.
    EXPECT_FALSE(ifd.u16(302).has_value());
    // The sum is the header, the entry count, the four entries before this one, and the 8 bytes of
    // tag, type and count that precede the value field.
    EXPECT_EQ(ifd.get(302)->offset, 8u + 2 + 4 * 12 + 8);  // its own value field
    // 70000 does not fit in 16 bits and is clamped to 65535, not wrapped to 4464.
    EXPECT_EQ(ifd.u16(257), 65535);
    EXPECT_EQ(ifd.u32(257), 70000u);

    const auto all_bad = one_ifd(2, [](Craft& c) {
        c.entry(300, 15, 1, 0);
        c.entry(301, 19, 1, 0);
    });
    const auto t2 = Tiff::parse(all_bad.bytes());
    ASSERT_TRUE(t2.has_value());
    // Losing every entry to a bad type is not the same as a declared count of 0: the IFD remains,
    // with an empty list.
    EXPECT_TRUE(t2->ifds[0].entries.empty());
}

TEST(Entries, MaxEntriesCutsIfdAndChain) {
    Craft c;
    c.header(8);
    c.count(10000);
    for (std::uint16_t i = 0; i < 10000; ++i) c.short_entry(i, i);
    c.next(8);  // never read
    const auto t = Tiff::parse(c.bytes());
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->ifds.size(), 1u);
    // The default limit is 8192 entries. Those past it are left out, and the parse still succeeds.
    EXPECT_EQ(t->ifds[0].entries.size(), 8192u);
    EXPECT_EQ(t->ifds[0].entries.back().tag, 8191);

    const auto d = reader::directory_entries(c.bytes(), 8, ByteOrder::Little, false, 8192);
    ASSERT_TRUE(d.has_value());
    // The declared count is reported unchanged beside the number that will be read, so a caller
    // can tell that entries were cut. The first entry follows the 2-byte count at 8.
    EXPECT_EQ(d->declared, 10000u);
    EXPECT_EQ(d->to_read, 8192u);
    EXPECT_EQ(d->first_entry, 10u);
}

TEST(Entries, InputEndCutsEntries) {
    Craft c;
    c.header(8);
    c.count(5);
    c.short_entry(256, 1);
    c.short_entry(257, 2);
    c.raw({1, 2, 3});
    const auto t = Tiff::parse(c.bytes());
    ASSERT_TRUE(t.has_value());
    // Two whole entries fit before the input ends. They are kept although five were declared, and
    // the 3 bytes left over are ignored.
    EXPECT_EQ(t->ifds[0].entries.size(), 2u);
}

TEST(Entries, InlineOrOutOfLine) {
    // Classic: SHORT x2 inline, SHORT x3 at an offset. BigTIFF: SHORT x4 inline.
    Craft c;
    c.header(8);
    const std::size_t data = 8 + c.ifd_size(2);
    c.count(2);
    // Written field by field because two SHORTs fill the 4-byte value field themselves.
    c.u16(258), c.u16(3), c.u32(2), c.u16(8), c.u16(9);
    // Three SHORTs need 6 bytes, more than the field holds, so it carries the offset 8 + 30 = 38,
    // where the values follow the IFD.
    c.entry(259, 3, 3, data);
    c.next(0);
    c.u16(5), c.u16(6), c.u16(7);
    const auto t = Tiff::parse(c.bytes());
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->ifds[0].u64s(258), (std::vector<std::uint64_t>{8, 9}));
    EXPECT_EQ(t->ifds[0].u64s(259), (std::vector<std::uint64_t>{5, 6, 7}));
    EXPECT_EQ(t->ifds[0].get(259)->offset, data);

    Craft b(ByteOrder::Big, true);
    b.header(16);
    b.count(1);
    // The BigTIFF value field has 8 bytes, just enough for four SHORTs.
    b.u16(258), b.u16(3), b.u64(4), b.u16(1), b.u16(2), b.u16(3), b.u16(4);
    b.next(0);
    const auto tb = Tiff::parse(b.bytes());
    ASSERT_TRUE(tb.has_value());
    EXPECT_TRUE(tb->bigtiff);
    EXPECT_EQ(tb->ifds[0].u64s(258), (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

TEST(Entries, OutOfBoundsValuesDropped) {
    const auto c = one_ifd(4, [](Craft& c) {
        c.entry(256, 4, 2, 0xFFFFFFF0u);             // past the end
        c.entry(257, 4, 0x40000000u, 8);             // far too long
        c.entry(258, 12, 0xFFFFFFFFu, 8);            // length beyond input
        c.short_entry(259, 5);
    });
    const auto t = Tiff::parse(c.bytes());
    ASSERT_TRUE(t.has_value());
    // A value that cannot be read costs only its own entry; the good one after the three bad ones
    // survives and the parse succeeds.
    ASSERT_EQ(t->ifds[0].entries.size(), 1u);
    EXPECT_EQ(t->ifds[0].u16(259), 5);

    // BigTIFF count whose byte length overflows 64 bits gives no span.
    Craft b(ByteOrder::Little, true);
    b.header(16);
    b.count(1);
    // The entry's position has to be taken before it is written, because entry_span is given the
    // place where the entry starts.
    const std::size_t at = b.size();
    // Type 12 is DOUBLE, 8 bytes each. The length is 2^64 + 8, which would wrap to 8 in 64 bits
    // and pass for a value that fits inline.
    b.entry(256, 12, 0x2000000000000001ull, 0);
    b.next(0);
    EXPECT_FALSE(reader::entry_span(b.bytes(), at, ByteOrder::Little, true, 0).has_value());
    // A base that overflows with the offset gives no span.
    EXPECT_FALSE(reader::entry_span(c.bytes(), 8 + 2, ByteOrder::Little, false, ~0ull - 4).has_value());
}

TEST(Entries, ValueBudget) {
    // Twenty entries point at one 4000-byte block; a budget of 10000 keeps the first two
    // and then only the small entries that still fit.
    Craft c;
    c.header(8);
    const std::size_t n = 21;
    const std::size_t data = 8 + c.ifd_size(n);
    c.count(n);
    for (std::uint16_t i = 0; i < 20; ++i) c.entry(static_cast<std::uint16_t>(1000 + i), 1, 4000, data);
    c.short_entry(2000, 1);
    c.next(0);
    c.pad_to(data + 4000);
    Limits limits;
    // Every reference is charged in full even though the block is shared. Two make 8000, a third
    // would make 12000 and is dropped, and the 2 bytes of tag 2000 still fit.
    limits.max_bytes = 10000;
    const auto t = Tiff::parse_with(c.bytes(), limits);
    ASSERT_TRUE(t.has_value());
    EXPECT_TRUE(t->ifds[0].contains(1000));
    EXPECT_TRUE(t->ifds[0].contains(1001));
    EXPECT_FALSE(t->ifds[0].contains(1002));
    EXPECT_TRUE(t->ifds[0].contains(2000));

    // Default budget: 8 x length + 1 MiB decoded bytes. 400 references to a 4000-byte block
    // in a file of about 9 KB decode to at most 1,048,576 + 8 x 9 KB bytes.
    Craft many;
    many.header(8);
    const std::size_t m = 400;
    const std::size_t block = 8 + many.ifd_size(m);
    many.count(m);
    for (std::uint16_t i = 0; i < m; ++i) many.entry(static_cast<std::uint16_t>(1000 + i), 1, 4000, block);
    many.next(0);
    many.pad_to(block + 4000);
    const auto tm = Tiff::parse(many.bytes());
    ASSERT_TRUE(tm.has_value());
    const std::size_t budget = many.size() * 8 + (1u << 20);
    // The file has 8 + 4806 + 4000 = 8814 bytes, so the budget is 70,512 + 1,048,576 = 1,119,088
    // and 279 of the 400 entries are kept.
    EXPECT_EQ(tm->ifds[0].entries.size(), budget / 4000);
}

TEST(Values, Conversions) {
    const Value slong = Value::SLong{{-5, 4, -1, 7}};
    EXPECT_FALSE(slong.get_u64(0).has_value());
    EXPECT_EQ(slong.get_i64(0), -5);
    EXPECT_EQ(slong.get_f64(0), -5.0);
    // The vector ends at the first element that does not convert. Here that is the leading -5, so
    // nothing is left; below, {4, -1, 7} keeps the 4.
    EXPECT_TRUE(slong.to_u64_vec().empty());
    const Value slong2 = Value::SLong{{4, -1, 7}};
    EXPECT_EQ(slong2.to_u64_vec(), (std::vector<std::uint64_t>{4}));

    const Value big = Value::Long8{{0xFFFFFFFFFFFFFFFFull}};
    EXPECT_EQ(big.get_u64(0), 0xFFFFFFFFFFFFFFFFull);
    // The value exceeds the signed maximum and is refused, not turned into -1.
    EXPECT_FALSE(big.get_i64(0).has_value());

    const Value ratio = Value::Rational{{{3, 0}, {1, 4}}};
    // A zero denominator gives no value instead of infinity.
    EXPECT_FALSE(ratio.get_f64(0).has_value());
    EXPECT_EQ(ratio.get_f64(1), 0.25);
    EXPECT_FALSE(ratio.get_u64(0).has_value());
    EXPECT_EQ(Value(Value::SRational{{{-1, 2}}}).get_f64(0), -0.5);
    EXPECT_EQ(Value(Value::Float{{1.5f}}).get_f64(0), 1.5);
    // Text is not parsed as a number, even when it holds digits.
    EXPECT_FALSE(Value(Value::Ascii{"12"}).get_u64(0).has_value());
    EXPECT_FALSE(Value(Value::Short{{1}}).get_u64(1).has_value());
    // The count of a string includes its closing NUL, so three characters count as 4.
    EXPECT_EQ(Value(Value::Ascii{"abc"}).count(), 4u);
    EXPECT_EQ(Value(Value::Short{{1, 2}}).count(), 2u);
}

TEST(Values, IfdAccessors) {
    Ifd ifd;
    // Built by hand, in ascending tag order like the entries a parse returns.
    ifd.entries = {
        {254, Value::SLong{{-5}}, 0},
        {256, Value::Long{{70000}}, 0},
        {257, Value::Rational{{{3, 0}, {1, 2}}}, 0},
        {270, Value::Ascii{"Camera  "}, 0},
        {271, Value::Ascii{"   "}, 0},
        {272, Value::Undefined{{'a', 'b', 0xFF, ' ', 0, 'z'}}, 0},
        {273, Value::Ascii{"x"}, 0},
        {274, Value::Byte{{'h', 'i', 0xC2, 0xA0}}, 0},
    };
    EXPECT_EQ(ifd.u16(256), 65535);
    EXPECT_FALSE(ifd.u64(254).has_value());
    EXPECT_EQ(ifd.i64(254), -5);
    EXPECT_FALSE(ifd.f64(257).has_value());
    // The single-value accessor gives nothing for 3/0, but the list puts 0.0 in its place, so
    // later elements keep their positions.
    EXPECT_EQ(ifd.f64s(257), (std::vector<double>{0.0, 0.5}));
    // A tag that is present but not numeric gives an empty list, while an absent tag such as 999
    // gives no list at all.
    EXPECT_EQ(ifd.f64s(273), std::vector<double>{});
    EXPECT_EQ(ifd.u64s(273), std::vector<std::uint64_t>{});
    EXPECT_FALSE(ifd.f64s(999).has_value());
    EXPECT_EQ(ifd.string(270), "Camera");
    // Text that is nothing but blanks counts as absent.
    EXPECT_FALSE(ifd.string(271).has_value());
    EXPECT_EQ(ifd.string(272), "ab\xEF\xBF\xBD");  // invalid byte replaced, stops at NUL, trailing space gone
    EXPECT_EQ(ifd.string(274), "hi");               // no-break space is white space
    EXPECT_FALSE(ifd.string(256).has_value());
    // The bytes of a text value leave out the closing NUL that its count includes.
    EXPECT_EQ(ifd.bytes(273)->size(), 1u);
    EXPECT_FALSE(ifd.bytes(256).has_value());
}

TEST(Values, DecodeAscii) {
    // "ab\0c" keeps only the first string; its count stays that of the stored text.
    const std::string s("ab\0c", 4);
    const auto v = reader::decode(ByteOrder::Little, Type::Ascii, std::span(reinterpret_cast<const std::uint8_t*>(s.data()), 4));
    EXPECT_EQ(v, Value(Value::Ascii{"ab"}));
    const std::uint8_t be[] = {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 1};
    EXPECT_EQ(reader::decode(ByteOrder::Big, Type::Rational, be), Value(Value::Rational{{{0x12345678u, 1u}}}));
    // Only the first four bytes are passed, which makes two values: 12 34 read little-endian is
    // 0x3412.
    EXPECT_EQ(reader::decode(ByteOrder::Little, Type::SShort, std::span(be, 4)), Value(Value::SShort{{0x3412, 0x7856}}));
    EXPECT_EQ(reader::decode(ByteOrder::Big, Type::Double, be).get_f64(0).has_value(), true);
}

TEST(Tree, FindWalkAndChildren) {
    // IFD0 (no Make) -> EXIF (Make "E"); IFD1 with Make "B" and a sub-IFD with Make "S".
    Craft c;
    c.header(8);
    // The offsets come to 8, 38, 56 and 86. The IFDs have to be written below in this same order,
    // or the pointers would miss them.
    const std::size_t ifd0 = 8, exif = ifd0 + c.ifd_size(2), ifd1 = exif + c.ifd_size(1), sub = ifd1 + c.ifd_size(2);
    c.count(2);
    c.short_entry(256, 1);
    // Type 13 (IFD) is accepted for a child pointer, as LONG is for tag 330 further down.
    c.entry(34665, 13, 1, exif);
    c.next(ifd1);
    c.ifd({{271, 10}}, 0);
    c.count(2);
    c.short_entry(271, 20);
    c.entry(330, 4, 1, sub);
    c.next(0);
    c.ifd({{271, 30}, {272, 31}}, 0);
    const auto t = Tiff::parse(c.bytes());
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->ifds.size(), 2u);
    // The walk lists each IFD, then its children, then the next IFD of the chain. The searches by
    // tag below follow this order.
    const auto all = t->all_ifds();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0]->offset, ifd0);
    EXPECT_EQ(all[1]->offset, exif);
    EXPECT_EQ(all[2]->offset, ifd1);
    EXPECT_EQ(all[3]->offset, sub);
    EXPECT_EQ(t->exif()->offset, exif);
    EXPECT_EQ(t->gps(), nullptr);
    EXPECT_EQ(t->find(271)->get_u64(0), 10u);  // the EXIF IFD comes before IFD1
    EXPECT_EQ(t->find(272)->get_u64(0), 31u);
    EXPECT_EQ(t->find(999), nullptr);

    Limits flat;
    flat.follow_children = false;
    const auto tf = Tiff::parse_with(c.bytes(), flat);
    ASSERT_TRUE(tf.has_value());
    // With children not followed, only the two IFDs of the main chain remain.
    EXPECT_EQ(tf->all_ifds().size(), 2u);

    // A copy of the tree is deep.
    Tiff copy = *t;
    // The copy owns a child of its own at a different address, with equal entries.
    EXPECT_NE(copy.ifds[0].exif.get(), t->ifds[0].exif.get());
    EXPECT_EQ(copy.ifds[0].exif->entries, t->ifds[0].exif->entries);
}

TEST(Tree, MakeInIfd0Wins) {
    Craft c;
    c.header(8);
    const std::size_t ifd1 = 8 + c.ifd_size(1);
    c.ifd({{271, 1}}, ifd1);
    c.ifd({{271, 2}}, 0);
    EXPECT_EQ(Tiff::parse(c.bytes())->find(271)->get_u64(0), 1u);
}

TEST(Tree, ParseIfdAtWithBase) {
    // An IFD at 100 whose out-of-line value counts from base 90.
    Craft c;
    c.pad_to(100);
    c.count(1);
    // Three SHORTs lie out of line at base 90 plus 30, which is 120, where they are written below.
    c.entry(258, 3, 3, 30);
    c.next(50);
    c.pad_to(120);
    c.u16(1), c.u16(2), c.u16(3);
    const auto r = reader::parse_ifd_at(c.bytes(), 100, ByteOrder::Little, 90, false, Limits{});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->ifd.u64s(258), (std::vector<std::uint64_t>{1, 2, 3}));
    // The next link counts from the base as well: 90 + 50 = 140. That is past the end of this
    // stream, which does no harm because the link is returned without being followed.
    EXPECT_EQ(r->next, 140u);
}

TEST(Entries, OverlappingIfdsAreBounded) {
    // IFD0 holds 8191 SHORT entries whose value-field padding reads as an entry count of
    // 8191, and SubIFDs naming 1000 positions inside its own entry list: every such "IFD"
    // re-reads almost all of IFD0's entries. The entries kept over the whole parse stay
    // within a small multiple of the file size instead of growing to millions.
    Craft c;
    c.header(8);
    const std::size_t n = 8191, subs = 1000;
    const std::size_t list = 8 + c.ifd_size(n);
    c.count(n);
    c.entry(330, 4, subs, list);
    for (std::uint16_t i = 1; i < n; ++i) {
        // Tag 330 is skipped so that it stays unique. The value and the 8191 behind it fill the
        // 4-byte field, and that last half is what a misplaced IFD reads as its count.
        c.u16(static_cast<std::uint16_t>(i < 330 ? i : i + 1)), c.u16(3), c.u32(1), c.u16(i), c.u16(8191);
    }
    c.next(0);
    // Position 8 + 12 * k is the last two bytes before entry k. From k = 2 on these hold 8191; for
    // k = 1 they are the upper half of the list offset 98306 and read as 1.
    for (std::size_t k = 1; k <= subs; ++k) c.u32(8 + 12 * k);
    const auto t = Tiff::parse(c.bytes());
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->ifds[0].entries.size(), n);
    std::size_t total = 0;
    for (const Ifd* ifd : t->all_ifds()) total += ifd->entries.size();
    // The file has 102,306 bytes, so the bound is 12,788 + 65,536 = 78,324 entries. Reading each
    // of the thousand positions in full would give more than 7 million.
    EXPECT_LE(total, c.size() / 8 + 65536);
    // The bound must not be met by dropping the children altogether.
    EXPECT_GT(t->ifds[0].sub_ifds.size(), 0u);
}
