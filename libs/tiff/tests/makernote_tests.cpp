/*
 * Checks that maker notes are recognised by their opening bytes, and that each kind gets the right
 * byte order, offset base and IFD position. A helper builds a file with a head and a tiny IFD, and
 * the parser is given the note's start and length within the whole file. The later tests cover
 * notes that are too short, misleading or unreadable.
 */
#include <gtest/gtest.h>

#include <string>

#include "craft.h"
#include "zorva/tiff/makernote.h"

using namespace zorva::tiff;
using zorva::tiff::test::Craft;

namespace {

// Not zero, so that a base at the file start (0) differs from one at the note start (100).
constexpr std::size_t kStart = 100;

// A file of `order` whose maker note starts at 100 with `head`; an IFD (one SHORT 7, or
// `value` when given) is placed at 100 + `ifd_at`, written in `ifd_order`.
Craft note(const std::string& head, std::size_t ifd_at, ByteOrder order, ByteOrder ifd_order, std::uint16_t value = 7) {
    Craft c(order);
    c.pad_to(kStart);
    c.text(head);
    // The head must not be longer than ifd_at, because padding is a resize and would cut it.
    c.pad_to(kStart + ifd_at);
    // Built apart because its byte order may differ from the file's. It can be copied to any
    // place, since its one value is inline and it holds no offsets.
    Craft ifd(ifd_order);
    ifd.ifd({{1, value}}, 0);
    c.b.insert(c.b.end(), ifd.b.begin(), ifd.b.end());
    c.pad_to(c.size() + 32);
    return c;
}

// The base is the absolute position from which the note's own offsets count.
struct Want { MakerNoteKind kind; ByteOrder order; std::uint64_t base; };

}  // namespace

TEST(MakerNote, Headers) {
    using K = MakerNoteKind;
    const auto L = ByteOrder::Little, B = ByteOrder::Big;
    struct Case { std::string head; std::size_t ifd_at; ByteOrder file, ifd; Want want; };
    // Explicit lengths keep the NULs inside the heads. In the first case an inner TIFF header
    // starts 10 bytes in and its link is 8, so the IFD is at 100 + 10 + 8 = 118. The Fujifilm head
    // stores the offset 12 in little-endian even in a big-endian file. The "XY" head names no byte
    // order, so the file's order is used.
    const std::vector<Case> cases = {
        {std::string("Nikon\0\x02\0\0\0MM\0*\0\0\0\x08", 18), 18, L, B, {K::NikonTiff, B, kStart + 10}},
        {std::string("Nikon\0\x01\0", 8), 8, B, B, {K::NikonShort, B, 0}},
        {"SONY DSC \0\0\0", 12, L, L, {K::Sony, L, 0}},
        {std::string("VHAB     \0", 10), 12, L, L, {K::Sony, L, 0}},
        {std::string("FUJIFILM\x0c\0\0\0", 12), 12, B, L, {K::Fujifilm, L, kStart}},
        {std::string("OLYMPUS\0MM", 10), 12, L, B, {K::OlympusNew, B, kStart}},
        {std::string("OLYMPUS\0XY", 10), 12, B, B, {K::OlympusNew, B, kStart}},
        {std::string("OM SYSTEM\0\0\0II", 14), 16, B, L, {K::OlympusNew, L, kStart}},
        {std::string("EPSON\0\x01\0", 8), 8, L, L, {K::MakerShort, L, 0}},
        {std::string("Panasonic\0\0\0", 12), 12, L, L, {K::Panasonic, L, 0}},
        {std::string("AOC\0MM", 6), 6, L, B, {K::PentaxAoc, B, 0}},
        {std::string("PENTAX \0II", 10), 10, B, L, {K::PentaxLong, L, kStart}},
        {"", 0, L, L, {K::Plain, L, 0}},
    };
    for (const Case& c : cases) {
        const Craft f = note(c.head, c.ifd_at, c.file, c.ifd);
        const auto m = parse_makernote(f.bytes(), kStart, f.size() - kStart, c.file, "Any");
        ASSERT_TRUE(m.has_value()) << c.head;
        EXPECT_EQ(m->kind, c.want.kind) << c.head;
        EXPECT_EQ(m->order, c.want.order) << c.head;
        EXPECT_EQ(m->base, c.want.base) << c.head;
        // Reading the value back also checks the byte order: 7 with its bytes swapped would be
        // 1792.
        EXPECT_EQ(m->ifd.u16(1), 7) << c.head;
        EXPECT_EQ(m->ifd.offset, kStart + c.ifd_at) << c.head;
    }
}

TEST(MakerNote, ShortWindows) {
    // Five bytes "SONY?" with an IFD at +12 outside the window; "AOC\0" of 5 bytes reads at +6
    // in the enclosing order.
    const Craft sony = note("SONYx", 12, ByteOrder::Little, ByteOrder::Little);
    // The length covers just the head, yet the IFD at 112 is found, so it may lie beyond the note
    // as long as the file contains it.
    const auto s = parse_makernote(sony.bytes(), kStart, 5, ByteOrder::Little);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->kind, MakerNoteKind::Sony);
    const Craft aoc = note(std::string("AOC\0M", 5), 6, ByteOrder::Big, ByteOrder::Big);
    const auto a = parse_makernote(aoc.bytes(), kStart, 5, ByteOrder::Big);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->kind, MakerNoteKind::PentaxAoc);
    EXPECT_EQ(a->order, ByteOrder::Big);

    const Craft nikon = note(std::string("Nikon\0", 6), 8, ByteOrder::Little, ByteOrder::Little);
    // Six bytes hold the name but not the version bytes that follow it.
    EXPECT_FALSE(parse_makernote(nikon.bytes(), kStart, 6, ByteOrder::Little).has_value());
    EXPECT_FALSE(parse_makernote(nikon.bytes(), nikon.size() + 1, 6, ByteOrder::Little).has_value());
    // A start of 100 plus this length would wrap round to 99, so it must be refused and not pass
    // as a small range.
    EXPECT_FALSE(parse_makernote(nikon.bytes(), kStart, ~0ull, ByteOrder::Little).has_value());
    const Craft fuji = note("FUJIFILM", 12, ByteOrder::Little, ByteOrder::Little);
    // The IFD offset takes bytes 8 to 11 of the head, and a window of 10 bytes ends inside it.
    EXPECT_FALSE(parse_makernote(fuji.bytes(), kStart, 10, ByteOrder::Little).has_value());
}

// The long form has a space after the name, and here a NUL stands in its place. Either no result
// or another kind is accepted.
TEST(MakerNote, PentaxWithoutSpaceIsNotPentaxLong) {
    const Craft f = note(std::string("PENTAX\0\0II", 10), 10, ByteOrder::Little, ByteOrder::Little);
    const auto m = parse_makernote(f.bytes(), kStart, f.size() - kStart, ByteOrder::Little);
    EXPECT_TRUE(!m || m->kind != MakerNoteKind::PentaxLong);
}

TEST(MakerNote, SonyFallsBackToPlain) {
    // Read from its first byte the note is an IFD: "SO" is its count and "NY" the tag of a
    // SHORT entry. At +12 stands the entry's padding, a count of 0: the Sony IFD is unreadable.
    Craft c;
    c.pad_to(kStart);
    c.text("SONY");
    // The fields complete the entry begun by "NY": type SHORT, count 1, value 5 and two bytes of
    // padding at 112. "SO" read as a count is 20307, far more entries than the file holds, so the
    // plain reading has to accept a table that is cut off.
    c.u16(3), c.u32(1), c.u16(5), c.u16(0);
    c.pad_to(c.size() + 40);
    const auto m = parse_makernote(c.bytes(), kStart, c.size() - kStart, ByteOrder::Little);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind, MakerNoteKind::Plain);
    EXPECT_EQ(m->base, 0u);
    EXPECT_EQ(m->ifd.u16(0x594E), 5);
}

// Neither 14 nor 0 is a known type code, so no entry can be read. An IFD left without entries must
// not pass as a plain maker note.
TEST(MakerNote, UnreadableEntriesGiveNothing) {
    Craft c;
    c.pad_to(kStart);
    c.count(2);
    c.entry(1, 14, 1, 0);
    c.entry(2, 0, 1, 0);
    c.next(0);
    EXPECT_FALSE(parse_makernote(c.bytes(), kStart, c.size() - kStart, ByteOrder::Little).has_value());
}
