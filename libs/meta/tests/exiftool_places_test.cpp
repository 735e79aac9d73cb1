// Metadata that lies where a reader must look twice, each fixture made here and read by
// exiftool as the reference: IPTC in JPEG trailers (AFCP, FotoStation) and in several IPTC
// resources of one APP13 block, the time zone of an EXIF date that the XMP packet states, the
// camera make in the EXIF directory behind a blank one in IFD0, GPS coordinates stored as text.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures.h"
#include "tools.h"
#include "zorva/meta/extract.h"

namespace zorva::meta {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Bytes;
using testing::quote;
using testing::run;

// The tags exiftool reads, by group 1 and name ("AFCP:By-line").
json exiftool_tags(const fs::path& file) {
    const auto r = run("exiftool -j -n -G1 -a " + quote(file.string()) + " 2>/dev/null");
    EXPECT_EQ(r.status, 0) << r.out;
    const json all = json::parse(r.out, nullptr, false);
    return all.is_array() && !all.empty() ? all[0] : json::object();
}

// The value of the first tag named `name` in any group, as text.
std::string tag(const json& tags, const std::string& name) {
    for (const auto& [key, value] : tags.items()) {
        if (key.size() > name.size() && key.ends_with(":" + name)) return value.is_string() ? value.get<std::string>() : value.dump();
    }
    ADD_FAILURE() << "exiftool reads no " << name << " in " << tags.dump();
    return {};
}

Bytes dataset(std::uint8_t number, const std::string& text) {
    Bytes out{0x1C, 2, number};
    testing::put_be16(out, static_cast<std::uint32_t>(text.size()));
    testing::append(out, text);
    return out;
}

Bytes iptc(const std::string& title, const std::string& by_line) {
    Bytes out;
    if (!title.empty()) testing::append(out, dataset(5, title));
    if (!by_line.empty()) testing::append(out, dataset(80, by_line));
    return out;
}

// The datasets followed by NULs up to a multiple of 16 bytes.
Bytes padded(Bytes datasets) {
    datasets.resize((datasets.size() + 16) / 16 * 16, 0);
    return datasets;
}

// A small real picture, as ImageMagick writes it.
Bytes base_jpeg(const testing::TempDir& dir) {
    const fs::path p = dir / "base.jpg";
    const auto r = run("convert -size 32x24 gradient:red-blue " + quote(p.string()) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    return testing::read_file(p);
}

// The AFCP trailer as the format defines it: header "AXS!", version, entry count, checksum; the
// entries (name, size, absolute offset); their data; the end record (tag, header offset,
// checksum). Big-endian.
Bytes with_afcp(Bytes file, const Bytes& iptc_data) {
    const auto start = static_cast<std::uint32_t>(file.size());
    testing::append(file, "AXS!");
    testing::append(file, Bytes{0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0});
    testing::append(file, "IPTC");
    testing::put_be32(file, static_cast<std::uint32_t>(iptc_data.size()));
    testing::put_be32(file, start + 24);
    testing::append(file, iptc_data);
    testing::append(file, "AXS!");
    testing::put_be32(file, start);
    testing::put_be32(file, 0);
    return file;
}

// A FotoStation record: the data, its tag (1: IPTC), its size with the 10-byte footer and
// the signature.
Bytes with_fotostation(Bytes file, const Bytes& iptc_data) {
    testing::append(file, iptc_data);
    testing::append(file, Bytes{0x00, 0x01});
    testing::put_be32(file, static_cast<std::uint32_t>(iptc_data.size() + 10));
    testing::append(file, Bytes{0xA1, 0xB2, 0xC3, 0xD4});
    return file;
}

// The picture with one APP13 "Photoshop 3.0" segment holding an IPTC resource per block.
Bytes with_app13(const Bytes& file, const std::vector<Bytes>& blocks) {
    Bytes payload = testing::bytes_of(std::string_view("Photoshop 3.0\0", 14));
    for (const Bytes& b : blocks) {
        testing::append(payload, "8BIM");
        testing::append(payload, Bytes{0x04, 0x04, 0x00, 0x00});
        testing::put_be32(payload, static_cast<std::uint32_t>(b.size()));
        testing::append(payload, b);
        if (b.size() % 2) payload.push_back(0);
    }
    Bytes out{file.begin(), file.begin() + 2};
    testing::append(out, Bytes{0xFF, 0xED});
    testing::put_be16(out, static_cast<std::uint32_t>(payload.size() + 2));
    testing::append(out, payload);
    out.insert(out.end(), file.begin() + 2, file.end());
    return out;
}

TEST(ExiftoolPlaces, IptcInTrailersAndInSeveralResources) {
    const testing::TempDir dir;
    const Bytes base = base_jpeg(dir);
    struct Case {
        const char* name;
        Bytes file;
        std::string title;  // empty: none
    };
    const std::vector<Case> cases = {
        {"afcp.jpg", with_afcp(base, iptc("Harbour at dawn", "Ada Zorva")), "Harbour at dawn"},
        {"fotostation.jpg", with_fotostation(base, iptc("Harbour at dawn", "Ada Zorva")), "Harbour at dawn"},
        {"fotostation-after-afcp.jpg", with_fotostation(with_afcp(base, iptc("", "Ada Zorva")), iptc("Harbour at dawn", "")),
         "Harbour at dawn"},
        {"three-resources.jpg", with_app13(base, {iptc("Harbour at dawn", ""), Bytes{}, iptc("", "Ada Zorva")}),
         "Harbour at dawn"},
        // The middle record holds nothing but the NULs some programs pad with; the first ends in them.
        {"three-resources-padded.jpg", with_app13(base, {iptc("Harbour at dawn", ""), Bytes(4, 0), iptc("", "Ada Zorva")}),
         "Harbour at dawn"},
        {"three-resources-first-padded.jpg",
         with_app13(base, {padded(iptc("Harbour at dawn", "")), Bytes{}, iptc("", "Ada Zorva")}), "Harbour at dawn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        testing::write_file(file, c.file);
        const json tags = exiftool_tags(file);
        const Metadata md = extract(c.file);
        EXPECT_EQ(md.creator, tag(tags, "By-line"));
        EXPECT_EQ(md.title, tag(tags, "ObjectName"));
        EXPECT_EQ(md.title, c.title);
    }
}

// A date from EXIF DateTime without an offset tag takes the zone of the same time in
// xmp:CreateDate; another time there leaves the zone unstated.
TEST(ExiftoolPlaces, AnExifDateTakesItsZoneFromTheSameTimeInXmp) {
    const testing::TempDir dir;
    struct Case {
        const char* xmp_date;
        const char* want;
    };
    for (const Case& c : {Case{"2020:01:02 03:04:05+02:00", "2020-01-02T03:04:05+02:00"},
                          Case{"2020:01:02 03:04:06+02:00", "2020-01-02T03:04:05"}}) {
        SCOPED_TRACE(c.xmp_date);
        const fs::path file = dir / "zone.jpg";
        testing::write_file(file, base_jpeg(dir));
        const auto r = run("exiftool -q -q -m -overwrite_original -IFD0:ModifyDate='2020:01:02 03:04:05' "
                           "-XMP-xmp:CreateDate='" + std::string(c.xmp_date) + "' " + quote(file.string()) + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
        const json tags = exiftool_tags(file);
        EXPECT_EQ(tags.value("IFD0:ModifyDate", ""), "2020:01:02 03:04:05");
        EXPECT_EQ(tags.value("XMP-xmp:CreateDate", ""), c.xmp_date);
        const Metadata md = extract(testing::read_file(file));
        ASSERT_TRUE(md.date_taken);
        EXPECT_EQ(md.date_taken->to_iso(), c.want);
    }
}

// Written as TIFF streams of their own: exiftool would not write these forms. IFD0's make and
// model are empty (a lone NUL) or blank (spaces).
TEST(ExiftoolPlaces, BlankMakeFallsBackAndTextCoordinatesGiveAPosition) {
    const testing::TempDir dir;
    for (const char* blank : {"", " ", "   "}) {
        SCOPED_TRACE(std::string("IFD0 make '") + blank + "'");
        tiff::IfdBuilder exif_ifd;
        exif_ifd.set(271, testing::ascii("Zorvacam")).set(272, testing::ascii("Z 1"));
        tiff::IfdBuilder gps;
        gps.set(1, testing::ascii("N"))
            .set(2, testing::ascii("48 51 18.36"))
            .set(3, testing::ascii("W"))
            .set(4, testing::ascii("2,17.67"));
        tiff::IfdBuilder ifd0;
        ifd0.set(271, testing::ascii(blank)).set(272, testing::ascii(blank));
        ifd0.set_child(34665, exif_ifd).set_child(34853, gps);
        const Bytes file_bytes = testing::jpeg({{0xE1, testing::exif_payload(testing::tiff_stream(ifd0))}});
        const fs::path file = dir / "places.jpg";
        testing::write_file(file, file_bytes);
        const json tags = exiftool_tags(file);
        const Metadata md = extract(file_bytes);
        EXPECT_EQ(md.make, tags.value("ExifIFD:Make", ""));
        EXPECT_EQ(md.make, "Zorvacam");
        EXPECT_EQ(md.model, tags.value("ExifIFD:Model", ""));
        ASSERT_TRUE(md.gps);
        EXPECT_NEAR(md.gps->latitude, tags.value("Composite:GPSLatitude", 0.0), 1e-9);
        EXPECT_NEAR(md.gps->longitude, tags.value("Composite:GPSLongitude", 0.0), 1e-9);
        EXPECT_NEAR(md.gps->latitude, 48 + 51 / 60.0 + 18.36 / 3600, 1e-9);
        EXPECT_NEAR(md.gps->longitude, -(2 + 17.67 / 60), 1e-9);
    }
}

}  // namespace
}  // namespace zorva::meta
