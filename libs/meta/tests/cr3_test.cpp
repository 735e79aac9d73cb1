/*
 * Checks CR3 parsing against files built in memory, so that an expected offset, size or field can
 * be worked out from the helper that wrote it. The helpers nest: box wraps a body in a size and
 * type, the sample table helpers fill a trak, and build joins metadata, tracks, XMP and media data
 * into one file. Other tests hand single boxes or bodies to the lower-level parsers to reach edge
 * values directly. Sample offsets count from the first byte of the file, so they depend on the
 * length of what precedes the media data.
 */
#include "zorva/meta/cr3.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "zorva/meta/container.h"
#include "zorva/meta/extract.h"
#include "zorva/tiff/tiff.h"

namespace zorva::meta::cr3 {
namespace {

using testing::append;
using testing::Bytes;
using testing::put_be16;
using testing::put_be32;

// The size field counts its own eight header bytes, so an empty body gives size 8. The type must
// be exactly four characters, as the size allows for no more and no fewer.
Bytes box(const std::string& type, const Bytes& body) {
    Bytes out;
    put_be32(out, static_cast<std::uint32_t>(body.size() + 8));
    append(out, type);
    append(out, body);
    return out;
}

// The 16 id bytes count as body: a 12-byte payload gives a box size of 8 + 16 + 12 = 36.
Bytes uuid_box(const Bytes& uuid, const Bytes& body) {
    Bytes inner = uuid;
    append(inner, body);
    return box("uuid", inner);
}

const Bytes XMP_UUID{0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8, 0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};
const Bytes CANON_UUID{0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0, 0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

Bytes ftyp() { return box("ftyp", testing::bytes_of("crx \0\0\0\1crx isom")); }

// Byte 25 packs two values, planes in the high half and CFA layout in the low half, so 0x14 is 1
// plane with layout 4. The tests patch this body by byte position, so the fields must keep their
// places. The length is 52, the header size 48 plus the four bytes that end with that field.
Bytes cmp1_body(std::uint8_t planes_cfa = 0x14, std::uint8_t bits = 14, std::uint32_t tile_width = 3000) {
    Bytes b{0, 0};
    put_be16(b, 48);  // header size
    put_be16(b, 0x100);
    put_be16(b, 0);
    put_be32(b, 6000);
    put_be32(b, 4000);
    put_be32(b, tile_width);
    put_be32(b, 4000);
    b.push_back(bits);
    b.push_back(planes_cfa);
    // The low half, 3, comes back as the level count.
    b.push_back(0x13);
    b.push_back(0);
    put_be32(b, 16);
    b.resize(52, 0);
    return b;
}

// The words from byte 16 on count up from 0, so a rectangle shows by its values where it was read.
// Four words make one rectangle: the second is 4, 5, 6, 7 and the fourth is 12, 13, 14, 15.
Bytes iad1_body(std::uint16_t type, std::size_t size) {
    Bytes b{0, 0, 0, 0};
    put_be16(b, 6000);
    put_be16(b, 4000);
    put_be16(b, 0);
    put_be16(b, type);
    b.resize(16, 0);
    for (std::uint16_t i = 0; b.size() < size; ++i) put_be16(b, i);
    // The loop adds two bytes at a time and overshoots an odd size: for 31 it stops at 32, and
    // this cuts the last byte off.
    b.resize(size);
    return b;
}

// The child boxes start after 82 fixed bytes, with the picture width at byte 24 and the height at
// byte 26, both big-endian.
Bytes craw_entry(bool with_jpeg = false) {
    Bytes body(82, 0);
    body[24] = 0x17, body[25] = 0x70;  // 6000
    body[26] = 0x0F, body[27] = 0xA0;  // 4000
    append(body, box("CMP1", cmp1_body()));
    append(body, box("CDI1", [] {
                     // Four bytes stand before the IAD1 box, so a reader has to step over them to
                     // find it.
                     Bytes c{0, 0, 0, 0};
                     append(c, box("IAD1", iad1_body(2, 48)));
                     return c;
                 }()));
    if (with_jpeg) append(body, box("JPEG", {}));
    return box("CRAW", body);
}

Bytes stsd(const Bytes& entry) {
    Bytes b{0, 0, 0, 0};
    put_be32(b, 1);
    append(b, entry);
    return box("stsd", b);
}

// A common size other than 0 holds for each sample and no table follows. With 0 the sizes are
// listed one by one, so first has to be given.
Bytes stsz(std::uint32_t common, std::uint32_t count, std::optional<std::uint32_t> first) {
    Bytes b{0, 0, 0, 0};
    put_be32(b, common);
    put_be32(b, count);
    if (first) put_be32(b, *first);
    return box("stsz", b);
}

// The offset takes eight bytes whatever its value, so changing it never moves the boxes behind it.
// The two passes in build depend on that.
Bytes co64(std::uint64_t offset) {
    Bytes b{0, 0, 0, 0};
    put_be32(b, 1);
    put_be32(b, static_cast<std::uint32_t>(offset >> 32));
    put_be32(b, static_cast<std::uint32_t>(offset));
    return box("co64", b);
}

// The argument is the finished child boxes, joined end to end.
Bytes trak(const Bytes& stbl_children) {
    return box("trak", box("mdia", box("minf", box("stbl", stbl_children))));
}

Bytes cmt(const tiff::IfdBuilder& ifd, tiff::ByteOrder order = tiff::ByteOrder::Big) {
    return testing::tiff_stream(ifd, order);
}

struct Fixture {
    Bytes file;
    // Offset in file of the first byte of the mdat body, where the raw track's sample begins.
    std::size_t sample_at = 0;
};

// A CR3 as the camera lays it out: ftyp, moov (Canon metadata box, tracks), XMP box, mdat.
Fixture build(const Bytes& cmt2_body, std::uint32_t sample_size = 16, bool damaged_offset = false) {
    tiff::IfdBuilder ifd0, exif, gps;
    ifd0.set(271, testing::ascii("Canon")).set(272, testing::ascii("Canon EOS R6")).set(274, testing::shorts({1}));
    // Tag 273 points at image data. It is set here so that the merge test can see it left out.
    ifd0.set(273, testing::shorts({1}));
    // 51 degrees and 30 minutes make the 51.5 that the extract test expects.
    gps.set(1, testing::ascii("N")).set(2, testing::rationals({{51, 1}, {30, 1}, {0, 1}}));
    gps.set(3, testing::ascii("E")).set(4, testing::rationals({{0, 1}, {7, 1}, {30, 1}}));
    Bytes canon;
    append(canon, box("CMT1", cmt(ifd0)));
    // Taken as raw bytes, so a test can pass something that is no TIFF stream.
    append(canon, box("CMT2", cmt2_body));
    append(canon, box("CMT3", testing::bytes_of("maker")));
    // Little-endian, unlike CMT1, so a merge has to bring two byte orders together.
    append(canon, box("CMT4", cmt(gps, tiff::ByteOrder::Little)));
    append(canon, box("THMB", testing::bytes_of("thumb")));

    Fixture f;
    f.file = ftyp();
    // The chunk offset is known once the layout is: build twice.
    for (int pass = 0; pass < 2; ++pass) {
        Bytes stbl1 = stsd(craw_entry());
        append(stbl1, stsz(0, 1, sample_size));
        // The shift moves a 16-byte sample over 8 of its own bytes and 8 of the next sample, which
        // is still inside the file.
        append(stbl1, co64(damaged_offset ? f.sample_at + 8 : f.sample_at));
        Bytes stbl2 = stsd(box("CTMD", Bytes(8, 0)));
        // The common size 40 must match the length that ctmd is padded to below.
        append(stbl2, stsz(40, 1, std::nullopt));
        // The second sample follows the first directly in mdat.
        append(stbl2, co64(f.sample_at + sample_size));
        Bytes moov = uuid_box(CANON_UUID, canon);
        append(moov, trak(stbl1));
        append(moov, trak(stbl2));
        Bytes file = ftyp();
        append(file, box("moov", moov));
        append(file, uuid_box(XMP_UUID, testing::bytes_of("<x:xmpmeta/>")));
        Bytes mdat(sample_size, 0xAB);
        // One CTMD record of type 8 with an EXIF and a maker-note entry, one of type 5.
        Bytes ctmd;
        // The record size covers its 12-byte header and both entries, 34 bytes in all.
        testing::put_le32(ctmd, 12 + 12 + 10);
        ctmd.insert(ctmd.end(), {8, 0, 0, 0, 0, 0, 0, 0});
        // An entry's size includes its own 8 bytes of size and tag: 8 + 4 for "EXIF" here, 8 + 2
        // for "MN" below.
        testing::put_le32(ctmd, 12);
        testing::put_le32(ctmd, 34665);
        append(ctmd, testing::bytes_of("EXIF"));
        testing::put_le32(ctmd, 10);
        testing::put_le32(ctmd, 37500);
        append(ctmd, testing::bytes_of("MN"));
        // Six bytes are just what is left of 40 after the first 34, but a record header alone
        // takes 12.
        testing::put_le32(ctmd, 6);  // too small a record ends the sample
        ctmd.resize(40, 0);
        append(mdat, ctmd);
        // Taken before mdat is appended; the 8 skips its header. The first pass finds this value
        // and the second writes it into co64.
        f.sample_at = file.size() + 8;
        append(file, box("mdat", mdat));
        f.file = file;
    }
    return f;
}

Bytes good_cmt2() {
    tiff::IfdBuilder exif;
    exif.set(33434, testing::rationals({{1, 125}})).set(34855, testing::shorts({800}));
    return cmt(exif);
}

TEST(Cr3, FindsTheMetadataBoxesAndTracks) {
    Fixture f = build(good_cmt2());
    auto cr3 = parse_cr3(f.file);
    ASSERT_TRUE(cr3);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(cr3->cmt[i]) << i;
    ASSERT_TRUE(cr3->thumbnail);
    EXPECT_EQ(Bytes(f.file.begin() + cr3->thumbnail->offset, f.file.begin() + cr3->thumbnail->offset + 5),
              testing::bytes_of("thumb"));
    ASSERT_TRUE(cr3->xmp);
    // The range covers the 12 characters of the packet and leaves out the 16 id bytes before it.
    EXPECT_EQ(cr3->xmp->length, 12u);
    ASSERT_EQ(cr3->tracks.size(), 2u);

    const Cr3Track& raw = cr3->tracks[0];
    EXPECT_EQ(raw.kind, TrackKind::Craw);
    EXPECT_EQ(raw.width, 6000);
    EXPECT_EQ(raw.height, 4000);
    EXPECT_EQ(raw.sample, (ByteRange{f.sample_at, 16}));
    auto comp = raw.compression(f.file);
    ASSERT_TRUE(comp);
    EXPECT_EQ(comp->bits, 14);
    EXPECT_EQ(comp->planes, 1);
    EXPECT_EQ(comp->cfa_layout, 4);
    EXPECT_EQ(comp->levels, 3);
    auto area = raw.image_area(f.file);
    ASSERT_TRUE(area);
    // The IAD1 in craw_entry is type 2 with 48 bytes, enough for four rectangles.
    EXPECT_TRUE(area->fourth_rect);

    EXPECT_EQ(cr3->tracks[1].kind, TrackKind::Other);
    auto timed = cr3->timed_exif(f.file);
    // Both entries come from the one whole record; the short one after it adds nothing.
    ASSERT_EQ(timed.size(), 2u);
    EXPECT_EQ(timed[0].tag, 34665u);
    EXPECT_EQ(timed[0].bytes, testing::bytes_of("EXIF"));
    EXPECT_EQ(timed[0].record_type, 8);
    EXPECT_EQ(timed[1].tag, 37500u);
}

TEST(Cr3, MergedExifAndExtract) {
    Fixture f = build(good_cmt2());
    auto merged = merged_exif(*parse_cr3(f.file), f.file);
    ASSERT_TRUE(merged);
    auto t = tiff::Tiff::parse(*merged);
    ASSERT_TRUE(t);
    // The GPS directory comes from a little-endian stream, yet the merged stream has a single
    // order.
    EXPECT_EQ(t->order, tiff::ByteOrder::Big);
    EXPECT_FALSE(t->ifds[0].contains(273)) << "image data pointers are not copied";
    ASSERT_TRUE(t->exif());
    ASSERT_TRUE(t->gps());

    Metadata md = extract(f.file);
    EXPECT_EQ(md.model, "Canon EOS R6");
    EXPECT_EQ(md.iso, 800u);
    EXPECT_DOUBLE_EQ(*md.exposure_time, 1.0 / 125);
    ASSERT_TRUE(md.gps);
    EXPECT_DOUBLE_EQ(md.gps->latitude, 51.5);
    EXPECT_EQ(container::embedded(f.file).xmp, "<x:xmpmeta/>");
}

TEST(Cr3, DamagedCmt2StillGivesIfd0) {
    Fixture f = build(testing::bytes_of("not a tiff stream"));
    // A broken CMT2 must cost only the Exif directory: the merge still returns a stream with IFD0
    // in it.
    auto t = tiff::Tiff::parse(*merged_exif(*parse_cr3(f.file), f.file));
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->exif());
    EXPECT_EQ(t->ifds[0].string(272), "Canon EOS R6");
}

TEST(Cr3, SampleRunningPastTheEndIsDropped) {
    Fixture f = build(good_cmt2(), 16, true);
    auto cr3 = parse_cr3(f.file);
    ASSERT_TRUE(cr3);
    // The shifted offset still lies inside; a huge size must not.
    EXPECT_TRUE(cr3->tracks[0].sample);
    Fixture g = build(good_cmt2(), 16);
    // mdat is the last box and the CTMD sample its last 40 bytes, so the cut removes exactly that
    // sample.
    g.file.resize(g.file.size() - 40);  // mdat cut: CTMD sample runs past the end
    auto cut = parse_cr3(g.file);
    ASSERT_TRUE(cut);
    // moov is intact; the CTMD track's sample no longer lies inside the file.
    ASSERT_EQ(cut->tracks.size(), 2u);
    // The track itself stays in the list and only its sample is empty, so callers must check the
    // sample before using it.
    EXPECT_FALSE(cut->tracks[1].sample);
    EXPECT_TRUE(cut->timed_exif(g.file).empty());
}

TEST(Cr3, RecognisesOnlyItsBrand) {
    Bytes eleven = ftyp();
    // The brand occupies bytes 8 to 11, so 11 bytes cut off its last character.
    eleven.resize(11);
    EXPECT_FALSE(parse_cr3(eleven));
    // The brand alone is enough for a result; a file without moov gives empty fields, not a
    // failure.
    auto only_ftyp = parse_cr3(ftyp());
    ASSERT_TRUE(only_ftyp);
    EXPECT_TRUE(only_ftyp->tracks.empty());
    EXPECT_FALSE(only_ftyp->cmt[0]);
    Bytes other = ftyp();
    other[8] = 'm';
    EXPECT_FALSE(parse_cr3(other));
}

TEST(Cr3, BoxSizes) {
    Bytes file = box("aaaa", Bytes(4, 0));
    // size 1: a 64-bit size follows the type.
    Bytes large;
    put_be32(large, 1);
    append(large, "bbbb");
    put_be32(large, 0);
    put_be32(large, 20);
    append(large, Bytes(4, 0));
    append(file, large);
    // size 0: to the end of the container.
    Bytes rest;
    put_be32(rest, 0);
    append(rest, "cccc");
    append(rest, Bytes(10, 0));
    append(file, rest);
    std::uint32_t budget = BOX_BUDGET;
    auto all = boxes(file, 0, file.size(), budget);
    ASSERT_EQ(all.size(), 3u);
    // The first box ends at 12, and a 64-bit size makes the header 4 + 4 + 8 = 16 bytes. With size
    // 20 the box ends at 32.
    EXPECT_EQ(all[1].body_start, 12u + 16);
    EXPECT_EQ(all[1].end, 32u);
    EXPECT_EQ(all[2].end, file.size());
    // The budget is passed by reference and drops by one for each box found, which is why it is
    // reset before each call below.
    EXPECT_EQ(budget, BOX_BUDGET - 3);

    Bytes tiny;
    put_be32(tiny, 4);  // smaller than its header
    append(tiny, "dddd");
    Bytes bad = box("aaaa", {});
    append(bad, tiny);
    append(bad, box("eeee", {}));
    budget = BOX_BUDGET;
    // A bad size leaves no way to find the next box, so the list ends there: "aaaa" is kept and
    // "eeee" is not reached.
    EXPECT_EQ(boxes(bad, 0, bad.size(), budget).size(), 1u);

    Bytes past;
    put_be32(past, 1000);
    append(past, "ffff");
    budget = BOX_BUDGET;
    // A box that claims more than its container holds is left out, not shortened to fit.
    EXPECT_TRUE(boxes(past, 0, past.size(), budget).empty());

    Bytes huge;  // 64-bit size that would overflow the offset
    put_be32(huge, 1);
    append(huge, "gggg");
    put_be32(huge, 0xFFFFFFFF);
    put_be32(huge, 0xFFFFFFF0);
    budget = BOX_BUDGET;
    EXPECT_TRUE(boxes(huge, 0, huge.size(), budget).empty());

    // Eight bytes cannot hold the 16-byte id.
    Bytes short_uuid = box("uuid", Bytes(8, 0));
    budget = BOX_BUDGET;
    EXPECT_TRUE(boxes(short_uuid, 0, short_uuid.size(), budget).empty());
}

TEST(Cr3, BoxBudgetBoundsTheWholeParse) {
    Bytes many;
    for (int i = 0; i < 5000; ++i) append(many, box("free", {}));
    std::uint32_t budget = BOX_BUDGET;
    EXPECT_EQ(boxes(many, 0, many.size(), budget).size(), BOX_BUDGET);
    EXPECT_EQ(budget, 0u);

    // A track nested far deeper than the search goes, and thousands of boxes before moov.
    Bytes deep = box("stbl", stsd(box("CTMD", Bytes(8, 0))));
    for (int i = 0; i < 20; ++i) deep = box(i % 2 ? "mdia" : "minf", deep);
    Bytes file = ftyp();
    append(file, box("moov", box("trak", deep)));
    EXPECT_TRUE(parse_cr3(file)->tracks.empty()) << "beyond depth 12";
    Bytes shallow = box("stbl", stsd(box("CTMD", Bytes(8, 0))));
    for (int i = 0; i < 12; ++i) shallow = box(i % 2 ? "mdia" : "minf", shallow);
    file = ftyp();
    append(file, box("moov", box("trak", shallow)));
    // The track has neither stsz nor co64, so a sample description is enough for it to be listed.
    EXPECT_EQ(parse_cr3(file)->tracks.size(), 1u);
    file = ftyp();
    append(file, many);
    append(file, box("moov", box("trak", shallow)));
    // The same shallow track is lost once the free boxes come first, as one budget serves the
    // whole file.
    EXPECT_TRUE(parse_cr3(file)->tracks.empty()) << "the budget was spent before moov";
}

TEST(Cr3, TrackKindFromTheFirstEntry) {
    auto kind_of = [](const Bytes& entry) {
        Bytes file = ftyp();
        append(file, box("moov", trak(stsd(entry))));
        auto cr3 = parse_cr3(file);
        // An empty optional keeps "no track" apart from a track of kind Other.
        return cr3->tracks.empty() ? std::optional<TrackKind>() : cr3->tracks[0].kind;
    };
    EXPECT_EQ(kind_of(craw_entry()), TrackKind::Craw);
    EXPECT_EQ(kind_of(craw_entry(true)), TrackKind::Craw) << "a CMP1 keeps it raw";
    // With no CMP1 beside it, the JPEG child decides the kind.
    Bytes jpeg_only(82, 0);
    append(jpeg_only, box("JPEG", {}));
    EXPECT_EQ(kind_of(box("CRAW", jpeg_only)), TrackKind::Jpeg);
    // Twenty bytes end before the width at byte 24.
    EXPECT_EQ(kind_of(box("CRAW", Bytes(20, 0))), TrackKind::Other) << "too short for a picture size";
    Bytes file = ftyp();
    // The entry count is 0, so there is no first entry to take a kind from.
    Bytes empty_stsd{0, 0, 0, 0, 0, 0, 0, 0};
    append(file, box("moov", trak(box("stsd", empty_stsd))));
    EXPECT_TRUE(parse_cr3(file)->tracks.empty());
    file = ftyp();
    append(file, box("moov", trak(box("stsz", Bytes(6, 0)))));
    EXPECT_TRUE(parse_cr3(file)->tracks.empty()) << "a short stsz drops the track";
}

TEST(Cr3, CompressionRules) {
    struct Case {
        Bytes body;
        bool ok;
    };
    Bytes extended = cmp1_body();
    extended[32] = 0x80;
    extended.resize(100, 0);
    // Low byte of the big-endian size that starts at byte 52, right after the basic header.
    extended[52 + 3] = 40;  // extended size
    extended[56] = 0x40;
    extended[84] = 12;
    Bytes bad_median = extended;
    Bytes cut = cmp1_body();
    // One byte short of the 52 that the header needs.
    cut.resize(51);
    // Differs from extended in this byte alone, so its rejection can only come from the median
    // bits.
    bad_median[84] = 17;
    const std::vector<Case> cases = {
        {cmp1_body(), true},
        {cmp1_body(0x35), false},  // 3 planes, layout 5
        {cmp1_body(0x15), true},   // 1 plane, any layout
        {cmp1_body(0x14, 0), false},
        {cmp1_body(0x14, 17), false},
        {cmp1_body(0x14, 14, 7000), false},  // tile wider than the image
        {cmp1_body(0x04), false},            // no planes
        {Bytes(3, 0), false},
        {cut, false},
        {extended, true},
        {bad_median, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Cr3Compression::parse(cases[i].body).has_value(), cases[i].ok) << i;
    EXPECT_EQ(Cr3Compression::parse(extended)->median_bits, 12);
}

TEST(Cr3, ImageAreaRules) {
    // Type 2 needs 16 + 4 * 8 = 48 bytes, so 44 cuts into the fourth rectangle.
    EXPECT_FALSE(Cr3ImageArea::parse(iad1_body(2, 44)));
    auto two = Cr3ImageArea::parse(iad1_body(1, 32));
    ASSERT_TRUE(two);
    // Type 1 carries two rectangles, which end at 16 + 2 * 8 = 32.
    EXPECT_FALSE(two->third_rect);
    EXPECT_EQ(two->second_rect, (Cr3Rect{4, 5, 6, 7}));
    auto four = Cr3ImageArea::parse(iad1_body(2, 48));
    ASSERT_TRUE(four);
    EXPECT_EQ(four->fourth_rect, (Cr3Rect{12, 13, 14, 15}));
    Bytes zero = iad1_body(1, 32);
    // Bytes 4 and 5 hold the width, and a zero width is refused.
    zero[4] = zero[5] = 0;
    EXPECT_FALSE(Cr3ImageArea::parse(zero));
    EXPECT_FALSE(Cr3ImageArea::parse(iad1_body(1, 31)));
}

}  // namespace
}  // namespace zorva::meta::cr3
