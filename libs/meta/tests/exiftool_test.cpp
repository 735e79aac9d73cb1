// exiftool as the reference reader: fixtures written by exiftool (on images made by
// ImageMagick) and real camera files must give through `extract` the values that
// `exiftool -j -n` prints.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "exiftool_session.h"
#include "fixtures.h"
#include "tools.h"
#include "zorva/meta/container.h"
#include "zorva/meta/extract.h"

namespace zorva::meta {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::quote;
using testing::run;

// Root of the sample pictures read by the tests at the end. The path is built from a macro fixed
// at compile time, so it does not depend on the directory the tests are started from.
const fs::path SAMPLES = fs::path(ZORVA_SOURCE_DIR) / "tests/data";

// One exiftool for all of the suite's reads and writes.
zorva_test::ExiftoolSession& exiftool() { return zorva_test::shared_exiftool(); }

// The tags of each file by its path, from one command (exiftool reads many files at once).
std::map<std::string, json> exiftool_read(const std::vector<fs::path>& files) {
    // Each quoted name brings its own leading space, so the list can be put straight after the
    // last option.
    std::string names;
    for (const fs::path& f : files) names += " " + quote(f.string());
    // The options fix the form of the keys and values that the checks below look up: -G1 puts the
    // directory before the name, as in "IFD0:Make", -n gives plain numbers in place of printed
    // phrases, and -a keeps tags that occur twice.
    auto r = exiftool().run("-j -n -G1 -a" + names);
    EXPECT_EQ(r.status, 0) << names << "\n" << r.errors;
    std::map<std::string, json> tags;
    // The last argument turns parse exceptions off. Output that is not JSON becomes a discarded
    // value, which is no array, so the caller gets an empty map instead of an exception.
    auto all = json::parse(r.output, nullptr, false);
    if (!all.is_array()) return tags;
    for (json& one : all) {
        // An entry that does not say which file it belongs to cannot be keyed, so it is passed
        // over.
        if (!one.contains("SourceFile") || !one["SourceFile"].is_string()) continue;
        const std::string file = one["SourceFile"].get<std::string>();
        // The key was copied into `file` beforehand, because the move empties `one` together with
        // its SourceFile string.
        tags[file] = std::move(one);
    }
    return tags;
}

// Reads a single file through the list version and takes the first entry, whatever spelling of the
// path came back. When nothing was read the result is an empty object, in which every lookup by
// `first_of` finds nothing, so `compare` returns 0 and the minimum counts in the tests fail.
json exiftool_read(const fs::path& file) {
    auto tags = exiftool_read(std::vector<fs::path>{file});
    return tags.empty() ? json::object() : std::move(tags.begin()->second);
}

// `args` goes into the command as it stands, so values with spaces must bring their own quotes.
// The file is rewritten in place without a backup copy beside it. A failed ASSERT leaves just this
// helper: the calling test is marked as failed but runs on.
void exiftool_write(const fs::path& file, const std::string& args) {
    auto r = exiftool().run("-q -q -m -overwrite_original " + args + " " + quote(file.string()));
    ASSERT_EQ(r.status, 0) << args << "\n" << r.output << r.errors;
}

// ImageMagick picks the output format from the extension in `name`, so the same call makes a JPEG,
// PNG, TIFF or WebP. The check is an EXPECT because a gtest ASSERT cannot be used in a function
// that returns a value.
fs::path base_image(const testing::TempDir& dir, const std::string& name) {
    fs::path p = dir / name;
    auto r = run("convert -size 64x48 gradient:red-blue " + quote(p.string()) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    return p;
}

// The order of `keys` is the order of precedence: the first one present wins, even if its value is
// blank. The pointer refers into `tags` and is valid only as long as that object lives unchanged;
// null means that none of the keys is there.
const json* first_of(const json& tags, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (auto it = tags.find(k); it != tags.end()) return &*it;
    return nullptr;
}

// A text made of digits can arrive as a JSON number, for example a lens serial of 123, and must
// compare equal to the text "123". Strings are returned without the quotes that dump() would add;
// arrays and fractions are returned in their JSON form.
std::string as_text(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
    return v.dump();
}

// A lens range arrives as one text: "24 70 2.8 4" gives {24, 70, 2.8, 4}. Reading stops at the
// first word that is no number, so the result may be shorter than expected or empty, and callers
// check the size or use at().
std::vector<double> numbers(const json& v) {
    if (v.is_number()) return {v.get<double>()};
    std::vector<double> out;
    std::istringstream in(as_text(v));
    double x = 0;
    while (in >> x) out.push_back(x);
    return out;
}

// "2023:07:14 09:30:05.25+02:00" as an ISO text our parser reads.
std::optional<datetime::DateTime> exiftool_date(std::string t) {
    // Only the first two colons belong to the date, so the count stops there: "2023:07:14
    // 09:30:05+02:00" becomes "2023-07-14 09:30:05+02:00", with the colons of the time and the
    // zone left alone.
    for (int i = 0, n = 0; i < static_cast<int>(t.size()) && n < 2; ++i)
        if (t[i] == ':') t[i] = '-', ++n;
    // A date without a time has no space and goes to the parser as it is.
    if (auto sp = t.find(' '); sp != std::string::npos) t[sp] = 'T';
    return datetime::DateTime::parse_iso(t);
}

// The tolerance is relative for values above 1 and absolute below: a width of 6000 may differ by
// 6e-6, an exposure time of 0.004 by 1e-9.
void expect_near(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::abs(want))) << what;
}

// The check goes one way: a tag exiftool does not show passes, whatever `got` holds. It is a
// template because the optional fields have different number types; both sides are compared as
// double.
template <class T>
void check_number(const std::optional<T>& got, const json& tags, std::initializer_list<const char*> keys,
                  const std::string& what) {
    const json* v = first_of(tags, keys);
    if (!v) return;
    // The value is dereferenced below, so its absence has to end this helper. The caller continues
    // with its next field.
    ASSERT_TRUE(got.has_value()) << what << " missing; exiftool: " << v->dump();
    // A text without a leading number gives an empty list, and at(0) then throws, which gtest
    // reports as a failure of the test.
    expect_near(static_cast<double>(*got), numbers(*v).at(0), what);
}

// Compares a text field after trimming spaces from exiftool's value, since `extract` is expected
// to return trimmed text. As in `check_number`, a tag that exiftool does not show is not checked.
void check_text(const std::optional<std::string>& got, const json& tags, std::initializer_list<const char*> keys,
                const std::string& what) {
    const json* v = first_of(tags, keys);
    if (!v) return;
    std::string want = as_text(*v);
    // For a text of nothing but spaces the search returns npos and the erase clears the whole
    // string. In the next line npos + 1 wraps round to 0, so the second erase works on the empty
    // string without harm. "  Canon  " ends as "Canon".
    want.erase(0, want.find_first_not_of(' '));
    want.erase(want.find_last_not_of(' ') + 1);
    if (want.empty()) {
        EXPECT_FALSE(got.has_value()) << what << ": a blank text is no text";
        return;
    }
    ASSERT_TRUE(got.has_value()) << what << " missing; exiftool: " << v->dump();
    EXPECT_EQ(*got, want) << what;
}

// Every field exiftool shows must come out of `extract` with the same value; `compared`
// counts the fields so that a fixture can insist on having them all.
void compare_fields(const fs::path& file, const json& tags, int& compared) {
    SCOPED_TRACE(file.string());
    // `extract` works on the bytes alone, so neither the name nor the extension of the file can
    // help it to find the container.
    Metadata md = extract(testing::read_file(file));
    // The field is counted as soon as exiftool shows it, before the check, so the count tells what
    // the fixture holds and not what passed. A failed check inside the helper does not stop the
    // fields after it, whereas an ASSERT written directly in `compare_fields` ends the comparison
    // of this file.
    auto text = [&](const std::optional<std::string>& got, std::initializer_list<const char*> keys, const char* what) {
        if (first_of(tags, keys)) ++compared;
        check_text(got, tags, keys, what);
    };
    // The generic parameter lets one lambda serve fields of different optional number types.
    auto number = [&](const auto& got, std::initializer_list<const char*> keys, const char* what) {
        if (first_of(tags, keys)) ++compared;
        check_number(got, tags, keys, what);
    };
    text(md.make, {"IFD0:Make"}, "make");
    text(md.model, {"IFD0:Model"}, "model");
    text(md.software, {"IFD0:Software"}, "software");
    // The user fields come from XMP when the file has them there.
    text(md.creator, {"XMP-dc:Creator", "IFD0:Artist", "IPTC:By-line"}, "creator");
    text(md.copyright, {"XMP-dc:Rights", "IFD0:Copyright", "IPTC:CopyrightNotice"}, "copyright");
    text(md.description, {"XMP-dc:Description", "IFD0:ImageDescription", "IPTC:Caption-Abstract"}, "description");
    text(md.title, {"XMP-dc:Title", "IPTC:ObjectName"}, "title");
    text(md.serial_number, {"ExifIFD:SerialNumber"}, "serial");
    text(md.lens_make, {"ExifIFD:LensMake"}, "lens make");
    // The standard EXIF tag comes first, then the maker note, then the two XMP forms. This order
    // has to agree with the precedence in `extract`, or files that hold several of them with
    // different values would fail.
    text(md.lens_model, {"ExifIFD:LensModel", "Panasonic:LensType", "XMP-exifEX:LensModel", "XMP-aux:Lens"}, "lens model");
    text(md.lens_serial, {"ExifIFD:LensSerialNumber"}, "lens serial");
    number(md.exposure_time, {"ExifIFD:ExposureTime"}, "exposure time");
    number(md.f_number, {"ExifIFD:FNumber"}, "f-number");
    number(md.iso, {"ExifIFD:ISO"}, "iso");
    number(md.focal_length, {"ExifIFD:FocalLength"}, "focal length");
    number(md.focal_length_35mm, {"ExifIFD:FocalLengthIn35mmFormat"}, "35mm");
    number(md.exposure_bias, {"ExifIFD:ExposureCompensation"}, "bias");
    number(md.exposure_program, {"ExifIFD:ExposureProgram"}, "program");
    number(md.metering_mode, {"ExifIFD:MeteringMode"}, "metering");
    number(md.white_balance, {"ExifIFD:WhiteBalance"}, "white balance");
    number(md.rating, {"XMP-xmp:Rating", "IFD0:Rating"}, "rating");
    number(md.width, {"ExifIFD:ExifImageWidth"}, "width");
    number(md.height, {"ExifIFD:ExifImageHeight"}, "height");
    // The lowest bit of the EXIF flash value says whether it fired: 25 is binary 11001 and fired,
    // 16 is 10000 and did not.
    if (const json* f = first_of(tags, {"ExifIFD:Flash"})) {
        ++compared;
        ASSERT_TRUE(md.flash);
        EXPECT_EQ(md.flash->value, f->get<int>());
        EXPECT_EQ(md.flash->fired, (f->get<int>() & 1) != 0);
    }
    // The enumeration counts from 0 while the EXIF tag counts from 1, so a tag value of 6 must
    // match the enumerator with the value 5.
    if (const json* o = first_of(tags, {"IFD0:Orientation"})) {
        ++compared;
        ASSERT_TRUE(md.orientation);
        EXPECT_EQ(static_cast<int>(*md.orientation) + 1, o->get<int>());
    }
    // The range is shortest and longest focal length, then the f-number at each. The size is
    // checked before the loop because `numbers` returns fewer entries when one of them is not a
    // number.
    if (const json* spec = first_of(tags, {"ExifIFD:LensInfo", "Nikon:Lens", "XMP-exifEX:LensInfo", "XMP-aux:LensInfo"})) {
        ++compared;
        ASSERT_TRUE(md.lens_spec);
        auto want = numbers(*spec);
        ASSERT_EQ(want.size(), 4u);
        for (int i = 0; i < 4; ++i) expect_near((*md.lens_spec)[i], want[i], "lens spec");
    }
    // The Composite values already have the hemisphere applied, so south and west are negative as
    // in `md.gps`. The raw coordinates in the GPS directory have no sign and could not be compared
    // directly. Latitude, longitude and altitude together count as one field.
    if (const json* lat = first_of(tags, {"Composite:GPSLatitude"})) {
        ++compared;
        ASSERT_TRUE(md.gps);
        expect_near(md.gps->latitude, lat->get<double>(), "latitude");
        expect_near(md.gps->longitude, tags.at("Composite:GPSLongitude").get<double>(), "longitude");
        if (const json* alt = first_of(tags, {"Composite:GPSAltitude"})) {
            ASSERT_TRUE(md.gps->altitude);
            expect_near(*md.gps->altitude, alt->get<double>(), "altitude");
        }
    }
    // The composite date is preferred because it carries the fraction and the zone from their
    // separate tags; the plain date has neither. Both sides go through to_iso(), so the comparison
    // does not depend on how exiftool punctuates a date.
    if (const json* d = first_of(tags, {"Composite:SubSecDateTimeOriginal", "ExifIFD:DateTimeOriginal"})) {
        ++compared;
        auto want = exiftool_date(as_text(*d));
        ASSERT_TRUE(want) << d->dump();
        ASSERT_TRUE(md.date_taken);
        EXPECT_EQ(md.date_taken->to_iso(), want->to_iso());
    } else if (const json* d = first_of(tags, {"IPTC:DateCreated"})) {
        ++compared;
        // IPTC keeps date and time in two datasets. Joined by a space they have the form
        // `exiftool_date` reads: "2023:07:14" and "09:30:05+02:00" give "2023:07:14
        // 09:30:05+02:00". Without a time the date stands alone.
        std::string t = as_text(*d);
        if (const json* tc = first_of(tags, {"IPTC:TimeCreated"})) t += " " + as_text(*tc);
        auto want = exiftool_date(t);
        ASSERT_TRUE(md.date_taken);
        EXPECT_EQ(md.date_taken->to_iso(), want->to_iso());
    }
    // A single keyword is printed as a plain value and several as an array, so a single one is
    // wrapped first. Empty keywords are dropped and of equal ones the first stays, with case
    // counting: sea, Sea, sea gives sea, Sea.
    if (const json* k = first_of(tags, {"IPTC:Keywords"})) {
        ++compared;
        std::vector<std::string> want;
        for (const auto& e : k->is_array() ? *k : json::array({*k})) {
            std::string s = as_text(e);
            if (!s.empty() && std::find(want.begin(), want.end(), s) == want.end()) want.push_back(s);
        }
        EXPECT_EQ(md.keywords, want);
    }
}

// Returns how many fields were compared. Tests check the number against a minimum, since a file in
// which exiftool shows no known tag would otherwise pass without a single comparison.
int compare(const fs::path& file) {
    int compared = 0;
    compare_fields(file, exiftool_read(file), compared);
    return compared;
}

// gtest builds a new fixture object for each test, so `dir` belongs to one test alone and the
// tests can use the same file names without meeting.
class Exiftool : public ::testing::Test {
protected:
    void SetUp() override {
        testing::require_program("exiftool");
        testing::require_program("convert");
    }
    testing::TempDir dir;
};

// Writes one set of tags into four containers and expects the same result from each. In the
// arguments "#=" gives the raw number where exiftool would otherwise expect its printed phrase, as
// in -Orientation#=6.
TEST_F(Exiftool, ExifWrittenByExiftoolReadsTheSame) {
    for (const char* ext : {"jpg", "png", "tif", "webp"}) {
        fs::path f = base_image(dir, std::string("exif.") + ext);
        exiftool_write(f,
                       "-Make='  Canon  ' -Model='EOS R5' -Software=Gimp -Artist='Ann Doe' -Copyright='(c) Ann' "
                       "-ImageDescription='Harbour at dusk' -ExposureTime=1/250 -FNumber=2.8 -ISO=400 "
                       "-FocalLength=35 -FocalLengthIn35mmFormat=52 -ExposureCompensation=-0.7 -ExposureProgram#=2 "
                       "-MeteringMode#=5 -WhiteBalance#=1 -ExifIFD:Flash#=25 -Orientation#=6 -IFD0:Rating=4 "
                       "-DateTimeOriginal='2023:07:14 09:30:05' -SubSecTimeOriginal=25 -OffsetTimeOriginal=+02:00 "
                       "-LensInfo='24 70 2.8 4' -LensMake=Canon -LensModel='RF24-70mm F2.8 L' "
                       "-LensSerialNumber=123 -SerialNumber=0042 -ExifImageWidth=6000 -ExifImageHeight=4000 "
                       "-GPSLatitude=48.5 -GPSLatitudeRef=S -GPSLongitude=2.25 -GPSLongitudeRef=W "
                       "-GPSAltitude=12 -GPSAltitudeRef#=1");
        // An exact count, so a field lost in one container shows: six descriptive texts, four for
        // serial number and lens, twelve numbers, then flash, orientation, lens range, position
        // and date. Title and keywords are not written here.
        EXPECT_EQ(compare(f), 27) << ext;
        Metadata md = extract(testing::read_file(f));
        EXPECT_EQ(md.make, "Canon") << ext;  // trimmed
        ASSERT_TRUE(md.date_taken) << ext;
        // The subsecond digits are a decimal fraction: 25 means .25, printed with three places as
        // .250.
        EXPECT_EQ(md.date_taken->to_iso(), "2023-07-14T09:30:05.250+02:00") << ext;
        ASSERT_TRUE(md.gps) << ext;
        // An altitude reference of 1 means below sea level, so the stored 12 has to come out
        // negative.
        EXPECT_EQ(md.gps->altitude, -12.0) << ext;
    }
}

// exiftool writes coordinates without their references when asked for the coordinates
// alone; neither exiftool nor we make a position of them.
TEST_F(Exiftool, BlankGpsTagsGiveNoPosition) {
    const fs::path file = base_image(dir, "blank-gps.jpg");
    exiftool_write(file, "-GPSLatitude=0 -GPSLongitude=0 -GPSAltitude=0");
    const json tags = exiftool_read(file);
    // Proves that the raw coordinate was written; without it the missing position below would say
    // nothing.
    ASSERT_TRUE(tags.contains("GPS:GPSLatitude"));
    EXPECT_FALSE(tags.contains("Composite:GPSLatitude"));
    EXPECT_FALSE(extract(testing::read_file(file)).gps);
    // With both references present the same zeros become a position. A coordinate of 0 is a valid
    // value and must not be taken for an absent one.
    exiftool_write(file, "-GPSLatitudeRef=N -GPSLongitudeRef=E");
    const auto md = extract(testing::read_file(file));
    ASSERT_TRUE(md.gps);
    EXPECT_EQ(md.gps->latitude, 0.0);
    EXPECT_GE(compare(file), 1);
}

// Tags written into the other main directory (camera facts in IFD0, the camera's name in
// the EXIF directory), as some programs do: exiftool finds them wherever they are, and so
// must we.
TEST_F(Exiftool, TagsInTheOtherDirectory) {
    const fs::path file = base_image(dir, "moved.jpg");
    exiftool_write(file, "-ExifIFD:Make=Zorvacam -ExifIFD:Model='Z 1' -ExifIFD:Artist='Ada Zorva' -ExifIFD:Software=Dravik "
                         "-IFD0:ExposureTime=0.01 -IFD0:FNumber=4 -IFD0:ISO=400 -IFD0:FocalLength=35 "
                         "-IFD0:FocalLengthIn35mmFormat=52 -IFD0:ExposureCompensation=-0.7 -IFD0:Flash#=16 "
                         "-IFD0:WhiteBalance#=1 -IFD0:MeteringMode#=5 -IFD0:ExposureProgram#=2 -IFD0:LensModel='Zorva 35' "
                         "-IFD0:LensMake=Zorva -IFD0:DateTimeOriginal='2020:01:02 03:04:05' -IFD0:SubSecTimeOriginal=25");
    // Without -G1 the keys are bare names such as "Make", whichever directory holds the tag.
    // `compare` would look for "IFD0:Make" and find nothing here, so the fields are checked one by
    // one.
    auto r = exiftool().run("-j -n " + quote(file.string()));
    ASSERT_EQ(r.status, 0) << r.errors;
    const json tags = json::parse(r.output)[0];
    const Metadata md = extract(testing::read_file(file));
    EXPECT_EQ(md.make, tags.at("Make").get<std::string>());
    EXPECT_EQ(md.model, tags.at("Model").get<std::string>());
    EXPECT_EQ(md.creator, tags.at("Artist").get<std::string>());
    EXPECT_EQ(md.software, tags.at("Software").get<std::string>());
    EXPECT_EQ(md.lens_model, tags.at("LensModel").get<std::string>());
    EXPECT_EQ(md.lens_make, tags.at("LensMake").get<std::string>());
    // These optionals are dereferenced in the lines that follow, so they are checked together
    // first. The fields compared with EXPECT_EQ as optionals need no such check, since an empty
    // one is unequal to any value.
    ASSERT_TRUE(md.exposure_time && md.f_number && md.iso && md.focal_length && md.focal_length_35mm);
    expect_near(*md.exposure_time, tags.at("ExposureTime").get<double>(), "exposure time");
    expect_near(*md.f_number, tags.at("FNumber").get<double>(), "f-number");
    EXPECT_EQ(*md.iso, tags.at("ISO").get<unsigned>());
    expect_near(*md.focal_length, tags.at("FocalLength").get<double>(), "focal length");
    expect_near(*md.focal_length_35mm, tags.at("FocalLengthIn35mmFormat").get<double>(), "35 mm");
    ASSERT_TRUE(md.exposure_bias && md.flash);
    expect_near(*md.exposure_bias, tags.at("ExposureCompensation").get<double>(), "bias");
    EXPECT_EQ(md.flash->value, tags.at("Flash").get<int>());
    EXPECT_EQ(md.white_balance, tags.at("WhiteBalance").get<int>());
    EXPECT_EQ(md.metering_mode, tags.at("MeteringMode").get<int>());
    EXPECT_EQ(md.exposure_program, tags.at("ExposureProgram").get<int>());
    ASSERT_TRUE(md.date_taken);
    EXPECT_EQ(md.date_taken->to_iso(), exiftool_date(tags.at("SubSecDateTimeOriginal").get<std::string>())->to_iso());
}

// A Panasonic RW2 keeps its ISO in its own raw IFD (tag 0x0017), where exiftool reads it.
TEST_F(Exiftool, PanasonicRw2Iso) {
    tiff::IfdBuilder ifd0;
    ifd0.set(0x0001, testing::undefined(testing::bytes_of("0470")))
        .set(0x0002, testing::shorts({32}))
        .set(0x0003, testing::shorts({24}))
        .set(0x0017, testing::shorts({800}))
        .set(271, testing::ascii("Panasonic"))
        .set(272, testing::ascii("DC-G9"));
    testing::Bytes rw2 = testing::tiff_stream(ifd0);
    // Byte 2 is the low byte of the little-endian TIFF magic number 42. Changing it alone is
    // enough, as the directory behind the header keeps the ordinary TIFF layout.
    rw2[2] = 0x55;  // "IIU\0", the RW2 signature
    const fs::path file = dir / "tiny.rw2";
    testing::write_file(file, rw2);
    auto r = exiftool().run("-j -n " + quote(file.string()));
    ASSERT_EQ(r.status, 0) << r.errors;
    const json tags = json::parse(r.output)[0];
    const Metadata md = extract(rw2);
    EXPECT_EQ(md.make, "Panasonic");
    ASSERT_TRUE(md.iso);
    // Compared with exiftool and then with the 800 written above, so the two readers cannot agree
    // on a wrong number.
    EXPECT_EQ(*md.iso, tags.at("ISO").get<unsigned>());
    EXPECT_EQ(*md.iso, 800u);
}

// IPTC of more than 64 KB: exiftool splits the Photoshop resource block over several APP13
// segments, which are read as one.
TEST_F(Exiftool, IptcAcrossSeveralApp13Segments) {
    const fs::path file = base_image(dir, "long-iptc.jpg");
    std::string args = "-charset iptc=UTF8 -IPTC:CodedCharacterSet=UTF8";
    // A keyword takes at least 58 bytes and its dataset header 5 more, so 1200 of them make over
    // 75,000 bytes, beyond the 65,535 that the 16-bit length of a JPEG segment can state. The
    // index makes them distinct, so dropping duplicates cannot lower the count expected below.
    for (int i = 0; i < 1200; ++i) args += " -IPTC:Keywords=keyword-" + std::to_string(i) + "-" + std::string(48, 'k');
    exiftool_write(file, args);
    const auto raw = testing::read_file(file);
    const testing::Bytes app13{0xFF, 0xED};
    const auto first = std::search(raw.begin(), raw.end(), app13.begin(), app13.end());
    ASSERT_NE(first, raw.end());
    // The second search starts behind the first marker and shows that the data really was split.
    // If it were not, the test would pass without trying the joining of segments.
    ASSERT_NE(std::search(first + 2, raw.end(), app13.begin(), app13.end()), raw.end()) << "one APP13 segment only";
    EXPECT_EQ(extract(raw).keywords.size(), 1200u);
    EXPECT_GE(compare(file), 1);
}

// The lens range of XMP as Camera Raw writes it (aux:LensInfo).
TEST_F(Exiftool, XmpAuxLensInfo) {
    const fs::path file = base_image(dir, "aux-lens.jpg");
    exiftool_write(file, "-XMP-aux:LensInfo='24 70 2.8 4' -XMP-aux:Lens='Zorva 24-70'");
    // The two fields are the lens model and the lens range. The file has no EXIF lens tags, so the
    // lookups fall through to the last key of their lists.
    EXPECT_GE(compare(file), 2);
    const auto md = extract(testing::read_file(file));
    EXPECT_EQ(md.lens_spec, (std::array<double, 4>{24, 70, 2.8, 4}));
}

// A JPEG whose XMP segment holds `packet` as given (any encoding).
testing::Bytes jpeg_with_xmp(const std::string& packet) {
    // The NUL after the namespace is part of the segment's signature and has to be added by hand,
    // since a string built from a literal stops before its terminator. `packet` may hold NUL bytes
    // itself, as UTF-16 does.
    testing::Bytes app1 = testing::bytes_of(std::string("http://ns.adobe.com/xap/1.0/") + '\0');
    testing::append(app1, packet);
    return testing::jpeg({{0xE1, app1}});
}

// A packet of the given body (attributes and elements of one description) with `more`
// descriptions after it.
std::string xmp_packet(const std::string& body, const std::string& more = "") {
    // The prefixes dc, exif and xmp are declared on the first description only. Descriptions
    // passed in `more` stand beside it and must declare those they use; rdf comes from the
    // enclosing element and holds for both.
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
           "xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>" +
           body + "</rdf:Description>" + more + "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// XMP in UTF-16, which the format allows and exiftool reads (exiftool 12.57 mangles
// characters beyond ASCII in it, so the texts here are ASCII; XmpRead.WideEncodings checks
// the others).
TEST_F(Exiftool, XmpInUtf16) {
    const std::string utf8 = xmp_packet("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Harbour at dusk</rdf:li>"
                                        "</rdf:Alt></dc:title><xmp:Rating>4</xmp:Rating>");
    // The byte order mark of little-endian UTF-16, which is why the loop writes the low byte of
    // each unit first.
    std::string utf16 = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Decodes one- and two-byte UTF-8, so the packet must stay below U+0800. "H" (0x48)
        // becomes 48 00; a two-byte C3 A9 would give 0xE9 and become E9 00.
        const char32_t v = c < 0x80 ? c : ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
        i += c < 0x80 ? 1 : 2;
        utf16 += static_cast<char>(v & 0xFF);
        utf16 += static_cast<char>(v >> 8);
    }
    const fs::path file = dir / "utf16.jpg";
    testing::write_file(file, jpeg_with_xmp(utf16));
    EXPECT_GE(compare(file), 2);
    const auto md = extract(testing::read_file(file));
    EXPECT_EQ(md.title, "Harbour at dusk");
    EXPECT_EQ(md.rating, 4);
}

// Structures given as blank nodes (rdf:nodeID): exiftool reads the flash and the title
// through them, and so must we.
TEST_F(Exiftool, XmpBlankNodes) {
    // The properties merely name a node, and their contents stand in sibling descriptions with the
    // same rdf:nodeID. A reader has to link the two, as the first description by itself holds
    // neither value.
    const std::string packet = xmp_packet(
        "<exif:Flash rdf:nodeID='f1'/><dc:title rdf:nodeID='t1'/>",
        "<rdf:Description rdf:nodeID='f1' xmlns:exif='http://ns.adobe.com/exif/1.0/'><exif:Fired>True</exif:Fired>"
        "<exif:Return>0</exif:Return><exif:Mode>1</exif:Mode><exif:Function>False</exif:Function>"
        "<exif:RedEyeMode>False</exif:RedEyeMode></rdf:Description>"
        "<rdf:Description rdf:nodeID='t1'><rdf:Alt><rdf:li xml:lang='x-default'>Harbour at dusk</rdf:li></rdf:Alt>"
        "</rdf:Description>");
    const fs::path file = dir / "blank-nodes.jpg";
    testing::write_file(file, jpeg_with_xmp(packet));
    const json tags = exiftool_read(file);
    EXPECT_GE(compare(file), 1);
    const auto md = extract(testing::read_file(file));
    EXPECT_EQ(md.title, tags.at("XMP-dc:Title").get<std::string>());
    ASSERT_TRUE(md.flash);
    // `compare` looks at the EXIF flash tag alone, so the one built from XMP is checked here. In
    // the bits of the EXIF value, fired is 1 and mode 1 is shifted up by three to 8, which makes
    // 9.
    EXPECT_EQ(md.flash->value, tags.at("Composite:Flash").get<int>());
}

// With no DateTimeOriginal the date comes from the digitized one, which exiftool calls CreateDate.
// Fraction and zone must come from the same group: 7 means seven tenths, .700, and the 99 and
// +05:00 of the original date must not be mixed in.
TEST_F(Exiftool, SubSecAndOffsetOfTheDigitizedFallback) {
    fs::path f = base_image(dir, "digitized.jpg");
    exiftool_write(f, "-CreateDate='2021:01:02 03:04:05' -SubSecTimeDigitized=7 -OffsetTimeDigitized=-08:00 "
                      "-SubSecTimeOriginal=99 -OffsetTimeOriginal=+05:00");
    EXPECT_EQ(extract(testing::read_file(f)).date_taken->to_iso(), "2021-01-02T03:04:05.700-08:00");
}

TEST_F(Exiftool, IptcUtf8AndLatin1) {
    fs::path utf8 = base_image(dir, "iptc-utf8.jpg");
    exiftool_write(utf8, "-charset iptc=UTF8 -IPTC:CodedCharacterSet=UTF8 -IPTC:ObjectName='Zürich Süd' "
                         "-IPTC:Keywords=sea -IPTC:Keywords=Sea -IPTC:Keywords=sea -IPTC:Keywords='Ōsaka' "
                         "-IPTC:By-line='Jörg' -IPTC:CopyrightNotice='© Jörg' -IPTC:Caption-Abstract='Café à l’eau' "
                         "-IPTC:DateCreated=2023:07:14 -IPTC:TimeCreated=09:30:05+02:00");
    EXPECT_GE(compare(utf8), 6);
    Metadata md = extract(testing::read_file(utf8));
    EXPECT_EQ(md.title, "Zürich Süd");
    EXPECT_EQ(md.keywords, (std::vector<std::string>{"sea", "Sea", "Ōsaka"}));
    ASSERT_TRUE(md.date_taken);
    EXPECT_EQ(md.date_taken->to_iso(), "2023-07-14T09:30:05+02:00");

    fs::path latin = base_image(dir, "iptc-latin.jpg");
    exiftool_write(latin, "-charset iptc=Latin -IPTC:Caption-Abstract='café crème' -IPTC:By-line='Müller'");
    auto raw = testing::read_file(latin);
    // In ISO 8859-1 é is the single byte 0xE9, while UTF-8 would need C3 A9. Finding this byte
    // proves that the fixture is not UTF-8, so the text can come out right only if the reader
    // converts it.
    const testing::Bytes needle{'c', 'a', 'f', 0xE9};
    EXPECT_NE(std::search(raw.begin(), raw.end(), needle.begin(), needle.end()), raw.end())
        << "the fixture should hold ISO 8859-1 bytes";
    EXPECT_GE(compare(latin), 2);
    EXPECT_EQ(extract(raw).description, "café crème");

    // Windows-1252's printable characters at 0x80 to 0x9F: exiftool writes them as single
    // bytes and reads them back as the same characters.
    fs::path quotes = base_image(dir, "iptc-cp1252.jpg");
    exiftool_write(quotes, "-charset iptc=Latin -IPTC:Caption-Abstract='“Dock” – 5 € … it’s' -IPTC:ObjectName='Œuvre'");
    raw = testing::read_file(quotes);
    // 0x93 and 0x94 are the curly quotes of Windows-1252. In ISO 8859-1 the same bytes are control
    // characters, so a reader that knows just that table would give the wrong text.
    const testing::Bytes curly{0x93, 'D', 'o', 'c', 'k', 0x94};
    EXPECT_NE(std::search(raw.begin(), raw.end(), curly.begin(), curly.end()), raw.end())
        << "the fixture should hold Windows-1252 bytes";
    EXPECT_GE(compare(quotes), 2);
    EXPECT_EQ(extract(raw).description, "“Dock” – 5 € … it’s");
}

// Precedence works field by field: the creator exists in both and EXIF wins, while title and date
// have no EXIF value here and are filled from IPTC. A date without a time is given as midnight
// with no zone.
TEST_F(Exiftool, ExifWinsOverIptcForTheSameField) {
    fs::path f = base_image(dir, "both.jpg");
    exiftool_write(f, "-Artist=Exif -IPTC:By-line=Iptc -IPTC:ObjectName=Title -IPTC:DateCreated=2020:01:01");
    Metadata md = extract(testing::read_file(f));
    EXPECT_EQ(md.creator, "Exif");
    EXPECT_EQ(md.title, "Title");
    EXPECT_EQ(md.date_taken->to_iso(), "2020-01-01T00:00:00");
}

// Maker notes cannot be made from nothing by exiftool, so the test writes a minimal one of
// the maker's layout and lets exiftool rewrite its lens tag in place.
TEST_F(Exiftool, NikonMakerNoteLens) {
    // "Nikon", version, then a big-endian TIFF whose IFD lies at 8: version tag and Lens.
    testing::Bytes note = testing::bytes_of(std::string_view("Nikon\0\x02\x10\0\0MM\0\x2A\0\0\0\x08", 18));
    // The directory has two entries of 12 bytes. The first holds its four version characters in
    // the entry itself; the second, four rationals of 8 bytes, is too large for that and points to
    // data behind the directory.
    testing::put_be16(note, 2);
    testing::append(note, testing::Bytes{0x00, 0x01, 0x00, 0x07, 0, 0, 0, 4, '0', '2', '1', '0'});
    testing::append(note, testing::Bytes{0x00, 0x84, 0x00, 0x05, 0, 0, 0, 4});
    // The offset counts from the note's own TIFF header: 8 bytes of header, 2 for the entry count,
    // 24 for the entries and 4 for the next-directory link, so the data begins at 38.
    testing::put_be32(note, 8 + 2 + 2 * 12 + 4);
    testing::put_be32(note, 0);
    // Four numerator and denominator pairs: 18, 55, 3.5 and 5.6. They differ from what exiftool
    // writes below, so the check after it shows that the rewrite took effect.
    for (std::uint32_t v : {180u, 10u, 550u, 10u, 35u, 10u, 56u, 10u}) testing::put_be32(note, v);
    tiff::IfdBuilder exif;
    exif.set(37500, testing::undefined(note));
    tiff::IfdBuilder ifd0;
    ifd0.set(271, testing::ascii("NIKON CORPORATION")).set(272, testing::ascii("NIKON D7000"));
    ifd0.set_child(34665, exif);
    fs::path f = dir / "nikon.jpg";
    testing::write_file(f, testing::jpeg({{0xE1, testing::exif_payload(testing::tiff_stream(ifd0))}}));
    exiftool_write(f, "-Nikon:Lens='24 70 2.8 2.8'");
    json tags = exiftool_read(f);
    ASSERT_EQ(tags.value("Nikon:Lens", ""), "24 70 2.8 2.8") << run("exiftool -v3 " + quote(f.string())).out;
    // Make, model and lens range, the last from the maker note since the fixture has no EXIF
    // LensInfo.
    EXPECT_GE(compare(f), 3);

    exiftool_write(f, "-Nikon:Lens='70 24 2.8 2.8'");
    EXPECT_FALSE(extract(testing::read_file(f)).lens_spec) << "a reversed focal range is refused";
}

TEST_F(Exiftool, PanasonicMakerNoteLens) {
    for (auto order : {tiff::ByteOrder::Little, tiff::ByteOrder::Big}) {
        // The Panasonic header is followed by a bare IFD whose offsets count from the TIFF header.
        tiff::IfdBuilder ifd0;
        ifd0.set(271, testing::ascii("Panasonic")).set(272, testing::ascii("DC-GH5"));
        testing::Bytes stub = testing::tiff_stream(ifd0, order);
        fs::path f = dir / "panasonic.jpg";
        testing::write_file(f, testing::jpeg({{0xE1, testing::exif_payload(stub)}}));
        // Copy a real Panasonic maker note header layout: "Panasonic\0\0\0" and an IFD.
        testing::Bytes note = testing::bytes_of(std::string_view("Panasonic\0\0\0", 12));
        // One directory entry, low byte first: entry count 1, tag 0x51, type 2 (text), length 4,
        // the value "XYZ" with its NUL inside the entry, and a zero link to the next directory.
        note.insert(note.end(), {1, 0, 0x51, 0, 2, 0, 4, 0, 0, 0, 'X', 'Y', 'Z', 0, 0, 0, 0, 0});
        // The note has to follow the byte order of the surrounding TIFF. Swapped are the entry
        // count at 12, the tag at 14, the type at 16 and the four-byte length at 18 to 21, where 4
        // 0 0 0 becomes 0 0 0 4. The text has no byte order and stays.
        if (order == tiff::ByteOrder::Big) {
            std::swap(note[12], note[13]);
            std::swap(note[14], note[15]);
            std::swap(note[16], note[17]);
            std::swap(note[18], note[21]);
            std::swap(note[19], note[20]);
        }
        tiff::IfdBuilder exif;
        exif.set(37500, testing::undefined(note));
        ifd0.set_child(34665, exif);
        testing::write_file(f, testing::jpeg({{0xE1, testing::exif_payload(testing::tiff_stream(ifd0, order))}}));
        // The new text no longer fits into the four bytes of the entry, so it has to lie elsewhere
        // with an offset in its place. Reading it back therefore tests from where the offset is
        // counted.
        exiftool_write(f, "-Panasonic:LensType='LUMIX G VARIO 12-60/F3.5-5.6'");
        json tags = exiftool_read(f);
        ASSERT_EQ(tags.value("Panasonic:LensType", ""), "LUMIX G VARIO 12-60/F3.5-5.6");
        EXPECT_GE(compare(f), 3);
        EXPECT_EQ(extract(testing::read_file(f)).lens_model, "LUMIX G VARIO 12-60/F3.5-5.6");
    }
}

TEST_F(Exiftool, CameraSamplesReadTheSame) {
    // The directory iterator does not descend, so the subfolders are listed beside their parent.
    std::vector<fs::path> files;
    for (const char* folder : {"exif-samples/jpg", "exif-samples/jpg/gps", "exif-samples/jpg/orientation",
                               "exif-samples/jpg/exif-org", "exif-samples/jpg/xmp", "exif-samples/tiff"})
        for (const auto& e : fs::directory_iterator(SAMPLES / folder))
            if (e.is_regular_file() && e.path().filename() != "README") files.push_back(e.path());
    // The order of a directory listing is unspecified; sorting keeps the command and the order of
    // failures the same from run to run.
    std::sort(files.begin(), files.end());
    // Guards against sample folders that are there but nearly empty, with which the loop would
    // have little to compare.
    ASSERT_GT(files.size(), 30u);
    const auto tags = exiftool_read(files);
    int compared = 0;
    for (const auto& f : files) {
        // exiftool repeats each path as it was given on the command line, so the same string
        // serves as the key.
        const auto it = tags.find(f.string());
        if (it == tags.end()) {
            ADD_FAILURE() << "exiftool read nothing of " << f;
            continue;
        }
        compare_fields(f, it->second, compared);
    }
    // The counter runs over all the samples, because a single file may rightly hold few tags. A
    // low sum would mean that the lookups no longer match what exiftool prints.
    EXPECT_GT(compared, 300);
}

// kimageformats keeps the expected metadata of its test images beside them; the PNG
// renderings carry the same facts in their eXIf chunk.
TEST_F(Exiftool, KimageformatsMetadataMatchesItsExpectations) {
    fs::path png = SAMPLES / "kimageformats/avif__metadata.png";
    EXPECT_GE(compare(png), 10);
    auto expected = json::parse(testing::read_file(SAMPLES / "kimageformats/avif__metadata.avif.json"));
    // The expectations are a list of key and value pairs, turned into a map for lookup by name. A
    // missing key makes at() throw and so fails the test instead of comparing with an empty text.
    std::map<std::string, std::string> want;
    for (const auto& m : expected.at(0).at("metadata")) want[m.at("key")] = m.at("value");
    Metadata md = extract(testing::read_file(png));
    EXPECT_EQ(md.creator, want.at("Author"));
    EXPECT_EQ(md.copyright, want.at("Copyright"));
    EXPECT_EQ(md.description, want.at("Description"));
    EXPECT_EQ(md.make, want.at("Manufacturer"));
    EXPECT_EQ(md.model, want.at("Model"));
    EXPECT_EQ(md.lens_make, want.at("LensManufacturer"));
    EXPECT_EQ(md.lens_model, want.at("LensModel"));
    ASSERT_TRUE(md.gps);
    EXPECT_NEAR(md.gps->latitude, std::stod(want.at("Latitude")), 1e-9);
    EXPECT_NEAR(md.gps->longitude, std::stod(want.at("Longitude")), 1e-9);
    EXPECT_NEAR(*md.gps->altitude, std::stod(want.at("Altitude")), 1e-9);
    for (const char* other : {"heic__metadata.png", "jxl__compressed_metadata.png"})
        EXPECT_GE(compare(SAMPLES / "kimageformats" / other), 2) << other;
}

// A PNG chunk of `type` and `data` with its CRC.
testing::Bytes png_chunk(const std::string& type, const std::string& data) {
    testing::Bytes out;
    // The length counts the data alone, while the CRC covers the type and the data but not the
    // length.
    testing::put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : body) {
        crc ^= c;
        // One step of the bitwise CRC-32. The subtraction gives a mask of all ones when the lowest
        // bit is set and zero otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    testing::append(out, body);
    testing::put_be32(out, crc ^ 0xFFFFFFFFu);
    return out;
}

// ImageMagick keeps IPTC and XMP of a PNG in text chunks of its own ("Raw profile type
// iptc", "... xmp", compressed), and older versions the EXIF too ("Raw profile type exif");
// exiftool reads them there, and so must we.
TEST_F(Exiftool, PngRawProfiles) {
    const fs::path jpg = base_image(dir, "source.jpg");
    exiftool_write(jpg, "-Make=Zorvacam -Model='Z 1' -ISO=400 -Artist='Ada Zorva' -IPTC:Keywords=sea "
                        "-IPTC:Keywords=dusk -IPTC:Caption-Abstract=Harbour -XMP-dc:Creator=Ada -XMP-xmp:Rating=3");
    const fs::path png = dir / "profiles.png";
    // The eXIf chunk is left out so that the EXIF can come only from the text chunk inserted
    // below; otherwise the test could pass without that profile being read.
    auto r = run("convert " + quote(jpg.string()) + " -define png:exclude-chunk=eXIf " + quote(png.string()) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    // The EXIF as ImageMagick 6 wrote it before PNG had an EXIF chunk.
    const auto exif = container::jpeg_segments(testing::read_file(jpg)).exif;
    ASSERT_TRUE(exif);
    // The profile's header: its name, then its length in bytes right-aligned in eight columns. The
    // 6 is for the "Exif" prefix with two NULs that `full` puts before the data; 250 bytes of EXIF
    // would be stated as 256 behind five spaces.
    std::string hex = "\nexif\n" + std::string(8 - std::to_string(exif->size() + 6).size(), ' ') +
                      std::to_string(exif->size() + 6) + "\n";
    const std::string full = std::string("Exif\0\0", 6) + std::string(exif->begin(), exif->end());
    // Two hex digits per byte, high half first, with a line break after every 36 bytes, which
    // makes lines of 72 digits.
    for (std::size_t i = 0; i < full.size(); ++i) {
        static constexpr char DIGITS[] = "0123456789abcdef";
        hex += DIGITS[static_cast<unsigned char>(full[i]) >> 4];
        hex += DIGITS[static_cast<unsigned char>(full[i]) & 15];
        if (i % 36 == 35) hex += '\n';
    }
    testing::Bytes bytes = testing::read_file(png);
    // The length of 22 takes in the NUL that ends the keyword of a tEXt chunk. Without it the hex
    // digits would run on into the keyword.
    const testing::Bytes chunk = png_chunk("tEXt", std::string("Raw profile type exif\0", 22) + hex + "\n");
    // 33 is the 8-byte signature plus the 25 bytes of the IHDR chunk: length, type, 13 bytes of
    // data and CRC. IHDR has to remain the first chunk.
    bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());  // after IHDR
    testing::write_file(png, bytes);

    const json tags = exiftool_read(png);
    ASSERT_TRUE(tags.contains("IFD0:Make")) << "exiftool should read the raw EXIF profile";
    ASSERT_TRUE(tags.contains("IPTC:Keywords"));
    ASSERT_TRUE(tags.contains("XMP-dc:Creator"));
    EXPECT_GE(compare(png), 6);
    const Metadata md = extract(bytes);
    EXPECT_EQ(md.iso, 400u);
    EXPECT_EQ(md.keywords, (std::vector<std::string>{"sea", "dusk"}));
    // The EXIF artist and the XMP creator differ on purpose, and the XMP one must win.
    EXPECT_EQ(md.creator, "Ada");
    EXPECT_EQ(md.rating, 3);
}

// One call gives a photo's metadata whatever its container: HEIF, AVIF, JPEG XL and PSD
// files as exiftool reads them (files of our own, made from one JPEG, and real ones).
TEST_F(Exiftool, EveryContainerGivesItsMetadata) {
    for (const char* tool : {"heif-enc", "cjxl"}) testing::require_program(tool);
    const fs::path jpg = base_image(dir, "source.jpg");
    const std::string camera = "-Make=Zorvacam -Model='Z 1' -ISO=400 -ExposureTime=0.01 -FNumber=4 "
                               "-DateTimeOriginal='2023:07:14 09:30:05' -Artist='Ada Zorva' -GPSLatitude=48.5 "
                               "-GPSLatitudeRef=N -GPSLongitude=2.25 -GPSLongitudeRef=E -XMP-dc:Title=Harbour "
                               "-XMP-xmp:Rating=4 ";
    exiftool_write(jpg, camera);
    const Metadata from_jpg = extract(testing::read_file(jpg));
    // The loop below compares optionals, and two empty ones are equal. Without this check a reader
    // that found nothing in any container would pass.
    ASSERT_TRUE(from_jpg.make && from_jpg.gps && from_jpg.title);
    // The output path is appended as the last argument, so a command has to end where that path
    // belongs; heif-enc therefore ends in -o.
    const auto made = [&](const std::string& name, const std::string& command) {
        const fs::path out = dir / name;
        auto r = run(command + " " + quote(out.string()) + " 2>&1");
        EXPECT_EQ(r.status, 0) << command << "\n" << r.out;
        return out;
    };
    // HEIF carries the EXIF and XMP of the JPEG it was made from.
    const fs::path heic = made("made.heic", "heif-enc " + quote(jpg.string()) + " -o");
    // A JPEG recompressed into JPEG XL keeps them in Brotli-compressed boxes, which exiftool
    // 12.57 does not read; they must give what the JPEG gives.
    const fs::path jxl_brob = made("brob.jxl", "cjxl " + quote(jpg.string()));
    // The whole record is compared with that of the JPEG, as exiftool cannot serve as the
    // reference for these boxes.
    EXPECT_EQ(extract(testing::read_file(jxl_brob)), from_jpg);
    // Plain EXIF and XML boxes, written by exiftool into a JPEG XL made from a PNG.
    const fs::path png = base_image(dir, "plain.png");
    const fs::path jxl = made("plain.jxl", "cjxl " + quote(png.string()));
    exiftool_write(jxl, "-tagsFromFile " + quote(jpg.string()) + " -all:all");
    // PSD image resources: EXIF, XMP and IPTC.
    const fs::path psd = made("made.psd", "convert " + quote(png.string()));
    exiftool_write(psd, "-tagsFromFile " + quote(jpg.string()) + " -all:all -IPTC:Keywords=sea -IPTC:Keywords=dusk");
    for (const fs::path& f : {heic, jxl, psd}) {
        EXPECT_GE(compare(f), 8) << f;
        const Metadata md = extract(testing::read_file(f));
        EXPECT_EQ(md.make, from_jpg.make) << f;
        EXPECT_EQ(md.title, from_jpg.title) << f;
        EXPECT_EQ(md.rating, from_jpg.rating) << f;
    }
    // Checked apart from the loop because the keywords were written to the PSD alone; the JPEG has
    // none.
    EXPECT_EQ(extract(testing::read_file(psd)).keywords, (std::vector<std::string>{"sea", "dusk"}));

    // Real files: an iPhone HEIC, and kimageformats' AVIF, HEIC and JPEG XL with metadata
    // (the AVIF against its own expectations too).
    for (const char* f : {"exif-samples/heic/IMG_5195.HEIC", "kimageformats/avif__metadata.avif",
                          "kimageformats/heic__metadata.heic", "kimageformats/psd__metadata.psd"}) {
        EXPECT_GE(compare(SAMPLES / f), 2) << f;
    }
    auto expected = json::parse(testing::read_file(SAMPLES / "kimageformats/avif__metadata.avif.json"));
    std::map<std::string, std::string> want;
    for (const auto& m : expected.at(0).at("metadata")) want[m.at("key")] = m.at("value");
    const Metadata avif = extract(testing::read_file(SAMPLES / "kimageformats/avif__metadata.avif"));
    EXPECT_EQ(avif.make, want.at("Manufacturer"));
    EXPECT_EQ(avif.model, want.at("Model"));
    EXPECT_EQ(avif.creator, want.at("Author"));
    ASSERT_TRUE(avif.gps);
    EXPECT_NEAR(avif.gps->latitude, std::stod(want.at("Latitude")), 1e-9);
    // GIMP's JPEG XL keeps its metadata in Brotli-compressed boxes only.
    const Metadata gimp = extract(testing::read_file(SAMPLES / "kimageformats/jxl__gimp_exif.jxl"));
    // Fixed values stand in for exiftool here, for the same reason as with the recompressed JPEG
    // above.
    EXPECT_EQ(gimp.software, "GIMP 3.0.0-RC2");
    EXPECT_EQ(gimp.rating, 4);
    EXPECT_EQ(gimp.keywords, (std::vector<std::string>{"kde", "w11"}));
}

}  // namespace
}  // namespace zorva::meta
