// Sidecars against exiftool, both ways: what exiftool writes reads into SidecarData as it
// should, and what we write or merge reads back in exiftool with the photo's values while
// every property another program wrote stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/json/value_dump.h"

namespace sidecar_exiftool {
namespace {

namespace fs = std::filesystem;
namespace sc = zorva::engine::sidecar;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva_test::shell_quote;

// A namespace exiftool knows only from this configuration, as another program's own.
constexpr const char* CONFIG = R"(%Image::ExifTool::UserDefined = (
    'Image::ExifTool::XMP::Main' => {
        othr => { SubDirectory => { TagTable => 'Image::ExifTool::UserDefined::othr' } },
    },
);
%Image::ExifTool::UserDefined::othr = (
    GROUPS => { 0 => 'XMP', 1 => 'XMP-othr', 2 => 'Image' },
    NAMESPACE => { 'othr' => 'http://example.com/other-program/1.0/' },
    WRITABLE => 'string',
    Note => { },
    Score => { },
);
1;
)";

// Keeps a reference to the test's TempDir, so the directory must outlive it. Both make and read
// build their command from config(), so the tool knows the othr namespace when it writes a sidecar
// and when it reads one back.
struct Exiftool {
    zorva_test::TempDir& tmp;

    // Writes the configuration on the first call and finds it there on later ones. The result is
    // only the front of a shell command, and callers append their options to it. exiftool accepts
    // -config only as its first argument, so nothing may be put before it.
    std::string config() const {
        const fs::path at = tmp / "exiftool.config";
        if (!fs::exists(at)) zorva_test::write_text(at, CONFIG);
        return "exiftool -config " + shell_quote(at);
    }
    // The tags go into the shell command as they are, so the caller must quote every argument
    // holding a space, a brace or a |. With -o exiftool refuses to overwrite, so the sidecar must
    // not exist yet. A failed ASSERT leaves only this method, and the test that called it runs on.
    void make(const fs::path& sidecar, const std::string& tags) const {
        const auto r = zorva_test::run(config() + " -q -o " + shell_quote(sidecar) + " " + tags);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(fs::exists(sidecar)) << r.output;
    }
    // Every XMP tag by "group:name", numbers as numbers, structures whole.
    nlohmann::json read(const fs::path& sidecar) const {
        // -G1 gives the keys their specific group, XMP-dc and not just XMP, which the lookups in
        // the tests rely on. Standard error is dropped because the output is parsed as JSON, and a
        // warning mixed into it would spoil the parse.
        const auto r = zorva_test::run(config() + " -j -n -struct -G1 -XMP:all " + shell_quote(sidecar),
                                       zorva_test::Stderr::dropped);
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
        EXPECT_EQ(r.status, 0) << r.output;
        const auto all = zorva::json::parse_text_or_discarded(r.output);
        EXPECT_TRUE(all.is_array() && all.size() == 1) << r.output;
        // An empty object keeps later calls of value() and contains() valid: value() throws on
        // anything but an object, while on an empty one each lookup just misses and fails its own
        // expectation.
        if (!all.is_array() || all.empty()) return nlohmann::json::object();
        nlohmann::json tags = all[0];
        // exiftool adds the file's path to every record; without it only the XMP tags asked for
        // remain.
        tags.erase("SourceFile");
        return tags;
    }
};

// A single-item list reads as the item.
nlohmann::json one(const nlohmann::json& v) { return v.is_array() && v.size() == 1 ? v[0] : v; }

// One sidecar carries a value for each field checked below, so each expectation traces back to one
// argument of the command.
TEST(SidecarExiftool, ItsSidecarsReadIntoSidecarData) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    const Exiftool tool{tmp};
    const fs::path sidecar = tmp / "IMG_1.xmp";
    tool.make(sidecar,
              "-XMP-xmp:Rating=-1 -XMP-xmp:Label=Red -XMP-dc:Subject=a '-XMP-lr:HierarchicalSubject=a|b' "
              "-XMP-xmpRights:Marked=True -XMP-dc:Title=Hello -XMP-photoshop:City=Paris "
              "'-XMP-exif:DateTimeOriginal=2024:07:01 10:20:30' -XMP-exif:GPSLatitude=48.8566 "
              "'-XMP-exif:GPSLongitude=2.3522 W' "
              "'-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=4000,H=3000,Unit=pixel},"
              "RegionList=[{Area={X=0.5,Y=0.4,W=0.2,H=0.3,Unit=normalized},Type=Face,Name=Ann}]}'");
    const auto got = sc::parse_sidecar(zorva_test::read_text(sidecar), {zorva::foreign::crs::Target::Kind::RawKelvin});
    ASSERT_TRUE(got) << got.error();
    // XMP has no separate reject flag: a rating of -1 says it. It must come out as no stars plus
    // the flag, never as a negative rating.
    EXPECT_EQ(got->rating, 0);
    EXPECT_EQ(got->flag, zm::Flag::Reject);
    // The optional is two deep, and the comparison holds only if both levels have a value and that
    // value is Red.
    EXPECT_EQ(got->label, std::optional<std::optional<zm::ColorLabel>>(zm::ColorLabel::Red));
    EXPECT_EQ(got->label_name, "Red");
    // The sidecar has the flat subject "a" and the hierarchical "a|b". Only the hierarchical one
    // becomes a keyword; the flat one is not added beside it.
    EXPECT_EQ(got->keywords, std::vector<std::string>{"a|b"});
    EXPECT_EQ(got->copyright_mark, true);
    EXPECT_EQ(got->title, "Hello");
    EXPECT_EQ(got->city, "Paris");
    EXPECT_EQ(got->captured, "2024-07-01T10:20:30");
    // The command sets no crs property, so there are no develop settings to read.
    EXPECT_EQ(got->develop.has_value(), false);
    EXPECT_TRUE(got->warnings.empty());
    ASSERT_TRUE(got->regions);
    // Must hold before the first region is taken by index below.
    ASSERT_EQ(got->regions->size(), 1u);
    const auto& face = (*got->regions)[0];
    EXPECT_EQ(face.name, "Ann");
    EXPECT_EQ(face.kind, zorva::meta::RegionKind::face());
    // The area's x and y are its centre.
    EXPECT_NEAR(face.rect.x0, 0.4, 1e-9);
    EXPECT_NEAR(face.rect.y0, 0.25, 1e-9);
    EXPECT_NEAR(face.rect.x1, 0.6, 1e-9);
    EXPECT_NEAR(face.rect.y1, 0.55, 1e-9);
}

// The photo is a separate copy beside the catalog, because building a packet takes both: the photo
// for its values, the catalog for what the photo only refers to, such as the name of its label.
struct Library {
    zorva::catalog::Catalog catalog;
    zm::Photo photo;
};

// A rejected photo without stars, with most of what a sidecar carries.
Library library(const fs::path& folder) {
    Library lib;
    // Gives Blue a name of its own, so a packet that wrote the colour and not the name would fail
    // on xmp:Label, which has to read "Client".
    EXPECT_TRUE(lib.catalog.apply(zo::SetLabelName{zm::ColorLabel::Blue, std::string("Client")}));
    // Only the path is recorded; the tests using this photo never create the CR3 itself.
    zm::Photo p = zm::Photo::create(zm::PhotoId{1}, zm::Source::file((folder / "IMG_1.CR3").string()), "IMG_1.CR3",
                                    "CR3", 6000, 4000, "2026-01-01T00:00:00");
    p.kind = zm::MediaKind::Raw;
    p.flag = zm::Flag::Reject;
    p.label = zm::ColorLabel::Blue;
    // The leading spaces are deliberate: they must come back from exiftool untrimmed.
    p.meta.title = "  New title";
    p.meta.caption = "   ";  // blank: not written
    p.meta.creator = "Ann Example";
    p.meta.city = "Lyon";
    p.meta.location = "Vieux Lyon";
    p.meta.keywords = {"Travel|France", "Dogs"};
    p.meta.gps = *zm::finite_pair(45.76, 4.83, "gps");
    p.meta.copyright_status = zm::CopyrightStatus::PublicDomain;
    // Copied before the move in the next statement, which leaves p without its values.
    lib.photo = p;
    EXPECT_TRUE(lib.catalog.apply(zo::AddPhoto{std::move(p)}));
    return lib;
}

// What the photo above reads as in exiftool. A merge places owned properties only, and the
// creator tool is none: another program's stays.
void expect_the_photo(const nlohmann::json& tags, bool merged) {
    // The defaults in these lookups are values the photo does not have, so a missing tag fails the
    // comparison and cannot pass by accident. Here 99 stands in for a missing rating, and -1 is
    // the rejected photo.
    EXPECT_EQ(tags.value("XMP-xmp:Rating", 99), -1);
    if (!merged) {
        EXPECT_EQ(tags.value("XMP-xmp:CreatorTool", ""), "Kelvara Zorva");
    }
    EXPECT_EQ(tags.value("XMP-xmp:Label", ""), "Client");
    EXPECT_EQ(one(tags.value("XMP-dc:Title", nlohmann::json())), "  New title");
    EXPECT_EQ(one(tags.value("XMP-dc:Creator", nlohmann::json())), "Ann Example");
    EXPECT_EQ(tags.value("XMP-photoshop:City", ""), "Lyon");
    EXPECT_EQ(tags.value("XMP-iptcCore:Location", ""), "Vieux Lyon");
    // Two strings in braces make a JSON array, and the outer parentheses keep the macro from
    // splitting at the comma. Both subject lists carry the full "Travel|France", not just its last
    // level.
    EXPECT_EQ(tags.value("XMP-dc:Subject", nlohmann::json()), (nlohmann::json{"Travel|France", "Dogs"}));
    EXPECT_EQ(tags.value("XMP-lr:HierarchicalSubject", nlohmann::json()), (nlohmann::json{"Travel|France", "Dogs"}));
    // XMP stores a position as degrees and minutes in text, 45.76 being 45 degrees and 45.6
    // minutes, so it is compared within a tolerance and not exactly.
    EXPECT_NEAR(tags.value("XMP-exif:GPSLatitude", 0.0), 45.76, 1e-6);
    EXPECT_NEAR(tags.value("XMP-exif:GPSLongitude", 0.0), 4.83, 1e-6);
    // Public domain is written as an explicit false. The default is null, so a missing tag does
    // not count as false.
    EXPECT_EQ(tags.value("XMP-xmpRights:Marked", nlohmann::json()), false);
    EXPECT_EQ(tags.value("XMP-bn:Flag", ""), "reject");
    EXPECT_EQ(tags.value("XMP-bn:Location", ""), "Vieux Lyon");
    EXPECT_FALSE(tags.contains("XMP-dc:Description")) << "a blank caption is not written";
    // ASSERT, because the next line uses [] on a const object, which is undefined for a key that
    // is not there.
    ASSERT_TRUE(tags.contains("XMP-bn:Settings"));
    EXPECT_TRUE(zorva::json::parse_text_or_discarded(tags["XMP-bn:Settings"].get<std::string>()).is_object());
}

TEST(SidecarExiftool, OurPacketHoldsTheRecord) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    const Exiftool tool{tmp};
    const Library lib = library(tmp.path());
    const fs::path sidecar = tmp / "IMG_1.xmp";
    // No file stands at this path yet, so there is nothing to merge and the packet is used alone.
    const auto contents = sc::sidecar_contents(sidecar, sc::sidecar_packet_with(lib.photo, lib.catalog, false), "t");
    ASSERT_TRUE(contents);
    EXPECT_FALSE(contents->merged);
    ASSERT_TRUE(zorva::fsx::replace(sidecar, contents->text));
    const nlohmann::json tags = tool.read(sidecar);
    expect_the_photo(tags, false);

    // Leaving out location data leaves out every place and the position.
    zorva_test::write_text(sidecar, sc::sidecar_packet_with(lib.photo, lib.catalog, true));
    const nlohmann::json bare = tool.read(sidecar);
    for (const char* tag : {"XMP-photoshop:City", "XMP-iptcCore:Location", "XMP-exif:GPSLatitude",
                            "XMP-exif:GPSLongitude", "XMP-bn:Location"})
        EXPECT_FALSE(bare.contains(tag)) << tag;
    // Keywords are not location data, so "Travel|France" stays even though it names a place.
    EXPECT_EQ(bare.value("XMP-dc:Subject", nlohmann::json()), (nlohmann::json{"Travel|France", "Dogs"}));
}

// The owned properties (as exiftool names them), our namespace standing for its own.
bool owned(const std::string& tag) {
    static const std::set<std::string> OWNED{
        "XMP-xmp:Rating",          "XMP-xmp:Label",        "XMP-dc:Title",
        "XMP-dc:Description",      "XMP-dc:Rights",        "XMP-dc:Creator",
        "XMP-dc:Subject",          "XMP-iptcCore:Location", "XMP-iptcCore:AltTextAccessibility",
        "XMP-iptcCore:ExtDescrAccessibility", "XMP-photoshop:City", "XMP-photoshop:State",
        "XMP-photoshop:Country",   "XMP-xmpRights:Marked", "XMP-xmpRights:UsageTerms",
        "XMP-xmpRights:WebStatement", "XMP-lr:HierarchicalSubject"};
    return OWNED.contains(tag) || tag.starts_with("XMP-bn:");
}

TEST(SidecarExiftool, MergeKeepsEveryForeignPropertyAndTheOwnedOnesFollowThePhoto) {
    zorva_test::require_tool("exiftool");
    zorva_test::TempDir tmp;
    const Exiftool tool{tmp};
    const Library lib = library(tmp.path());
    const fs::path sidecar = tmp / "IMG_1.xmp";
    // The tags are of three sorts: foreign ones that must stay (Headline, crs, othr, CreatorTool),
    // owned ones the photo replaces (Rating 2 becomes -1, City Paris becomes Lyon), and owned ones
    // the photo lacks, which must go (Country, WebStatement).
    tool.make(sidecar,
              "-XMP-photoshop:Headline=Headline -XMP-crs:Exposure2012=+0.50 -XMP-crs:Version=15.0 "
              "'-XMP-crs:CameraProfile=Adobe Neutral' -XMP-crs:Temperature=5500 -XMP-othr:Note=kept "
              "-XMP-othr:Score=7 -XMP-xmp:Rating=2 -XMP-xmp:Label=Red -XMP-dc:Title=Old "
              "'-XMP-dc:Description=old caption' -XMP-dc:Subject=a -XMP-dc:Subject=b -XMP-dc:Creator=Eve "
              "-XMP-photoshop:City=Paris -XMP-photoshop:Country=France -XMP-xmpRights:Marked=True "
              "-XMP-xmpRights:WebStatement=https://example.com/ -XMP-xmp:CreatorTool=Other "
              "'-XMP-exif:DateTimeOriginal=2019:01:02 03:04:05' -XMP-exif:GPSLatitude=48.8566 "
              "-XMP-exif:GPSLongitude=2.3522 '-XMP-lr:HierarchicalSubject=a|b'");
    const nlohmann::json before = tool.read(sidecar);
    // Shows that the configuration took effect. The loop below walks only the tags found here, so
    // a Note missing from the start would never be checked.
    ASSERT_TRUE(before.contains("XMP-othr:Note")) << zorva::json::dump_text(before, 1);

    const auto contents = sc::sidecar_contents(sidecar, sc::sidecar_packet_with(lib.photo, lib.catalog, false), "t");
    ASSERT_TRUE(contents) << contents.error().message();
    EXPECT_TRUE(contents->merged);
    ASSERT_TRUE(zorva::fsx::replace(sidecar, contents->text));
    const nlohmann::json after = tool.read(sidecar);

    for (const auto& [tag, value] : before.items()) {
        if (owned(tag) || tag == "XMP-exif:GPSLatitude" || tag == "XMP-exif:GPSLongitude") continue;
        // A tag the merge dropped reads as null and so differs from its old value. Both sides come
        // through the same exiftool options, so formatting cannot make them differ.
        EXPECT_EQ(after.value(tag, nlohmann::json()), value) << tag;
    }
    // The photo has no capture time: the other program's stays.
    EXPECT_EQ(after.value("XMP-exif:DateTimeOriginal", ""), "2019:01:02 03:04:05");
    expect_the_photo(after, true);
    for (const char* gone : {"XMP-dc:Description", "XMP-photoshop:Country", "XMP-xmpRights:WebStatement"})
        EXPECT_FALSE(after.contains(gone)) << gone << " is ours, and the photo has none";
    // The other direction: the merge may add owned tags such as Location and the XMP-bn ones, but
    // nothing else.
    for (const auto& [tag, value] : after.items())
        EXPECT_TRUE(before.contains(tag) || owned(tag)) << tag << " came from nowhere";
}

}  // namespace
}  // namespace sidecar_exiftool
