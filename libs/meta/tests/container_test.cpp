/*
 * Checks how the metadata blocks of an image file (EXIF, XMP, ICC, IPTC) are located and joined
 * for each container format. Small builders assemble segments, chunks and resources byte by byte,
 * and the tests feed them to the walkers for one format or to embedded, which picks the walker
 * from the file's own bytes. embedded_in_place is held to the same results with EXIF referenced
 * instead of copied. Many cases are damaged on purpose, to fix what is kept and where a walk
 * stops. The last test needs ImageMagick, exiftool and a system colour profile.
 */
#include "zorva/meta/container.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "tools.h"
#include "zorva/tiff/tiff.h"

namespace zorva::meta::container {
namespace {

using testing::append;
using testing::Bytes;
using testing::bytes_of;
using testing::put_be16;
using testing::put_be32;

// The NUL is part of the identifier. It is added as a character because a literal converted to
// std::string would stop at it.
const std::string XMP_ID = std::string("http://ns.adobe.com/xap/1.0/") + '\0';
const std::string EXT_ID = std::string("http://ns.adobe.com/xmp/extension/") + '\0';

Bytes xmp_segment(const std::string& packet) {
    Bytes p = bytes_of(XMP_ID);
    append(p, packet);
    return p;
}

// After the identifier come 32 characters shared by all the chunks, the total length and this
// chunk's offset. The total stays at 100000 however little data is given, so a test using it shows
// that pieces are joined although the whole is incomplete.
Bytes extended_chunk(std::uint32_t offset, const std::string& data) {
    Bytes p = bytes_of(EXT_ID);
    append(p, std::string(32, 'G'));
    put_be32(p, 100000);
    put_be32(p, offset);
    append(p, data);
    return p;
}

// seq is the chunk's position in the profile, and the byte after it declares three chunks in all.
Bytes icc_chunk(std::uint8_t seq, const std::string& data) {
    Bytes p = bytes_of(std::string("ICC_PROFILE") + '\0');
    p.push_back(seq);
    p.push_back(3);
    append(p, data);
    return p;
}

// An IPTC object name dataset (2:05).
Bytes title_dataset(const std::string& text) {
    Bytes d{0x1C, 2, 5};
    testing::put_be16(d, static_cast<std::uint32_t>(text.size()));
    append(d, text);
    return d;
}

Bytes resource(std::uint16_t id, const std::string& name, const Bytes& data) {
    Bytes r = bytes_of("8BIM");
    put_be16(r, id);
    r.push_back(static_cast<std::uint8_t>(name.size()));
    append(r, name);
    // The length byte counts towards the field: "ab" takes 3 bytes and needs a pad, "x" takes 2
    // and needs none, and an empty name is one zero byte plus a pad.
    if (name.size() % 2 == 0) r.push_back(0);  // the name field is even-sized
    put_be32(r, static_cast<std::uint32_t>(data.size()));
    append(r, data);
    // The pad byte is not included in the size written above, so a reader has to round an odd size
    // up to find the next resource.
    if (data.size() % 2) r.push_back(0);
    return r;
}

Bytes app13(const std::vector<Bytes>& resources) {
    Bytes p = bytes_of(std::string("Photoshop 3.0") + '\0');
    for (const auto& r : resources) append(p, r);
    return p;
}

TEST(Jpeg, FirstExifXmpAndIptcWinChunksAccumulate) {
    // The order is scrambled on purpose: ICC chunks arrive as 2, 1, 3, 1 and the end of the
    // extended XMP comes before its beginning.
    Bytes f = testing::jpeg({
        {0xE1, bytes_of(std::string("Exif\0\0first", 11))},
        {0xE1, bytes_of(std::string("Exif\0\0second", 12))},
        {0xE1, xmp_segment("<one/>")},
        {0xE1, xmp_segment("<two/>")},
        {0xE2, icc_chunk(2, "BB")},
        {0xE1, extended_chunk(65000, "tail")},
        {0xE2, icc_chunk(1, "AA")},
        {0xE2, icc_chunk(3, "CC")},
        {0xE2, icc_chunk(1, "aa")},
        {0xE1, extended_chunk(0, "head")},
        {0xED, app13({resource(0x0409, "", Bytes(3, 7))})},
        {0xED, app13({resource(0x0403, "ab", Bytes(5, 1)), resource(0x0404, "x", title_dataset("IPTC"))})},
        {0xED, app13({resource(0x0404, "", title_dataset("LATE"))})},
    });
    Embedded e = jpeg_segments(f);
    EXPECT_EQ(e.exif, bytes_of("first"));
    EXPECT_EQ(e.xmp, "<one/>");
    // Chunks are sorted by sequence number, and the two numbered 1 keep their order in the file,
    // so "AA" stands before "aa".
    EXPECT_EQ(e.icc, bytes_of("AAaaBBCC"));
    // Offsets 0 and 65000 decide only the order; the gap between the pieces is not filled.
    EXPECT_EQ(e.xmp_extended, "headtail");
    // Every IPTC resource of the block, in order: one may hold what another lacks.
    Bytes both = title_dataset("IPTC");
    append(both, title_dataset("LATE"));
    EXPECT_EQ(e.iptc, both);
    // The general entry point must recognise the JPEG and give the same result as the direct call.
    EXPECT_EQ(embedded(f), e);
}

TEST(Jpeg, WalkEnds) {
    // Exactly "Exif\0": present and empty.
    EXPECT_EQ(jpeg_segments(testing::jpeg({{0xE1, bytes_of(std::string("Exif\0", 5))}})).exif, Bytes{});
    // After the start of scan nothing is seen.
    Bytes after = testing::jpeg({});
    // Dropping the last two bytes makes the new segment follow the scan data directly. Its length
    // of 10 counts the two length bytes and eight of payload, so it is a valid segment, ignored
    // only because of where it stands.
    after.resize(after.size() - 2);
    append(after, Bytes{0xFF, 0xE1, 0x00, 0x0A});
    append(after, std::string("Exif\0\0II", 8));
    EXPECT_FALSE(jpeg_segments(after).exif);
    // A length of 0 or 1 ends the walk, keeping what was found.
    for (std::uint8_t len : {0, 1}) {
        Bytes f = testing::jpeg({{0xE1, xmp_segment("<x/>")}});
        f.resize(f.size() - 8);
        append(f, Bytes{0xFF, 0xE2, 0x00, len});
        Bytes rest = testing::jpeg({{0xE1, bytes_of(std::string("Exif\0\0II", 8))}});
        // Skips the two start bytes of the second JPEG, so that its EXIF segment follows the bad
        // length as part of one file. A walk that went on would find it.
        append(f, Bytes(rest.begin() + 2, rest.end()));
        Embedded e = jpeg_segments(f);
        EXPECT_EQ(e.xmp, "<x/>");
        EXPECT_FALSE(e.exif);
    }
    // A segment running past the end is cut and still used.
    Bytes cut{0xFF, 0xD8, 0xFF, 0xE1, 0x01, 0x00};
    // The segment claims 0x0100 bytes but only nine follow; six of them are the identifier, which
    // leaves "abc".
    append(cut, std::string("Exif\0\0abc", 9));
    EXPECT_EQ(jpeg_segments(cut).exif, bytes_of("abc"));
    // Fill bytes and markers without length are stepped over.
    Bytes fill{0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD0, 0xFF, 0x01};
    Bytes body = testing::jpeg({{0xE1, xmp_segment("<f/>")}});
    append(fill, Bytes(body.begin() + 2, body.end()));
    EXPECT_EQ(jpeg_segments(fill).xmp, "<f/>");
    // Only one of the two length bytes is there, so the segment cannot be read at all.
    EXPECT_EQ(jpeg_segments(Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00}), Embedded{});
    // A Photoshop resource whose size runs past its segment gives nothing.
    Bytes bad = app13({resource(0x0404, "", title_dataset("IPT"))});
    // The dataset is eight bytes long, so the ninth byte from the end is the lowest byte of the
    // size field: the size changes from 8 to 127.
    bad[bad.size() - 9] = 0x7F;
    EXPECT_FALSE(jpeg_segments(testing::jpeg({{0xED, bad}})).iptc);
}

// A resource block longer than a segment continues in the next APP13 segment; resources of
// other programs' signatures are stepped over by their size.
TEST(Jpeg, PhotoshopResourcesAcrossSegmentsAndSignatures) {
    std::string title(295, ' ');
    // Cycling through the alphabet makes a byte lost or repeated at the join show up in the
    // comparison.
    for (std::size_t i = 0; i < title.size(); ++i) title[i] = static_cast<char>('a' + i % 26);
    const Bytes iptc = title_dataset(title);
    Bytes block = resource(0x0403, "", Bytes(10, 1));
    append(block, resource(0x0404, "", iptc));
    const Bytes id = bytes_of(std::string("Photoshop 3.0") + '\0');
    const std::size_t cut = 120;  // inside the IPTC data
    Bytes first = id, second = id;
    // Each segment repeats the Photoshop identifier, which has to be removed before joining. The
    // IPTC data starts 34 bytes into the block, after a 22-byte resource and a 12-byte header, so
    // the cut at 120 falls inside it.
    first.insert(first.end(), block.begin(), block.begin() + cut);
    second.insert(second.end(), block.begin() + cut, block.end());
    // The XMP segment in between must not keep the two halves from being joined.
    EXPECT_EQ(jpeg_segments(testing::jpeg({{0xED, first}, {0xE1, xmp_segment("<x/>")}, {0xED, second}})).iptc, iptc);
    // With only the first half, the resource's size runs past the available data and nothing is
    // returned, not a shortened title.
    EXPECT_FALSE(jpeg_segments(testing::jpeg({{0xED, first}})).iptc);

    Bytes other = resource(0x0404, "", bytes_of("not IPTC"));
    std::copy_n("PHUT", 4, other.begin());
    EXPECT_EQ(jpeg_segments(testing::jpeg({{0xED, app13({other, resource(0x0404, "", title_dataset("IPTC"))})}})).iptc,
              title_dataset("IPTC"));
    // A signature that is not recognised ends the walk, so even the valid resource behind it is
    // not found.
    std::copy_n("ZZZZ", 4, other.begin());
    EXPECT_FALSE(jpeg_segments(testing::jpeg({{0xED, app13({other, resource(0x0404, "", title_dataset("IPTC"))})}})).iptc);
}

TEST(Jpeg, InvalidUtf8InXmpIsReplaced) {
    // The literal is split because "\xFFb" would be read as one longer hexadecimal escape. The
    // lone FF and the unfinished E2 82 each become a single U+FFFD.
    Embedded e = jpeg_segments(testing::jpeg({{0xE1, xmp_segment("a\xFF" "b\xE2\x82")}}));
    EXPECT_EQ(e.xmp, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

// ImageMagick's raw profiles: used where the PNG has no chunk of its own for the block, read
// as far as their hexadecimal goes, and a damaged compressed one gives nothing.
TEST(Png, RawProfiles) {
    // The NUL between keyword and text is built with an explicit length, since a plain "\0"
    // literal would add nothing.
    const auto profile = [](const std::string& name, const std::string& body) {
        return bytes_of("Raw profile type " + name + std::string("\0", 1) + body);
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> chunks;
        Embedded want;
    };
    Embedded exif_only;
    exif_only.exif = Bytes{0x49, 0x49, 0x2A, 0x00};
    Embedded iptc_only;
    iptc_only.iptc = Bytes{0x1C, 0x02, 0x78};
    Embedded own_exif;
    own_exif.exif = bytes_of("own");
    Embedded short_hex;
    short_hex.iptc = Bytes{0x1C, 0x02};
    Bytes resources = resource(0x0404, "", Bytes{0x1C, 0x02, 0x78});
    std::string resources_hex;
    // High half of the byte first: 0x1C becomes "1c".
    for (std::uint8_t b : resources) resources_hex += "0123456789abcdef"[b >> 4], resources_hex += "0123456789abcdef"[b & 15];
    // The 23 bytes are 21 of keyword, its NUL and the compression method byte. What follows starts
    // like a zlib stream but cannot be unpacked.
    Bytes bad_zlib = bytes_of(std::string("Raw profile type iptc\0\0", 23));
    append(bad_zlib, Bytes{0x78, 0x9C, 0x01, 0x02});
    // A profile body is a name line, a decimal byte count and hexadecimal text in which line
    // breaks are allowed. In the first case ten bytes are decoded and the six of the EXIF
    // identifier removed, leaving the four of the TIFF header. A count of 9 with two bytes present
    // yields those two, and "1c02zz78" stops at the "zz" without resuming. Without a count nothing
    // is read.
    const std::vector<Case> cases = {
        {"EXIF with its identifier, over two lines", {{"tEXt", profile("exif", "\nexif\n      10\n45786966\n000049492a00\n")}}, exif_only},
        {"EXIF as APP1", {{"tEXt", profile("APP1", "\nAPP1\n      10\n457869660000\n49492a00\n")}}, exif_only},
        {"the PNG's own EXIF wins", {{"eXIf", bytes_of("own")}, {"tEXt", profile("exif", "\nexif\n 4\n49492a00\n")}}, own_exif},
        {"IPTC datasets", {{"tEXt", profile("iptc", "\niptc\n       3\n1c0278\n")}}, iptc_only},
        {"IPTC in Photoshop resources",
         {{"tEXt", profile("8bim", "\n8bim\n " + std::to_string(resources.size()) + "\n" + resources_hex + "\n")}},
         iptc_only},
        {"a count beyond the hexadecimal", {{"tEXt", profile("iptc", "\niptc\n 9\n1c02\n")}}, short_hex},
        {"hexadecimal ended by other text", {{"tEXt", profile("iptc", "\niptc\n 3\n1c02zz78\n")}}, short_hex},
        {"no count", {{"tEXt", profile("iptc", "\niptc\n")}}, Embedded{}},
        {"damaged compression", {{"zTXt", bad_zlib}}, Embedded{}},
        {"another keyword", {{"tEXt", bytes_of(std::string("Comment\0\niptc\n 3\n1c0278\n", 24))}}, Embedded{}},
    };
    for (const auto& c : cases) EXPECT_EQ(png_chunks(testing::png(c.chunks)), c.want) << c.what;
}

// JPEG XL container boxes: the first EXIF and XML boxes, past the codestream boxes; a box
// that runs past the end, or a damaged compressed one, gives nothing of its own.
TEST(Jxl, Boxes) {
    const auto box = [](const std::string& type, const Bytes& data, bool large = false) {
        Bytes b;
        // A size of 1 announces a 64-bit size after the type. Both sizes include the header, hence
        // 8 in the short form and 16 in the large one.
        put_be32(b, large ? 1u : static_cast<std::uint32_t>(data.size() + 8));
        append(b, type);
        if (large) put_be32(b, 0), put_be32(b, static_cast<std::uint32_t>(data.size() + 16));
        append(b, data);
        return b;
    };
    const auto file = [&](const std::vector<Bytes>& boxes) {
        Bytes f{0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
        append(f, box("ftyp", bytes_of(std::string("jxl \0\0\0\0jxl ", 12))));
        for (const auto& b : boxes) append(f, b);
        return f;
    };
    // The first four bytes are an offset, counted from the end of that field: 2 skips "xx" and
    // lands on the TIFF header.
    Bytes exif{0, 0, 0, 2, 'x', 'x', 'I', 'I', 0x2A, 0};
    const Embedded e = embedded(file({box("jxlc", Bytes(20, 0xFF)), box("Exif", exif, true), box("xml ", bytes_of("<a/>")),
                                      box("xml ", bytes_of("<b/>"))}));
    EXPECT_EQ(e.exif, (Bytes{'I', 'I', 0x2A, 0}));
    EXPECT_EQ(e.xmp, "<a/>");
    // A brob box starts with the type of the box it holds, followed by the compressed data, which
    // is damaged here.
    Bytes brob = bytes_of("xml ");
    append(brob, Bytes{0x1B, 0xFF, 0xFF});
    EXPECT_FALSE(embedded(file({box("brob", brob)})).xmp);
    Bytes cut = file({box("xml ", bytes_of("<a/>"))});
    // One byte short is enough for the box to run past the end, and unlike a cut JPEG segment it
    // is not used.
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(embedded(cut).xmp);
    // Offset 9 points past the four bytes that follow the field.
    Bytes bad_offset{0, 0, 0, 9, 'I', 'I', 0x2A, 0};
    EXPECT_FALSE(embedded(file({box("Exif", bad_offset)})).exif);
}

TEST(Png, Chunks) {
    Bytes itxt = bytes_of(std::string("XML:com.adobe.xmp\0\0\0en\0\0", 24));
    append(itxt, std::string("<p/>"));
    Bytes compressed = itxt;
    // Byte 18 is the compression flag, right after the 17-character keyword and its NUL. The text
    // itself stays plain, so unpacking it must fail.
    compressed[18] = 1;
    Bytes f = testing::png({{"eXIf", bytes_of(std::string("Exif\0\0one", 9))},
                            {"iCCP", bytes_of("prof")},
                            {"iTXt", itxt},
                            {"eXIf", bytes_of("two")},
                            {"iTXt", compressed}});
    Embedded e = embedded(f);
    // In a PNG the later EXIF chunk replaces the earlier one, the opposite of the JPEG rule. The
    // broken compressed XMP chunk, by contrast, does not displace the good one before it.
    EXPECT_EQ(e.exif, bytes_of("two"));
    EXPECT_EQ(e.xmp, "<p/>");
    EXPECT_FALSE(e.icc);
    EXPECT_FALSE(e.iptc);
    // The text ends inside the language tag, before the NUL that would close it.
    Bytes no_nul = bytes_of(std::string("XML:com.adobe.xmp\0\0\0en", 22));
    EXPECT_FALSE(png_chunks(testing::png({{"iTXt", no_nul}})).xmp);
    EXPECT_FALSE(png_chunks(testing::png({{"iTXt", compressed}})).xmp);
    Bytes short_file = testing::png({});
    short_file.resize(19);
    EXPECT_EQ(png_chunks(short_file), Embedded{});
    // A chunk claiming more than the file holds ends the walk.
    Bytes huge = testing::png({{"eXIf", bytes_of("abc")}});
    // Byte 8 follows the eight-byte PNG signature and is the highest byte of the first chunk's
    // length.
    huge[8] = 0x7F;
    EXPECT_FALSE(png_chunks(huge).exif);
}

TEST(Webp, Chunks) {
    // Several chunks have odd sizes, and RIFF pads those to an even length, so a walk that forgets
    // the pad byte would miss the chunk behind.
    Bytes f = testing::webp({{"VP8 ", Bytes(5, 0)},
                             {"EXIF", bytes_of("raw")},
                             {"ICCP", bytes_of("icc")},
                             {"XMP ", bytes_of("<w/>")},
                             {"EXIF", bytes_of(std::string("Exif\0\0odd", 9))}});
    Embedded e = embedded(f);
    EXPECT_EQ(e.exif, bytes_of("odd"));
    EXPECT_EQ(e.icc, bytes_of("icc"));
    EXPECT_EQ(e.xmp, "<w/>");
    // EXIF data without the "Exif" identifier is taken from its first byte.
    EXPECT_EQ(webp_chunks(testing::webp({{"EXIF", bytes_of("whole")}})).exif, bytes_of("whole"));
    Bytes short_file = testing::webp({});
    short_file.resize(19);
    EXPECT_EQ(webp_chunks(short_file), Embedded{});
}

TEST(Tiff, WholeFileAndTags) {
    for (auto order : {tiff::ByteOrder::Little, tiff::ByteOrder::Big}) {
        tiff::IfdBuilder ifd0;
        ifd0.set(271, testing::ascii("Make"));
        ifd0.set(700, tiff::Value::Byte{bytes_of("<t/>")});
        ifd0.set(34675, testing::undefined(bytes_of("icc!")));
        // IPTC declared LONG: its bytes come back as stored.
        ifd0.set(33723, tiff::Value::Long{{0x1C020500u, 0x0141u}});
        Bytes f = testing::tiff_stream(ifd0, order);
        Embedded e = embedded(f);
        EXPECT_EQ(e.exif, f);
        EXPECT_EQ(e.xmp, "<t/>");
        EXPECT_EQ(e.icc, bytes_of("icc!"));
        auto t = tiff::Tiff::parse(f);
        auto at = t->ifds[0].get(33723)->offset;
        // The expected bytes are read from the file at the offset of the value, two LONGs of four
        // bytes. That holds for both byte orders, whereas a converted value would come out
        // differently in one of them.
        EXPECT_EQ(e.iptc, Bytes(f.begin() + at, f.begin() + at + 8));
        // Read in place, the same blocks without the file's copy.
        const InPlace in_place = embedded_in_place(f);
        EXPECT_TRUE(in_place.file_is_exif);
        EXPECT_FALSE(in_place.blocks.exif);
        // Adding the missing EXIF copy must make the two results equal, which shows that nothing
        // else differs.
        Embedded copied = in_place.blocks;
        copied.exif = f;
        EXPECT_EQ(copied, e);
    }
    EXPECT_EQ(embedded(bytes_of("not an image at all")), Embedded{});
    EXPECT_FALSE(embedded_in_place(bytes_of("not an image at all")).file_is_exif);
}

// Only a file read as TIFF is its own EXIF; a JPEG's first EXIF stream is shown where it lies;
// the rest is what `embedded` hands back.
TEST(Containers, InPlaceCopiesNothingElse) {
    Bytes exif_payload = bytes_of(std::string("Exif") + '\0' + '\0');
    const Bytes tiff = testing::tiff_stream(tiff::IfdBuilder{}.set(271, testing::ascii("Make")), tiff::ByteOrder::Little);
    append(exif_payload, std::string(tiff.begin(), tiff.end()));
    // A second EXIF stream that must be ignored, here as in the copying reader.
    Bytes second = bytes_of(std::string("Exif") + '\0' + '\0' + "II*");
    const Bytes jpeg = testing::jpeg({{0xE1, xmp_segment("<j/>")}, {0xE1, exif_payload}, {0xE1, second}});
    const InPlace in_place = embedded_in_place(jpeg);
    EXPECT_FALSE(in_place.file_is_exif);
    EXPECT_FALSE(in_place.blocks.exif);
    ASSERT_TRUE(in_place.exif_at);
    EXPECT_EQ(Bytes(in_place.exif_at->begin(), in_place.exif_at->end()), tiff);
    // The bounds prove that the view points into the file's own buffer and not into a copy, so it
    // is valid only as long as that buffer.
    EXPECT_GE(in_place.exif_at->data(), jpeg.data());
    EXPECT_LE(in_place.exif_at->data() + in_place.exif_at->size(), jpeg.data() + jpeg.size());
    Embedded copied = in_place.blocks;
    copied.exif = tiff;
    EXPECT_EQ(copied, embedded(jpeg));
    // An EXIF segment with nothing after its identifier.
    const Bytes empty = testing::jpeg({{0xE1, bytes_of(std::string("Exif") + '\0')}});
    // A present but empty view differs from no EXIF segment at all, and embedded keeps that
    // distinction.
    ASSERT_TRUE(embedded_in_place(empty).exif_at);
    EXPECT_TRUE(embedded_in_place(empty).exif_at->empty());
    EXPECT_EQ(embedded(empty).exif, Bytes{});
}

TEST(Fujifilm, EmbeddedJpeg) {
    Bytes jpeg = testing::jpeg({{0xE1, xmp_segment("<fuji/>")}});
    Bytes f = bytes_of("FUJIFILMCCD-RAW 0201FF383501");
    f.resize(100, 0);
    // The offset is a big-endian 32-bit number, so its lowest byte lies at 87 and the JPEG is
    // expected at byte 100.
    f[87] = 100;  // JPEG offset at 84
    // Shrinking to 88 lets the length be appended right behind the offset. The second resize then
    // fills with zeros up to 100, where the JPEG has to start.
    f.resize(88);
    put_be32(f, static_cast<std::uint32_t>(jpeg.size() + 1000));  // length, cut at the end
    f.resize(100, 0);
    append(f, jpeg);
    EXPECT_EQ(embedded(f).xmp, "<fuji/>");
    Bytes zero = f;
    zero[87] = 0;
    EXPECT_EQ(embedded(zero), Embedded{}) << "offset 0: nothing, and no other walk";
    Bytes beyond = f;
    // Sets the highest byte of the offset, which moves it far past the end of the file.
    beyond[84] = 0x7F;
    EXPECT_EQ(embedded(beyond), Embedded{});
}

// ImageMagick writes ICC profiles into JPEG APP2, PNG and WebP; exiftool extracts the same.
TEST(Containers, IccAgreesWithExiftool) {
    testing::require_program("convert");
    testing::require_program("exiftool");
    testing::TempDir dir;
    const std::string icc = "/usr/share/color/icc/colord/sRGB.icc";
    for (const char* ext : {"jpg", "webp"}) {
        auto out = dir / (std::string("icc.") + ext);
        // The error output is merged in so that the assertion below can print why the conversion
        // failed.
        auto r = testing::run("convert -size 16x16 xc:blue -profile " + testing::quote(icc) + " " +
                              testing::quote(out.string()) + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
        auto extracted = dir / (std::string("icc-") + ext + ".icc");
        ASSERT_EQ(testing::run("exiftool -q -b -icc_profile " + testing::quote(out.string()) + " > " +
                               testing::quote(extracted.string()))
                      .status,
                  0);
        auto want = testing::read_file(extracted);
        // An empty extraction would make the comparison meaningless, so it stops the test first.
        ASSERT_FALSE(want.empty()) << ext;
        EXPECT_EQ(embedded(testing::read_file(out)).icc, want) << ext;
    }
}

}  // namespace
}  // namespace zorva::meta::container
