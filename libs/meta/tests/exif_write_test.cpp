/*
 * Checks the EXIF block that write_exif makes from a Metadata record, and from a Picture where one
 * is given. It is judged in three ways: parsed as plain TIFF to see the exact tags and stored
 * values, read back through read_exif, and placed in a real JPEG for exiftool to list and
 * validate. The record from full_record() serves both the read-back and the exiftool tests, so its
 * values and their expectations change together. Much of what is pinned down is what the writer
 * leaves out or cannot hold, such as date fractions and ISO values above 65535.
 */
#include "zorva/meta/exif_write.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "tools.h"
#include "zorva/meta/exif.h"

namespace zorva::meta::exif {
namespace {

using testing::Bytes;
using tiff::Value;

// Uses EXPECT because gtest's ASSERT macros cannot leave a function that returns a value. After a
// failure the caller gets a Tiff without directories, so it must check ifds before indexing.
tiff::Tiff written(const Metadata& md) {
    auto bytes = write_exif(md);
    EXPECT_TRUE(bytes);
    if (!bytes) return {};
    auto t = tiff::Tiff::parse(*bytes);
    EXPECT_TRUE(t) << (t ? "" : t.error().message());
    return t ? std::move(*t) : tiff::Tiff{};
}

// Lists the tags in the order of the parsed entries. Comparing the whole list also catches a tag
// that should not be there, which looking up single tags would miss.
std::vector<std::uint16_t> tags_of(const tiff::Ifd& ifd) {
    std::vector<std::uint16_t> tags;
    for (const auto& e : ifd.entries) tags.push_back(e.tag);
    return tags;
}

// Carries a fraction and a zone on purpose: the writer stores neither, and the tests below rely on
// seeing them vanish.
datetime::DateTime sample_date() {
    datetime::DateTime d;
    d.year = 2023, d.month = 7, d.day = 14, d.hour = 9, d.minute = 30, d.second = 5, d.subsec_ms = 250;
    d.offset_minutes = 120;
    return d;
}

// Sets the baseline: even an empty record yields a valid little-endian file, whose first directory
// holds just the pointer to an Exif directory with the version in it. Later cases compare with
// these two lists to show that a field wrote nothing.
TEST(ExifWrite, EmptyRecordGivesOnlyThePointerAndVersion) {
    auto bytes = write_exif(Metadata{});
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes->size(), 8u);
    EXPECT_EQ((*bytes)[0], 'I');
    EXPECT_EQ((*bytes)[1], 'I');
    auto t = tiff::Tiff::parse(*bytes);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->ifds.size(), 1u);
    EXPECT_FALSE(t->bigtiff);
    EXPECT_EQ(tags_of(t->ifds[0]), std::vector<std::uint16_t>{34665});
    ASSERT_TRUE(t->exif());
    EXPECT_EQ(tags_of(*t->exif()), std::vector<std::uint16_t>{36864});
    // The version is four raw characters of undefined type, with no terminating zero.
    EXPECT_EQ(*t->exif()->value(36864), Value(Value::Undefined{{'0', '2', '3', '2'}}));
    EXPECT_FALSE(t->gps());
}

TEST(ExifWrite, Values) {
    // A case changes an empty record, and its check gets the whole parsed file, since one field
    // may touch several directories.
    struct Case {
        const char* name;
        std::function<void(Metadata&)> set;
        std::function<void(const tiff::Tiff&)> check;
    };
    // Dereferences the Exif directory unchecked; the loop below asserts that it exists before it
    // runs a check. The result is empty when the tag is absent.
    const auto exif_value = [](const tiff::Tiff& t, std::uint16_t tag) { return t.exif()->value(tag); };
    // Fractions are written with a power of ten below the line: 0.004 becomes 4/1000, and 1/3 is
    // cut to 333333/1000000. Exposure time, f-number and focal length are left out when they are
    // not usable, as with 0, -1 or NaN. A bias of 0 is a real setting and is therefore written.
    const std::vector<Case> cases = {
        {"1/250 s", [](Metadata& m) { m.exposure_time = 0.004; },
         [&](const tiff::Tiff& t) { EXPECT_EQ(*exif_value(t, 33434), Value(Value::Rational{{{4, 1000}}})); }},
        {"1/3 s", [](Metadata& m) { m.exposure_time = 1.0 / 3; },
         [&](const tiff::Tiff& t) { EXPECT_EQ(*exif_value(t, 33434), Value(Value::Rational{{{333333, 1000000}}})); }},
        {"zero exposure", [](Metadata& m) { m.exposure_time = 0; },
         [&](const tiff::Tiff& t) { EXPECT_FALSE(exif_value(t, 33434)); }},
        {"negative exposure and f-number, NaN focal length",
         [](Metadata& m) { m.exposure_time = -1, m.f_number = -2, m.focal_length = std::nan(""); },
         [&](const tiff::Tiff& t) { EXPECT_EQ(tags_of(*t.exif()), std::vector<std::uint16_t>{36864}); }},
        {"f/2.8 and 50 mm", [](Metadata& m) { m.f_number = 2.8, m.focal_length = 50; },
         [&](const tiff::Tiff& t) {
             // The denominator grows no further than the value needs: 2.8 takes 28/10, and 50
             // takes 50/1.
             EXPECT_EQ(*exif_value(t, 33437), Value(Value::Rational{{{28, 10}}}));
             EXPECT_EQ(*exif_value(t, 37386), Value(Value::Rational{{{50, 1}}}));
         }},
        {"ISO 102400 saturates", [](Metadata& m) { m.iso = 102400; },
         [&](const tiff::Tiff& t) { EXPECT_EQ(*exif_value(t, 34855), Value(Value::Short{{65535}})); }},
        {"bias -0.7 EV", [](Metadata& m) { m.exposure_bias = -0.7; },
         [&](const tiff::Tiff& t) { EXPECT_EQ(*exif_value(t, 37380), Value(Value::SRational{{{-7, 10}}})); }},
        {"zero bias is written", [](Metadata& m) { m.exposure_bias = 0; },
         [&](const tiff::Tiff& t) { EXPECT_EQ(*exif_value(t, 37380), Value(Value::SRational{{{0, 1}}})); }},
        {"empty make", [](Metadata& m) { m.make = ""; },
         [](const tiff::Tiff& t) { EXPECT_FALSE(t.ifds[0].contains(271)); }},
        {"make Canon", [](Metadata& m) { m.make = "Canon"; },
         [](const tiff::Tiff& t) {
             // The count includes the terminating zero, so five letters give 6; string() returns
             // the text without it.
             EXPECT_EQ(t.ifds[0].get(271)->count(), 6u);
             EXPECT_EQ(t.ifds[0].string(271), "Canon");
         }},
        {"texts", [](Metadata& m) {
             m.description = "Harbour", m.model = "X", m.software = "Kelvara Zorva", m.creator = "Ana";
             m.copyright = "(c) Ana", m.lens_make = "Sigma", m.lens_model = "35mm F1.4";
         },
         [](const tiff::Tiff& t) {
             // Tags ascend, as TIFF requires, with the Exif pointer 34665 last. The lens texts are
             // missing from this list because they belong in the Exif directory, checked below.
             EXPECT_EQ(tags_of(t.ifds[0]), (std::vector<std::uint16_t>{270, 272, 305, 315, 33432, 34665}));
             EXPECT_EQ(t.ifds[0].string(305), "Kelvara Zorva");
             EXPECT_EQ(t.exif()->string(42035), "Sigma");
             EXPECT_EQ(t.exif()->string(42036), "35mm F1.4");
         }},
        {"fields never written", [](Metadata& m) {
             // These fields are all set, yet the output must match that of an empty record.
             // Whoever teaches the writer one of them has to take it out of this case.
             m.serial_number = "123", m.lens_serial = "9", m.focal_length_35mm = 50, m.exposure_program = 2;
             m.metering_mode = 5, m.white_balance = 0, m.flash = Flash{1, true}, m.width = 10, m.height = 10;
             m.rating = 5, m.title = "T", m.keywords = {"k"}, m.lens_spec = std::array<double, 4>{24, 70, 2.8, 2.8};
         },
         [](const tiff::Tiff& t) {
             EXPECT_EQ(tags_of(t.ifds[0]), std::vector<std::uint16_t>{34665});
             EXPECT_EQ(tags_of(*t.exif()), std::vector<std::uint16_t>{36864});
         }},
        {"latitude -33.8568", [](Metadata& m) { m.gps = GpsPosition{-33.8568, 151.2153, std::nullopt}; },
         [](const tiff::Tiff& t) {
             // A failed ASSERT leaves just this lambda, which is enough to protect the
             // dereferences that follow.
             ASSERT_TRUE(t.gps());
             // Without an altitude, tags 5 and 6 are left out rather than written as zero.
             EXPECT_EQ(tags_of(*t.gps()), (std::vector<std::uint16_t>{0, 1, 2, 3, 4}));
             EXPECT_EQ(*t.gps()->value(0), Value(Value::Byte{{2, 3, 0, 0}}));
             EXPECT_EQ(t.gps()->string(1), "S");
             // The sign moves into the reference and the magnitude is split: 0.8568 * 60 = 51.408
             // gives 51 minutes, and 0.408 * 60 = 24.48 gives 24480/1000 seconds.
             EXPECT_EQ(*t.gps()->value(2), Value(Value::Rational{{{33, 1}, {51, 1}, {24480, 1000}}}));
             EXPECT_EQ(t.gps()->string(3), "E");
             EXPECT_EQ(*t.gps()->value(4), Value(Value::Rational{{{151, 1}, {12, 1}, {55080, 1000}}}));
         }},
        {"equator, west, below sea level", [](Metadata& m) { m.gps = GpsPosition{0, -0.5, -12.5}; },
         [](const tiff::Tiff& t) {
             // Zero latitude has no sign and counts as north. Half a degree west becomes 30
             // minutes with "W".
             EXPECT_EQ(t.gps()->string(1), "N");
             EXPECT_EQ(t.gps()->string(3), "W");
             EXPECT_EQ(*t.gps()->value(4), Value(Value::Rational{{{0, 1}, {30, 1}, {0, 1000}}}));
             // Altitude is stored without a sign: byte 1 says below sea level and the value is
             // 12.5 as 125/10.
             EXPECT_EQ(*t.gps()->value(5), Value(Value::Byte{{1}}));
             EXPECT_EQ(*t.gps()->value(6), Value(Value::Rational{{{125, 10}}}));
         }},
        {"date without fraction or zone", [](Metadata& m) { m.date_taken = sample_date(); },
         [](const tiff::Tiff& t) {
             // One date fills both 306 and 36867. The list of Exif tags then proves that the 250
             // ms and the two-hour offset were not stored anywhere in that directory.
             EXPECT_EQ(t.ifds[0].string(306), "2023:07:14 09:30:05");
             EXPECT_EQ(t.exif()->string(36867), "2023:07:14 09:30:05");
             EXPECT_EQ(tags_of(*t.exif()), (std::vector<std::uint16_t>{36864, 36867}));
         }},
        {"year below 1000 keeps four digits", [](Metadata& m) {
             datetime::DateTime d;
             // EXIF dates have fixed columns, so year 812 must be padded to "0812"; the time is
             // left at its default and comes out as midnight.
             d.year = 812, d.month = 1, d.day = 2;
             m.date_taken = d;
         },
         [](const tiff::Tiff& t) { EXPECT_EQ(t.ifds[0].string(306), "0812:01:02 00:00:00"); }},
        {"orientation Rotate90", [](Metadata& m) { m.orientation = geom::Orientation::Rotate90; },
         [](const tiff::Tiff& t) { EXPECT_EQ(*t.ifds[0].value(274), Value(Value::Short{{6}})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Metadata md;
        c.set(md);
        const tiff::Tiff t = written(md);
        // The checks index ifds[0] and dereference exif() freely, so both must be established
        // first. A failure here ends the whole test, and the remaining cases do not run.
        ASSERT_FALSE(t.ifds.empty());
        ASSERT_TRUE(t.exif());
        c.check(t);
    }
}

// Several values are chosen to be awkward: an ISO too large for its tag, a negative bias, and a
// southern latitude that needs fractional seconds. The exiftool test repeats these texts and
// numbers literally, so a change here must be made there too.
Metadata full_record() {
    Metadata md;
    md.make = "Canon";
    md.model = "Canon EOS R5";
    md.software = "Kelvara Zorva";
    md.description = "Harbour at dusk";
    md.creator = "Ana Lind";
    md.copyright = "(c) 2023 Ana Lind";
    md.lens_make = "Canon";
    md.lens_model = "RF24-70mm F2.8 L IS USM";
    // Stored as orientation 6, which exiftool prints as "Rotate 90 CW".
    md.orientation = geom::Orientation::Rotate90;
    md.date_taken = sample_date();
    md.exposure_time = 0.004;
    md.f_number = 2.8;
    md.iso = 102400;
    md.exposure_bias = -0.7;
    md.focal_length = 50;
    md.gps = GpsPosition{-33.8568, 151.2153, 58.2};
    return md;
}

// Compares field by field because the round trip is not lossless: the ISO comes back capped, and
// the date loses its fraction and zone.
TEST(ExifWrite, ReadsBackThroughOurReader) {
    auto bytes = write_exif(full_record());
    ASSERT_TRUE(bytes);
    Metadata back = read_exif(*bytes);
    Metadata want = full_record();
    EXPECT_EQ(back.make, want.make);
    EXPECT_EQ(back.model, want.model);
    EXPECT_EQ(back.software, want.software);
    EXPECT_EQ(back.description, want.description);
    EXPECT_EQ(back.creator, want.creator);
    EXPECT_EQ(back.copyright, want.copyright);
    EXPECT_EQ(back.lens_make, want.lens_make);
    EXPECT_EQ(back.lens_model, want.lens_model);
    EXPECT_EQ(back.orientation, want.orientation);
    datetime::DateTime date = sample_date();
    // Takes out of the expected date what the writer does not store; the rest must match exactly.
    date.subsec_ms = 0;
    date.offset_minutes.reset();
    EXPECT_EQ(back.date_taken, date);
    // Exact to double precision because 4/1000 divides to the double nearest 0.004; the short
    // decimal fractions below behave the same way.
    EXPECT_DOUBLE_EQ(*back.exposure_time, 0.004);
    EXPECT_DOUBLE_EQ(*back.f_number, 2.8);
    EXPECT_EQ(back.iso, 65535u);
    EXPECT_DOUBLE_EQ(*back.exposure_bias, -0.7);
    EXPECT_DOUBLE_EQ(*back.focal_length, 50);
    ASSERT_TRUE(back.gps);
    // Seconds are kept to a thousandth, about 2.8e-7 degrees, so rounding stays well inside this
    // tolerance.
    EXPECT_NEAR(back.gps->latitude, -33.8568, 1e-6);
    EXPECT_NEAR(back.gps->longitude, 151.2153, 1e-6);
    EXPECT_NEAR(*back.gps->altitude, 58.2, 1e-9);
}

// The facts of the picture itself: its size, colour space and density, and for a JPEG how its
// components are stored; ColorSpace is sRGB only for sRGB pictures.
TEST(ExifWrite, PictureFacts) {
    struct Case {
        const char* name;
        // Filled by position: width, height, the sRGB flag, pixels per inch, and ycbcr last.
        // Swapping the two flags would still compile.
        Picture picture;
        std::vector<std::uint16_t> ifd0, exif;
        std::uint16_t colour_space;
    };
    // The rows differ in what the picture lacks. Zero density removes 282, 283 and 296 together,
    // and a false last flag removes 531 and 37121. A picture that is not sRGB still gets a
    // ColorSpace tag, with 0xFFFF for uncalibrated.
    const Case cases[] = {
        {"srgb_jpeg", {640, 480, true, 240, true}, {282, 283, 296, 531, 34665}, {36864, 37121, 40960, 40961, 40962, 40963}, 1},
        {"wide_png", {7, 5, false, 300, false}, {282, 283, 296, 34665}, {36864, 40960, 40961, 40962, 40963}, 0xFFFF},
        {"no_density", {7, 5, true, 0, false}, {34665}, {36864, 40960, 40961, 40962, 40963}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is empty, so whatever goes beyond the baseline tags comes from the picture.
        auto bytes = write_exif(Metadata{}, c.picture);
        ASSERT_TRUE(bytes);
        auto t = tiff::Tiff::parse(*bytes);
        ASSERT_TRUE(t);
        EXPECT_EQ(tags_of(t->ifds[0]), c.ifd0);
        ASSERT_TRUE(t->exif());
        EXPECT_EQ(tags_of(*t->exif()), c.exif);
        EXPECT_EQ(*t->exif()->value(40961), Value(Value::Short{{c.colour_space}}));
        EXPECT_EQ(*t->exif()->value(40962), Value(Value::Long{{c.picture.width}}));
        EXPECT_EQ(*t->exif()->value(40963), Value(Value::Long{{c.picture.height}}));
        EXPECT_EQ(*t->exif()->value(40960), Value(Value::Undefined{{'0', '1', '0', '0'}}));
        if (c.picture.ppi != 0) {
            // Density is a whole number over 1, and unit 2 means inches.
            EXPECT_EQ(*t->ifds[0].value(282), Value(Value::Rational{{{c.picture.ppi, 1}}}));
            EXPECT_EQ(*t->ifds[0].value(296), Value(Value::Short{{2}}));
        }
        if (c.picture.ycbcr) {
            EXPECT_EQ(*t->exif()->value(37121), Value(Value::Undefined{{1, 2, 3, 0}}));
            EXPECT_EQ(*t->ifds[0].value(531), Value(Value::Short{{1}}));
        }
    }
}

// A JPEG made by ImageMagick with the block as its APP1, straight after SOI.
std::filesystem::path jpeg_with(const testing::TempDir& dir, const std::vector<std::uint8_t>& block, const char* name) {
    // The same base name is used on each call, so a second call in one directory simply makes the
    // picture again.
    const auto base = dir / "base.jpg";
    auto made = testing::run("convert -size 64x48 gradient:red-blue " + testing::quote(base.string()) + " 2>&1");
    EXPECT_EQ(made.status, 0) << made.out;
    Bytes jpeg = testing::read_file(base);
    EXPECT_GE(jpeg.size(), 4u);
    Bytes app1{0xFF, 0xE1};
    const Bytes payload = testing::exif_payload(block);
    // A JPEG segment length is big-endian and counts its own two bytes but not the marker, so a
    // payload of 100 bytes gives 102.
    testing::put_be16(app1, static_cast<std::uint32_t>(payload.size() + 2));
    testing::append(app1, payload);
    // Before ImageMagick's JFIF segment.
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    const auto file = dir / name;
    testing::write_file(file, jpeg);
    return file;
}

// exiftool reads the block placed in a JPEG made by ImageMagick and finds nothing to
// complain about in its structure; with the picture's facts, nothing at all.
TEST(ExifWrite, ExiftoolReadsAndValidatesTheBlock) {
    testing::require_program("exiftool");
    testing::require_program("convert");
    testing::TempDir dir;
    auto block = write_exif(full_record());
    ASSERT_TRUE(block);
    const auto file = jpeg_with(dir, *block, "with-exif.jpg");

    // With -G1 each line names its directory, -s prints tag names, and -a keeps duplicates, so a
    // tag written to the wrong directory would not match.
    auto r = testing::run("exiftool -a -G1 -s " + testing::quote(file.string()) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    // Must match exiftool's own formatting, column spaces included. It shows 4/1000 as 1/250, and
    // builds the Composite line itself from the GPS tags.
    const std::vector<std::string> lines = {
        "[IFD0]          ImageDescription                : Harbour at dusk",
        "[IFD0]          Make                            : Canon",
        "[IFD0]          Model                           : Canon EOS R5",
        "[IFD0]          Orientation                     : Rotate 90 CW",
        "[IFD0]          Software                        : Kelvara Zorva",
        "[IFD0]          ModifyDate                      : 2023:07:14 09:30:05",
        "[IFD0]          Artist                          : Ana Lind",
        "[IFD0]          Copyright                       : (c) 2023 Ana Lind",
        "[ExifIFD]       ExposureTime                    : 1/250",
        "[ExifIFD]       FNumber                         : 2.8",
        "[ExifIFD]       ISO                             : 65535",
        "[ExifIFD]       ExifVersion                     : 0232",
        "[ExifIFD]       DateTimeOriginal                : 2023:07:14 09:30:05",
        "[ExifIFD]       ExposureCompensation            : -0.7",
        "[ExifIFD]       FocalLength                     : 50.0 mm",
        "[ExifIFD]       LensMake                        : Canon",
        "[ExifIFD]       LensModel                       : RF24-70mm F2.8 L IS USM",
        "[GPS]           GPSVersionID                    : 2.3.0.0",
        "[GPS]           GPSLatitudeRef                  : South",
        "[GPS]           GPSLatitude                     : 33 deg 51' 24.48\"",
        "[GPS]           GPSLongitudeRef                 : East",
        "[GPS]           GPSLongitude                    : 151 deg 12' 55.08\"",
        "[GPS]           GPSAltitudeRef                  : Above Sea Level",
        "[GPS]           GPSAltitude                     : 58.2 m",
        "[Composite]     GPSPosition                     : 33 deg 51' 24.48\" S, 151 deg 12' 55.08\" E",
    };
    // The added newline stops an expected value from matching the start of a longer one. Order and
    // extra lines do not matter here.
    for (const auto& line : lines) EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;

    // The structure draws no warning. What exiftool still lists are the tags its JPEG
    // profile asks for and the block leaves out on purpose: the exported image's size and
    // layout are not known here, and the record's pixel dimensions are the original's.
    auto v = testing::run("exiftool -validate -warning -a -G1 -s " + testing::quote(file.string()) + " 2>&1");
    EXPECT_EQ(v.status, 0);
    const std::string prefix = "[ExifTool]      Warning                         : Missing required JPEG ";
    // The number 9 must equal the length of the tag list below.
    std::string want = "[ExifTool]      Validate                        : 9 Warnings\n";
    // These are the tags a Picture adds: 0x9101 is 37121, 0x011a is 282 and 0x0213 is 531. Their
    // order matters, since the output is compared as a whole, and any further warning would fail
    // the test.
    for (const char* tag : {"ExifIFD tag 0x9101 ComponentsConfiguration", "ExifIFD tag 0xa000 FlashpixVersion",
                            "ExifIFD tag 0xa001 ColorSpace", "ExifIFD tag 0xa002 ExifImageWidth",
                            "ExifIFD tag 0xa003 ExifImageHeight", "IFD0 tag 0x011a XResolution",
                            "IFD0 tag 0x011b YResolution", "IFD0 tag 0x0128 ResolutionUnit",
                            "IFD0 tag 0x0213 YCbCrPositioning"})
        want += prefix + tag + "\n";
    EXPECT_EQ(v.out, want);

    // The size matches the 64x48 picture that jpeg_with() makes, and the density and both flags
    // are set, so all nine tags that drew warnings above are now written.
    auto whole = write_exif(full_record(), Picture{64, 48, true, 72, true});
    ASSERT_TRUE(whole);
    const auto complete = jpeg_with(dir, *whole, "complete.jpg");
    auto ok = testing::run("exiftool -validate -warning -a -G1 -s " + testing::quote(complete.string()) + " 2>&1");
    EXPECT_EQ(ok.out, "[ExifTool]      Validate                        : OK\n");
}

}  // namespace
}  // namespace zorva::meta::exif
