/*
 * Checks which fields of a catalog photo reach an export's metadata under each policy, and which
 * values are dropped on the way. In the first test the result of export_metadata is written as an
 * EXIF block and as an XMP packet, exiftool reads both back, and the sets of tag names are
 * compared whole, so an extra tag fails as surely as a missing one. The other tests look at the
 * returned record directly. Each test builds its own photos and an empty catalog, so none depends
 * on another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exiftool_session.h"
#include "shared_tools.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/export/metadata.h"
#include "zorva/json/value_dump.h"
#include "zorva/meta/exif_write.h"
#include "zorva/meta/xmp_write.h"

namespace {

namespace fs = std::filesystem;
using namespace zorva::engine::export_;
using zorva::catalog::model::CopyrightStatus;
using zorva::catalog::model::Photo;
using zorva::catalog::model::PhotoId;
using zorva::catalog::model::Source;

// Fills every field that the policy test expects a tag for. A field added here that gets exported
// must also enter the expected sets there, or the comparison fails.
Photo full_photo() {
    Photo p = Photo::create(PhotoId{3}, Source::file("/p/IMG_1.CR3"), "IMG_1.CR3", "CR3", 6000, 4000,
                            "2026-01-20T10:00:00");
    p.captured = "2026-01-14T05:58:48";
    p.rating = 4;
    auto& m = p.meta;
    m.camera = "Canon EOS R5";
    m.lens = "RF24-70mm F2.8";
    m.focal_mm = 35.0f;
    m.aperture = 2.8f;
    m.shutter = "1/250";
    m.iso = 400;
    m.location = "Harbour";
    m.city = "Brest";
    m.state = "Bretagne";
    m.country = "France";
    m.gps = zorva::catalog::model::finite_pair(48.38, -4.49, "gps").value();
    m.title = "Boats";
    m.caption = "Morning boats";
    m.alt_text = "Three boats";
    m.extended_description = "Three fishing boats at dawn";
    // The blanks at both ends are deliberate: the tests check that export keeps them as they are,
    // while a text of blanks alone counts as absent.
    m.copyright = " (c) Ana ";
    m.copyright_status = CopyrightStatus::Copyrighted;
    m.usage_terms = "No reuse";
    m.copyright_url = "https://example.org/rights";
    m.creator = "Ana";
    m.keywords = {"Places|France|Brest", "boat"};
    return p;
}

// exiftool's view of a file: "Group:Tag" → value, without the file's own facts, the tags
// exiftool derives from others and its own toolkit tag.
std::map<std::string, nlohmann::json> exiftool_tags(const fs::path& file) {
    // Without -n exiftool gives its readable form of a value, which is why the orientation is
    // compared as "Horizontal (normal)" and not as a number.
    const auto run = zorva_test::exiftool_run("-j -G1 -a " + zorva_test::shell_quote(file));
    EXPECT_EQ(run.status, 0) << run.output;
    std::map<std::string, nlohmann::json> out;
    const auto all = zorva::json::parse_text_or_discarded(run.output);
    // Output that is no JSON array gives an empty map, so the caller's comparison of sets fails
    // instead of this function reading a missing element.
    if (!all.is_array() || all.empty()) return out;
    for (const auto& [key, value] : all[0].items())
        if (key != "SourceFile" && !key.starts_with("ExifTool:") && !key.starts_with("System:") &&
            !key.starts_with("File:") && !key.starts_with("Composite:") && key != "XMP-x:XMPToolkit")
            out[key] = value;
    return out;
}

std::set<std::string> keys_of(const std::map<std::string, nlohmann::json>& tags) {
    std::set<std::string> out;
    for (const auto& [k, v] : tags) out.insert(k);
    return out;
}

TEST(ExportMetadata, PolicyAndLocationAsExiftoolReadsThem) {
    zorva_test::require_tool("exiftool");
    zorva::catalog::Catalog catalog;
    zorva_test::TempDir tmp;
    // Two photos, four policies and two location settings make 16 combinations; the four with
    // policy None end early, so twelve go through exiftool.
    for (const bool full : {true, false}) {
        // The bare photo has no capture time, and its expected sets hold no date: the time passed
        // to create must not turn up as one.
        const Photo photo = full ? full_photo()
                                 : Photo::create(PhotoId{4}, Source::file("/p/x.jpg"), "x.jpg", "JPG", 10, 10,
                                                 "2026-01-20T10:00:00");
        for (const MetadataPolicy policy :
             {MetadataPolicy::All, MetadataPolicy::AllExceptCamera, MetadataPolicy::Copyright, MetadataPolicy::None})
            for (const bool remove_location : {false, true}) {
                SCOPED_TRACE(testing::Message() << (full ? "full" : "empty") << " policy "
                                                << static_cast<int>(policy) << " removeLocation " << remove_location);
                ExportOptions options;
                options.metadata = policy;
                options.remove_location = remove_location;
                const auto md = export_metadata(photo, catalog, options);
                // None yields no metadata at all, not an empty record, so even the program's name
                // is left out.
                if (policy == MetadataPolicy::None) {
                    EXPECT_FALSE(md);
                    continue;
                }
                ASSERT_TRUE(md);
                const auto exif = zorva::meta::exif::write_exif(*md);
                ASSERT_TRUE(exif);
                const fs::path exif_file = tmp / "t.exif", xmp_file = tmp / "t.xmp";
                // Both streams are temporaries, closed at the end of their statements, so the data
                // is on file before exiftool starts. Each round overwrites the files of the last
                // one.
                std::ofstream(exif_file, std::ios::binary)
                    .write(reinterpret_cast<const char*>(exif->data()), static_cast<std::streamsize>(exif->size()));
                std::ofstream(xmp_file, std::ios::binary) << zorva::meta::xmp::write_xmp(*md, std::nullopt);
                const auto e = exiftool_tags(exif_file);
                const auto x = exiftool_tags(xmp_file);

                const bool description = policy != MetadataPolicy::Copyright;
                const bool camera = policy == MetadataPolicy::All && full;
                const bool location = description && !remove_location && full;
                std::set<std::string> want_exif{"IFD0:Software"};
                std::set<std::string> want_xmp{"XMP-xmp:CreatorTool"};
                // The comma joins both inserts into one statement under the if. The orientation is
                // expected of the bare photo too, so it doesn't depend on a filled field.
                if (description) want_exif.insert("IFD0:Orientation"), want_xmp.insert("XMP-tiff:Orientation");
                // Rights and creator depend on the photo alone: each policy that writes anything
                // keeps them.
                if (full) {
                    want_exif.insert({"IFD0:Artist", "IFD0:Copyright"});
                    want_xmp.insert({"XMP-dc:Rights", "XMP-xmpRights:Marked", "XMP-xmpRights:UsageTerms",
                                     "XMP-xmpRights:WebStatement", "XMP-dc:Creator"});
                }
                if (description && full) {
                    want_exif.insert({"IFD0:ImageDescription", "IFD0:ModifyDate", "ExifIFD:DateTimeOriginal"});
                    // The rating has a tag only in the XMP set, and so have the title, the
                    // keywords and the accessibility texts.
                    want_xmp.insert({"XMP-dc:Title", "XMP-dc:Description", "XMP-iptcCore:AltTextAccessibility",
                                     "XMP-iptcCore:ExtDescrAccessibility", "XMP-dc:Subject",
                                     "XMP-lr:HierarchicalSubject", "XMP-exif:DateTimeOriginal",
                                     "XMP-photoshop:DateCreated", "XMP-xmp:Rating"});
                }
                if (location) {
                    want_exif.insert({"GPS:GPSLatitude", "GPS:GPSLatitudeRef", "GPS:GPSLongitude",
                                      "GPS:GPSLongitudeRef"});
                    want_xmp.insert({"XMP-iptcCore:Location", "XMP-photoshop:City", "XMP-photoshop:State",
                                     "XMP-photoshop:Country", "XMP-exif:GPSLatitude", "XMP-exif:GPSLongitude"});
                }
                if (camera) {
                    // No Make is expected beside Model in either set, since the catalog holds the
                    // camera as one text.
                    want_exif.insert({"IFD0:Model", "ExifIFD:LensModel", "ExifIFD:FocalLength", "ExifIFD:FNumber",
                                      "ExifIFD:ExposureTime", "ExifIFD:ISO"});
                    want_xmp.insert({"XMP-tiff:Model", "XMP-exifEX:LensModel", "XMP-exif:FocalLength",
                                     "XMP-exif:FNumber", "XMP-exif:ExposureTime", "XMP-exif:ISO"});
                }
                // The structure every EXIF block has.
                std::set<std::string> got_exif = keys_of(e);
                // Erasing a name that is absent does nothing, so the same loop serves blocks
                // without a GPS directory.
                for (const char* structural : {"IFD0:ExifOffset", "ExifIFD:ExifVersion", "GPS:GPSVersionID"})
                    got_exif.erase(structural);
                EXPECT_EQ(got_exif, want_exif);
                EXPECT_EQ(keys_of(x), want_xmp);
                EXPECT_EQ(e.at("IFD0:Software"), "Kelvara Zorva");
                EXPECT_EQ(x.at("XMP-xmp:CreatorTool"), "Kelvara Zorva");
                if (description) {
                    EXPECT_EQ(e.at("IFD0:Orientation"), "Horizontal (normal)");
                    EXPECT_EQ(x.at("XMP-tiff:Orientation"), "Horizontal (normal)");
                }
                if (full) {
                    EXPECT_EQ(e.at("IFD0:Copyright"), " (c) Ana");  // exiftool drops trailing blanks
                }
                if (description && full) {
                    // The path "Places|France|Brest" is split into its parts, which join the plain
                    // keyword "boat" in a sorted list with capitals first. This holds with the
                    // location removed as well: that option doesn't filter keywords.
                    EXPECT_EQ(x.at("XMP-dc:Subject"), (nlohmann::json{"Brest", "France", "Places", "boat"}));
                }
            }
    }
}

TEST(ExportMetadata, TextsDatesAndShutter) {
    zorva::catalog::Catalog catalog;
    Photo p = full_photo();
    // Each changed field holds something that can't be exported or has a special meaning. A bad
    // one must drop out alone: the unreadable shutter leaves no exposure time, yet the aperture of
    // 2.8 beside it stays.
    p.meta.copyright = "   ";
    p.meta.shutter = "fast";
    p.captured = "yesterday";
    p.rating = 0;
    p.meta.copyright_status = CopyrightStatus::PublicDomain;
    const auto md = export_metadata(p, catalog, ExportOptions{});
    ASSERT_TRUE(md);
    EXPECT_FALSE(md->copyright);
    EXPECT_EQ(export_metadata(full_photo(), catalog, ExportOptions{})->copyright, " (c) Ana ");
    // The status has three states: public domain gives false, and unknown gives no value. An empty
    // optional doesn't equal false, so this line also proves that a value is there.
    EXPECT_EQ(md->copyright_status, false);
    EXPECT_FALSE(md->exposure_time);
    EXPECT_EQ(md->f_number, 2.8f);
    EXPECT_FALSE(md->date_taken);
    // A rating of 0 means unrated and is left out, not written as zero.
    EXPECT_FALSE(md->rating);
    EXPECT_FALSE(md->make);
    // The catalog's position is a latitude and a longitude only, so the altitude stays empty.
    EXPECT_FALSE(md->gps->altitude);
    p.meta.copyright_status = CopyrightStatus::Unknown;
    EXPECT_FALSE(export_metadata(p, catalog, ExportOptions{})->copyright_status);
}

// An import records a file's modification time for a file that names no capture time: that
// is no capture date of the photo's. A time the user or a sidecar gave stays one.
TEST(ExportMetadata, TheFilesTimeIsNoCaptureDate) {
    zorva::catalog::Catalog catalog;
    // The capture time is dropped only when it equals the file's time. In the second case 2019
    // differs from 2021 and stays; in the third there is no file time to compare with, so the same
    // 2021 text counts as a real date.
    const struct {
        const char* name;
        std::optional<std::string> captured, file_time;
        bool dated;
    } cases[] = {
        {"the file's time", "2021-03-04T05:06:07", "2021-03-04T05:06:07", false},
        {"given later", "2019-05-06T07:08:09", "2021-03-04T05:06:07", true},
        {"file not looked at", "2021-03-04T05:06:07", std::nullopt, true},
        {"none at all", std::nullopt, "2021-03-04T05:06:07", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Photo p = full_photo();
        p.captured = c.captured;
        const auto md = export_metadata(p, catalog, ExportOptions{}, c.file_time);
        ASSERT_TRUE(md);
        EXPECT_EQ(md->date_taken.has_value(), c.dated);
        // The same rule is asked of capture_time_of directly, so the two functions can't drift
        // apart unnoticed.
        EXPECT_EQ(capture_time_of(p, c.file_time).has_value(), c.dated);
    }
}

}  // namespace
