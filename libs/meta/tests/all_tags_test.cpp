/*
 * Checks how tags found in image files become the rows of a table: group, number, name and value
 * text. The first tests call name, value_text and list directly; the later ones build small JPEG
 * or TIFF files in memory and compare what file_tag_rows returns. Compression gets tests of its
 * own, because its row can be refined from a maker note or from a raw child directory. The last
 * test compares whole camera files with exiftool and depends on that program and on the sample
 * folder.
 */
#include "zorva/meta/all_tags.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "tools.h"

namespace zorva::meta::tags {
namespace {

using testing::ascii;
using testing::Bytes;
using testing::rationals;
using testing::shorts;
using testing::undefined;
using tiff::Value;

// The names as the info panel must show them, in table order.
const std::vector<std::pair<std::uint16_t, std::string>> NAMES = {
    {254, "Subfile Type"}, {256, "Image Width"}, {257, "Image Height"}, {258, "Bits Per Sample"},
    {259, "Compression"}, {262, "Photometric Interpretation"}, {270, "Image Description"}, {271, "Make"},
    {272, "Model"}, {274, "Orientation"}, {277, "Samples Per Pixel"}, {278, "Rows Per Strip"},
    {532, "Reference Black/White"}, {37398, "TIFF/EP Standard ID"}, {33421, "CFA Repeat Pattern Dim"},
    {33422, "CFA Pattern"}, {41730, "CFA Pattern"}, {37399, "Sensing Method"}, {50341, "Print Image Matching"},
    {42240, "Gamma"}, {282, "X Resolution"}, {283, "Y Resolution"}, {284, "Planar Configuration"},
    {296, "Resolution Unit"}, {305, "Software"}, {306, "Date/Time Modified"}, {315, "Artist"},
    {318, "White Point"}, {319, "Primary Chromaticities"}, {531, "YCbCr Positioning"}, {33432, "Copyright"},
    {50706, "DNG Version"}, {50708, "Unique Camera Model"}, {50735, "Camera Serial Number"},
    {33434, "Exposure Time"}, {33437, "F-Number"}, {34850, "Exposure Program"}, {34852, "Spectral Sensitivity"},
    {34855, "ISO Speed"}, {34864, "Sensitivity Type"}, {34866, "Recommended Exposure Index"},
    {36864, "Exif Version"}, {36867, "Date/Time Original"}, {36868, "Date/Time Digitized"},
    {36880, "Offset Time"}, {36881, "Offset Time Original"}, {36882, "Offset Time Digitized"},
    {37121, "Components Configuration"}, {37122, "Compressed Bits Per Pixel"}, {37377, "Shutter Speed Value"},
    {37378, "Aperture Value"}, {37379, "Brightness Value"}, {37380, "Exposure Compensation"},
    {37381, "Max Aperture Value"}, {37382, "Subject Distance"}, {37383, "Metering Mode"},
    {37384, "Light Source"}, {37385, "Flash"}, {37386, "Focal Length"}, {37396, "Subject Area"},
    {37500, "Maker Note"}, {37510, "User Comment"}, {37520, "Sub-second Time"},
    {37521, "Sub-second Time Original"}, {37522, "Sub-second Time Digitized"}, {40960, "FlashPix Version"},
    {40961, "Color Space"}, {40962, "Pixel X Dimension"}, {40963, "Pixel Y Dimension"},
    {41486, "Focal Plane X Resolution"}, {41487, "Focal Plane Y Resolution"},
    {41488, "Focal Plane Resolution Unit"}, {41493, "Exposure Index"}, {41495, "Sensing Method"},
    {41728, "File Source"}, {41729, "Scene Type"}, {41985, "Custom Rendered"}, {41986, "Exposure Mode"},
    {41987, "White Balance"}, {41988, "Digital Zoom Ratio"}, {41989, "Focal Length in 35mm Film"},
    {41990, "Scene Capture Type"}, {41991, "Gain Control"}, {41992, "Contrast"}, {41993, "Saturation"},
    {41994, "Sharpness"}, {41996, "Subject Distance Range"}, {42016, "Image Unique ID"},
    {42032, "Camera Owner Name"}, {42033, "Body Serial Number"}, {42034, "Lens Specification"},
    {42035, "Lens Make"}, {42036, "Lens Model"}, {42037, "Lens Serial Number"}, {0, "GPS Version"},
    {1, "GPS Latitude Ref"}, {2, "GPS Latitude"}, {3, "GPS Longitude Ref"}, {4, "GPS Longitude"},
    {5, "GPS Altitude Ref"}, {6, "GPS Altitude"}, {7, "GPS Time Stamp"}, {12, "GPS Speed Ref"},
    {13, "GPS Speed"}, {16, "GPS Img Direction Ref"}, {17, "GPS Img Direction"}, {18, "GPS Map Datum"},
    {29, "GPS Date Stamp"},
};

TEST(AllTags, Names) {
    // Pins the size of the table, so an entry lost from it cannot go unnoticed. ASSERT stops the
    // test here, before the loop runs on a wrong table.
    ASSERT_EQ(NAMES.size(), 108u);
    for (const auto& [tag, want] : NAMES) {
        // The wanted text itself tells which group to ask: names that start with "GPS" are looked
        // up in the GPS group, all the others in both TIFF and EXIF.
        const bool gps = want.starts_with("GPS");
        EXPECT_EQ(name(gps ? "GPS" : "TIFF", tag), want) << tag;
        EXPECT_EQ(name(gps ? "GPS" : "EXIF", tag), want) << tag;
        // A GPS name never names a tag of another group, and the other names reach the
        // GPS group only above tag 31 (all of them are).
        EXPECT_EQ(name("GPS", tag), gps || tag > 31 ? want : "") << tag;
    }
    // A tag without a name falls back to "Tag 0x" and four uppercase hexadecimal digits. Numbers 1
    // and 2 have names in the GPS group, and these lines check that Interop does not borrow them.
    EXPECT_EQ(name("Interop", 1), "Tag 0x0001");
    EXPECT_EQ(name("Interop", 2), "Tag 0x0002");
    EXPECT_EQ(name("TIFF", 5), "Tag 0x0005");
    EXPECT_EQ(name("GPS", 8), "Tag 0x0008");
    // Above 31 the GPS group shares the general names, so 37500 is named here as it would be in
    // EXIF, while 8 has no name.
    EXPECT_EQ(name("GPS", 37500), "Maker Note");
    EXPECT_EQ(name("EXIF", 0xA43C), "Tag 0xA43C");
}

TEST(AllTags, ValueTexts) {
    // The group is part of the input because the same number can be formatted differently by
    // group: 33434 holding 10/2500 reads "1/250 s" in EXIF and "0.004" in GPS.
    struct Case {
        const char* group;
        std::uint16_t tag;
        Value value;
        std::string want;
    };
    // Holds 1 to 20, four values more than a list shows, for the case that must end in an ellipsis
    // and the count.
    std::vector<std::uint16_t> twenty(20);
    for (std::uint16_t i = 0; i < 20; ++i) twenty[i] = i + 1;
    // Exposure times below a second become a rounded reciprocal: 3/10 inverts to 3.33 and reads
    // "1/3 s". Two values instead of one lose that form and are listed as decimals. A zero
    // denominator shows as a dash, also inside a list. Undefined bytes appear as text when they
    // are printable, up to 64 of them; 65 bytes, or bytes such as 0x80, give only the size. Codes
    // without a label, such as orientation 5, stay plain numbers.
    const std::vector<Case> cases = {
        {"EXIF", 33434, rationals({{10, 2500}}), "1/250 s"},
        {"EXIF", 33434, rationals({{3, 10}}), "1/3 s"},
        {"EXIF", 33434, rationals({{2, 1}}), "2 s"},
        {"EXIF", 33434, rationals({{0, 1}}), "0 s"},
        {"EXIF", 33434, rationals({{5, 0}}), "—"},
        {"EXIF", 33434, rationals({{1, 3}, {1, 4}}), "0.3333, 0.25"},
        {"EXIF", 33437, rationals({{28, 10}}), "f/2.8"},
        {"EXIF", 37386, rationals({{50, 1}}), "50 mm"},
        {"GPS", 2, rationals({{48, 1}, {30, 1}, {1234, 100}}), "48, 30, 12.34"},
        {"GPS", 33434, rationals({{10, 2500}}), "0.004"},
        {"TIFF", 282, rationals({{1, 10000}}), "0.0001"},
        {"TIFF", 282, rationals({{5, 2}}), "2.5"},
        {"EXIF", 37380, Value::SRational{{{-7, 10}, {-4, 2}, {1, 0}}}, "-0.7, -2, —"},
        {"EXIF", 36864, undefined(testing::bytes_of("0232")), "0232"},
        {"EXIF", 37121, undefined({1, 2, 3, 0}), "1, 2, 3, 0"},
        {"EXIF", 37500, undefined(Bytes(200, 0xAB)), "(200 bytes)"},
        {"EXIF", 37510, undefined({}), ""},
        {"EXIF", 37510, undefined(testing::bytes_of(std::string_view("  note \0\0", 9))), "note"},
        {"EXIF", 37510, undefined(Bytes(64, 'a')), std::string(64, 'a')},
        {"EXIF", 37510, undefined(Bytes(65, 'a')), "(65 bytes)"},
        {"EXIF", 37510, undefined(Bytes(9, 0x80)), "(9 bytes)"},
        {"GPS", 0, Value::Byte{{2, 3, 0, 0}}, "2, 3, 0, 0"},
        {"TIFF", 271, ascii("  Canon  "), "Canon"},
        {"TIFF", 274, shorts({6}), "Rotated 90° CW"},
        {"TIFF", 274, shorts({5}), "5"},
        {"TIFF", 259, Value::Long{{7}}, "JPEG"},
        {"EXIF", 37385, shorts({16}), "Off, did not fire"},
        {"EXIF", 37385, shorts({2}), "2"},
        {"EXIF", 40961, shorts({65535}), "Uncalibrated"},
        {"GPS", 274, shorts({6}), "6"},
        {"TIFF", 258, shorts({8, 8, 8}), "8, 8, 8"},
        {"TIFF", 258, shorts({}), ""},
        {"TIFF", 50341, shorts(twenty), "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 … (20 values)"},
        {"EXIF", 34864, Value::SShort{{-3}}, "-3"},
        {"EXIF", 34864, Value::SLong8{{-9000000000}}, "-9000000000"},
        {"TIFF", 42240, Value::Float{{0.1f, 1e20f}}, "0.1, 100000000000000000000"},
        {"TIFF", 42240, Value::Double{{1.5e-7, -2.5, 3, 0, 123.456}}, "0.00000015, -2.5, 3, 0, 123.456"},
        {"TIFF", 42240, Value::Double{{2.2, 0.5}}, "2.2, 0.5"},
        {"TIFF", 330, Value::Ifd{{1234, 5678}}, "(IFD at 1234, 5678)"},
        {"TIFF", 330, Value::Ifd8{{8}}, "(IFD at 8)"},
    };
    // The cases carry no title, so group and tag are printed to identify the one that failed.
    for (const auto& c : cases) EXPECT_EQ(value_text(c.group, c.tag, c.value), c.want) << c.group << " " << c.tag;
}

TEST(AllTags, ListShowsSixteenThenTheCount) {
    // 0.25 is exact in binary, so the expected text does not depend on how decimals are rounded.
    std::vector<double> many(4096, 0.25);
    std::string want;
    // Builds sixteen items with separators between them and none before the first.
    for (int i = 0; i < 16; ++i) want += i ? ", 0.25" : "0.25";
    EXPECT_EQ(list(std::span<const double>(many)), want + " … (4096 values)");
    // Sixteen is the boundary: all the values fit, so neither the ellipsis nor the count may
    // appear.
    many.resize(16);
    EXPECT_EQ(list(std::span<const double>(many)), want);
    // int8_t is a character type in C++; the values must come out as numbers, not as characters.
    const std::int8_t small[] = {-128, 127};
    EXPECT_EQ(list(std::span<const std::int8_t>(small)), "-128, 127");
    // The largest unsigned 64-bit value would be changed by a detour through double or a signed
    // type.
    const std::uint64_t big[] = {18446744073709551615u};
    EXPECT_EQ(list(std::span<const std::uint64_t>(big)), "18446744073709551615");
}

// Wraps the directory in an APP1 segment, so a test using it covers the container reader as well
// as the tag table.
Bytes jpeg_with(const tiff::IfdBuilder& ifd0) {
    return testing::jpeg({{0xE1, testing::exif_payload(testing::tiff_stream(ifd0))}});
}

TEST(AllTags, RowsOfAJpeg) {
    // The directories nest: interop hangs under exif, and exif and gps under ifd0. They are filled
    // from the inside out, while the expected rows run TIFF, EXIF, Interop, GPS.
    tiff::IfdBuilder interop, gps, exif, ifd0;
    interop.set(1, ascii("R98")).set(2, undefined(testing::bytes_of("0100")));
    // Tag 8 has no name in the table and must still produce a row. Tag 273 is a structure tag in
    // an image directory, but inside the GPS group it has to be listed like any unknown tag.
    gps.set(0, Value::Byte{{2, 3, 0, 0}})
        .set(1, ascii("N"))
        .set(2, rationals({{48, 1}, {30, 1}, {1234, 100}}))
        .set(8, ascii("06"))
        .set(273, Value::Long{{99}});
    exif.set(33434, rationals({{10, 2500}}))
        .set(36864, undefined(testing::bytes_of("0232")))
        .set(37500, undefined(Bytes(200, 0xAB)))
        .set_child(40965, interop);
    // Tags 513 and 700 and the pointers 34665, 34853 and 40965 are set but missing from the
    // expected rows: structure and embedded blocks are not shown to the user.
    ifd0.set(271, ascii("Canon"))
        .set(274, shorts({6}))
        .set(282, rationals({{72, 1}}))
        .set(513, Value::Long{{0}})
        .set(700, undefined(testing::bytes_of("<x/>")))
        .set_child(34665, exif)
        .set_child(34853, gps);
    // Row 278 in the expected list comes from this strip, since nothing above sets that tag. Its
    // value 1 is the first argument given here.
    ifd0.set_image(tiff::StripData{1, {Bytes{1, 2, 3}}});

    const std::vector<TagRow> want = {
        {"TIFF", 271, "Make", "Canon"},
        {"TIFF", 274, "Orientation", "Rotated 90° CW"},
        {"TIFF", 278, "Rows Per Strip", "1"},
        {"TIFF", 282, "X Resolution", "72"},
        {"EXIF", 33434, "Exposure Time", "1/250 s"},
        {"EXIF", 36864, "Exif Version", "0232"},
        {"EXIF", 37500, "Maker Note", "(200 bytes)"},
        {"Interop", 1, "Tag 0x0001", "R98"},
        {"Interop", 2, "Tag 0x0002", "0100"},
        {"GPS", 0, "GPS Version", "2, 3, 0, 0"},
        {"GPS", 1, "GPS Latitude Ref", "N"},
        {"GPS", 2, "GPS Latitude", "48, 30, 12.34"},
        {"GPS", 8, "Tag 0x0008", "06"},
        {"GPS", 273, "Tag 0x0111", "99"},
    };
    EXPECT_EQ(file_tag_rows(jpeg_with(ifd0)), want);
}

TEST(AllTags, NoExifGivesNoRows) {
    // Each input stops the reader at a different stage: no bytes, no known format, a JPEG without
    // an EXIF segment, an EXIF segment with a broken stream, and a PNG without chunks for it. All
    // must end in an empty list.
    EXPECT_TRUE(file_tag_rows(Bytes{}).empty());
    EXPECT_TRUE(file_tag_rows(testing::bytes_of("not an image")).empty());
    EXPECT_TRUE(file_tag_rows(testing::jpeg({{0xE0, testing::bytes_of("JFIF")}})).empty());
    // After the six bytes of identifier only four bytes of TIFF header remain, so the offset of
    // the first directory is missing. The explicit length 10 keeps the NUL bytes in the string.
    EXPECT_TRUE(file_tag_rows(testing::jpeg({{0xE1, testing::bytes_of(std::string_view("Exif\0\0II*\0", 10))}})).empty());
    EXPECT_TRUE(file_tag_rows(testing::png({})).empty());
}

// A NEF: IFD0 says "Nikon NEF Compressed"; the maker note's tag 0x0093 says which.
Bytes nef(const std::string& make, std::uint16_t nef_compression) {
    tiff::IfdBuilder note_ifd;
    note_ifd.set(0x0093, shorts({nef_compression}));
    // Ten bytes of prefix come before a complete TIFF stream that makes up the rest of the note.
    // That stream is big-endian by its own header, whatever order the outer file uses, so offsets
    // and byte order inside the note must be taken from the inner header.
    Bytes note = testing::bytes_of(std::string_view("Nikon\0\x02\x10\0\0", 10));
    testing::append(note, testing::tiff_stream(note_ifd, tiff::ByteOrder::Big));
    tiff::IfdBuilder exif, ifd0;
    exif.set(37500, undefined(note));
    // 34713 is the value that reads "Nikon NEF Compressed" when the maker note adds nothing.
    ifd0.set(259, shorts({34713})).set(271, ascii(make)).set_child(34665, exif);
    return testing::tiff_stream(ifd0);
}

// Returns the first TIFF compression row. The placeholder equals none of the expected labels, so a
// missing row fails the comparison and is readable in the message.
std::string compression_row(const std::vector<TagRow>& rows) {
    for (const auto& r : rows)
        if (r.group == "TIFF" && r.tag == 259) return r.value;
    return "(none)";
}

TEST(AllTags, NefCompressionFromTheMakerNote) {
    struct Case {
        std::string make;
        std::uint16_t code;
        std::string want;
    };
    // The make is matched without regard to case, so "nikon" works, but "NIKO" is too short. Code
    // 11 has no label of its own. In that case, and for other makes, the general text from tag 259
    // must stay.
    const std::vector<Case> cases = {
        {"NIKON CORPORATION", 3, "Lossless"},
        {"NIKON CORPORATION", 14, "High Efficiency*"},
        {"NIKON CORPORATION", 1, "Lossy (type 1)"},
        {"nikon", 4, "Lossy (type 2)"},
        {"NIKON CORPORATION", 11, "Nikon NEF Compressed"},
        {"NIKO", 3, "Nikon NEF Compressed"},
        {"Canon", 3, "Nikon NEF Compressed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compression_row(file_tag_rows(nef(c.make, c.code))), c.want) << c.make << " " << c.code;
}

TEST(AllTags, RawSubIfdCompression) {
    // Passing no compression leaves tag 259 out of the child altogether, which is different from
    // storing a value for "uncompressed".
    const auto child = [](std::uint16_t photometric, std::optional<std::uint16_t> compression) {
        tiff::IfdBuilder b;
        b.set(262, shorts({photometric}));
        if (compression) b.set(259, shorts({*compression}));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<tiff::IfdBuilder> children;
        std::string want;
    };
    // A child counts as raw by its photometric value, 32803 or 34892 here. The first raw child
    // decides, even when it has no compression: the third case stays "Uncompressed" although a
    // later child says 7. Children with 2 or 6 are passed over.
    const std::vector<Case> cases = {
        {"lossless JPEG raw", {child(32803, 7)}, "Lossless JPEG"},
        {"preview first, then linear raw", {child(6, 7), child(34892, 34892)}, "Lossy JPEG"},
        {"raw without compression stops the search", {child(32803, std::nullopt), child(34892, 7)}, "Uncompressed"},
        {"no raw child", {child(2, 7)}, "Uncompressed"},
    };
    for (const auto& c : cases) {
        tiff::IfdBuilder ifd0;
        // IFD0 itself says 1, "Uncompressed", so any other result must have come from a child.
        ifd0.set(259, shorts({1}));
        ifd0.sub_ifds = c.children;
        const auto rows = file_tag_rows(testing::tiff_stream(ifd0));
        EXPECT_EQ(compression_row(rows), c.want) << c.name;
        // 330 is the pointer to the children and must not turn into a row of its own.
        for (const auto& r : rows) EXPECT_NE(r.tag, 330) << c.name;
    }
}

TEST(AllTags, PanasonicLensRow) {
    // "Panasonic\0\0\0", then a bare IFD with LensType (0x0051) stored inline.
    Bytes note = testing::bytes_of(std::string_view("Panasonic\0\0\0\x01\0\x51\0\x02\0\x04\0\0\0G1 \0\0\0\0", 30));
    tiff::IfdBuilder exif, ifd0;
    exif.set(37500, undefined(note));
    ifd0.set(271, ascii("Panasonic")).set_child(34665, exif);
    const auto rows = file_tag_rows(jpeg_with(ifd0));
    ASSERT_FALSE(rows.empty());
    // The maker note row comes after the rows of the standard groups, and the padding space of the
    // stored text is gone.
    EXPECT_EQ(rows.back(), (TagRow{"Panasonic", 0x0051, "Lens Type", "G1"}));
}

// The rows of real camera files list the same tags, group by group, as exiftool does
// (less the hidden structure tags, and the maker note and print-matching block, which
// exiftool unpacks into groups of their own).
TEST(AllTags, CameraFilesListWhatExiftoolLists) {
    testing::require_program("exiftool");
    namespace fs = std::filesystem;
    using TagSet = std::set<std::pair<std::string, int>>;
    const fs::path dir = fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg";
    // Translates exiftool's group names into the ones used here; lines of any other group are
    // ignored below.
    const std::map<std::string, std::string> groups = {
        {"IFD0", "TIFF"}, {"ExifIFD", "EXIF"}, {"InteropIFD", "Interop"}, {"GPS", "GPS"}};
    // One exiftool run over the folder; "======== path" opens each file's lines.
    auto r = testing::run("exiftool -r -ext jpg -s -G1 -a -u -D -IFD0:all -ExifIFD:all -InteropIFD:all -GPS:all " +
                          testing::quote(dir.string()) + " 2>/dev/null");
    std::map<fs::path, TagSet> theirs;
    TagSet* current = nullptr;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("======== ")) {
            // The nine characters of the marker are cut off to leave the path. Indexing creates
            // the entry, so a file for which exiftool lists nothing is still compared, against an
            // empty set. References into a std::map stay valid as it grows, which lets current be
            // kept.
            current = &theirs[fs::path(line.substr(9))];
            continue;
        }
        std::istringstream fields(line);
        std::string group;
        int tag = -1;
        fields >> group >> tag;
        // Skips lines before the first file header and lines that end after the group, where tag
        // is still -1. The size test makes sure there is something between the brackets.
        if (!current || group.size() < 3 || tag < 0) continue;
        // Removes the brackets: "[IFD0]" has six characters, so four are taken from position 1.
        auto g = groups.find(group.substr(1, group.size() - 2));
        if (g != groups.end()) current->insert({g->second, tag});
    }
    int with_rows = 0;
    for (const auto& [file, their_tags] : theirs) {
        TagSet ours;
        for (const auto& row : file_tag_rows(testing::read_file(file)))
            if (row.tag != 37500 && row.tag != 50341 && row.group != "Panasonic") ours.insert({row.group, row.tag});
        std::vector<std::pair<std::string, int>> only_ours, only_theirs;
        // set_difference needs sorted input, which std::set provides. Both directions are computed
        // so that a failure tells on which side the extra tag is. Sets also mean that repeats and
        // order play no part.
        std::set_difference(ours.begin(), ours.end(), their_tags.begin(), their_tags.end(), std::back_inserter(only_ours));
        std::set_difference(their_tags.begin(), their_tags.end(), ours.begin(), ours.end(),
                            std::back_inserter(only_theirs));
        // Comparing with an empty vector, instead of testing for emptiness, makes a failure print
        // the tags concerned.
        EXPECT_EQ(only_ours, decltype(only_ours){}) << file;
        EXPECT_EQ(only_theirs, decltype(only_theirs){}) << file;
        if (!ours.empty()) ++with_rows;
    }
    // Without this the test would pass when the folder is empty or exiftool prints nothing, as the
    // loop would then have nothing to compare.
    EXPECT_GT(with_rows, 10) << theirs.size();
}

}  // namespace
}  // namespace zorva::meta::tags
