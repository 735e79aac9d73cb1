// exiftool and xmllint as the reference for XMP: packets and sidecars written by exiftool
// must read as exiftool reads them; packets we write must be accepted by xmllint, read back
// by exiftool with every value and pass its validation inside a JPEG; a merged sidecar must
// keep exiftool's foreign properties and show ours.

#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools.h"
#include "zorva/meta/container.h"
#include "zorva/meta/extract.h"
#include "zorva/meta/xmp.h"
#include "zorva/meta/xmp_merge.h"
#include "zorva/meta/xmp_write.h"

namespace zorva::meta::xmp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::quote;
using testing::run;

const fs::path SAMPLES = fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/xmp";

json exiftool_xmp(const fs::path& file) {
    auto r = run("exiftool -xmp:all -j -n -struct " + quote(file.string()) + " 2>/dev/null");
    EXPECT_EQ(r.status, 0) << file;
    auto all = json::parse(r.out, nullptr, false);
    if (!all.is_array() || all.empty()) return json::object();
    return all[0];
}

std::string text_file(const fs::path& p) {
    auto bytes = testing::read_file(p);
    return {bytes.begin(), bytes.end()};
}

void write_text(const fs::path& p, const std::string& s) { testing::write_file(p, {s.begin(), s.end()}); }

void exiftool(const std::string& args) {
    auto r = run("exiftool -q -q " + args + " 2>&1");
    ASSERT_EQ(r.status, 0) << args << "\n" << r.out;
}

std::vector<std::string> strings(const json& v) {
    std::vector<std::string> out;
    if (v.is_array())
        for (const auto& i : v) out.push_back(i.is_string() ? i.get<std::string>() : i.dump());
    else if (v.is_string())
        out.push_back(v.get<std::string>());
    return out;
}

// Every language item exiftool shows for a language alternative ("Title", "Title-de", ...).
std::multiset<std::string> languages(const json& tags, const std::string& name) {
    std::multiset<std::string> out;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key() == name || it.key().starts_with(name + "-")) out.insert(it.value().get<std::string>());
    return out;
}

// The region exiftool's numbers describe, normalised as our reader does it.
geom::Rect region_rect(const json& area, const json& info) {
    double x = area["X"].get<double>(), y = area["Y"].get<double>(), w = area["W"].get<double>(), h = area["H"].get<double>();
    if (area.value("Unit", "") == "pixel") {
        const double dw = info["AppliedToDimensions"]["W"].get<double>(), dh = info["AppliedToDimensions"]["H"].get<double>();
        x /= dw, w /= dw, y /= dh, h /= dh;
    }
    return {std::max(x - w / 2, 0.0), std::max(y - h / 2, 0.0), std::min(x + w / 2, 1.0), std::min(y + h / 2, 1.0)};
}

// Our reading of one packet against exiftool's reading of the file that holds it.
void compare(const XmpData& d, const json& tags) {
    const Metadata& m = d.meta;
    for (const char* name : {"Title", "Description"}) {
        if (!tags.contains(name)) continue;
        const std::string path = std::string("dc:") + (name[0] == 'T' ? "title" : "description");
        EXPECT_EQ(name[0] == 'T' ? m.title : m.description, tags[name].get<std::string>()) << name;
        const auto& items = d.props.at(path);
        EXPECT_EQ(std::multiset<std::string>(items.begin(), items.end()), languages(tags, name)) << name;
    }
    if (tags.contains("Subject")) EXPECT_EQ(m.keywords, strings(tags["Subject"]));
    if (tags.contains("HierarchicalSubject")) EXPECT_EQ(m.hierarchical_keywords, strings(tags["HierarchicalSubject"]));
    if (tags.contains("Rating")) EXPECT_EQ(m.rating, tags["Rating"].get<int>());
    if (tags.contains("Label")) EXPECT_EQ(m.label, tags["Label"].get<std::string>());
    if (tags.contains("CreatorTool")) EXPECT_EQ(m.software, tags["CreatorTool"].get<std::string>());
    if (tags.contains("ImageWidth")) EXPECT_EQ(m.width, tags["ImageWidth"].get<std::uint32_t>());
    if (tags.contains("Orientation")) EXPECT_EQ(static_cast<int>(*m.orientation) + 1, tags["Orientation"].get<int>());
    if (tags.contains("GPSLatitude")) {
        ASSERT_TRUE(m.gps);
        EXPECT_NEAR(m.gps->latitude, tags["GPSLatitude"].get<double>(), 1e-9);
        EXPECT_NEAR(m.gps->longitude, tags["GPSLongitude"].get<double>(), 1e-9);
        double alt = tags["GPSAltitude"].get<double>() * (tags.value("GPSAltitudeRef", 0) == 1 ? -1 : 1);
        EXPECT_EQ(m.gps->altitude, alt);
    }
    if (tags.contains("Flash")) {
        const json& f = tags["Flash"];
        unsigned want = (f.value("Fired", false) ? 1u : 0u) | (f.value("Return", 0u) & 3u) << 1 | (f.value("Mode", 0u) & 3u) << 3 |
                        (f.value("Function", false) ? 32u : 0u) | (f.value("RedEyeMode", false) ? 64u : 0u);
        ASSERT_TRUE(m.flash);
        EXPECT_EQ(m.flash->value, want);
        EXPECT_EQ(m.flash->fired, f.value("Fired", false));
    }
    if (tags.contains("RegionInfo")) {
        const json& info = tags["RegionInfo"];
        const json& list = info["RegionList"];
        ASSERT_EQ(m.regions.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(i);
            const Region& r = m.regions[i];
            geom::Rect want = region_rect(list[i]["Area"], info);
            if (list[i].contains("Rotation")) {  // a quarter turn clockwise
                const geom::Rect u = want;
                const double cx = (u.x0 + u.x1) / 2, cy = (u.y0 + u.y1) / 2, w = u.x1 - u.x0, h = u.y1 - u.y0;
                want = {cy - h / 2, 1 - cx - w / 2, cy + h / 2, 1 - cx + w / 2};
            }
            EXPECT_NEAR(r.rect.x0, want.x0, 1e-9);
            EXPECT_NEAR(r.rect.y0, want.y0, 1e-9);
            EXPECT_NEAR(r.rect.x1, want.x1, 1e-9);
            EXPECT_NEAR(r.rect.y1, want.y1, 1e-9);
            EXPECT_EQ(r.name, list[i]["Name"].get<std::string>());
            EXPECT_EQ(r.kind, list[i]["Type"] == "Face" ? RegionKind::face() : RegionKind::pet());
        }
    }
}

const char* FIXTURE_TAGS =
    "-XMP-dc:Title=Default -XMP-dc:Title-de=Titel '-XMP-dc:Title-fr=Titre & \"co\" <x>' -XMP-dc:Description=Desc "
    "-XMP-dc:Description-de=Beschreibung -XMP-dc:Description-ja=説明 "
    "'-XMP-lr:HierarchicalSubject=Places|Paris' '-XMP-lr:HierarchicalSubject=People|Ann' "
    "-XMP-dc:Subject=Paris -XMP-dc:Subject=Ann -XMP-exif:GPSLatitude=48.8566 -XMP-exif:GPSLongitude=-2.3522 "
    "-XMP-exif:GPSAltitude=35 '-XMP-exif:GPSAltitudeRef#=1' -XMP-xmp:Rating=4 -XMP-xmp:Label=Red "
    "-XMP-exif:FlashFired=True '-XMP-exif:FlashReturn#=3' '-XMP-exif:FlashMode#=1' -XMP-exif:FlashFunction=False "
    "-XMP-exif:FlashRedEyeMode=True -XMP-photoshop:Headline=Head "
    "'-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=4000,H=3000,Unit=pixel},RegionList=["
    "{Area={X=0.5,Y=0.5,W=0.2,H=0.4,Unit=normalized},Name=Ann,Type=Face},"
    "{Area={X=2000,Y=1500,W=400,H=300,Unit=pixel},Name=Rex,Type=Pet,Rotation=1.5707963}]}'";

TEST(XmpExiftool, ReadsWhatExiftoolWrites) {
    testing::require_program("exiftool");
    testing::require_program("convert");
    testing::TempDir dir;
    const fs::path sidecar = dir / "sidecar.xmp";
    exiftool("-o " + quote(sidecar.string()) + " " + FIXTURE_TAGS);
    const fs::path jpeg = dir / "photo.jpg";
    ASSERT_EQ(run("convert -size 64x48 gradient:red-blue " + quote(jpeg.string())).status, 0);
    exiftool("-overwrite_original " + std::string(FIXTURE_TAGS) + " " + quote(jpeg.string()));

    {
        SCOPED_TRACE("sidecar");
        json tags = exiftool_xmp(sidecar);
        ASSERT_TRUE(tags.contains("RegionInfo"));
        ASSERT_EQ(tags["Title-fr"], "Titre & \"co\" <x>");
        auto d = parse_xmp(text_file(sidecar));
        ASSERT_TRUE(d) << d.error().message();
        compare(*d, tags);
        EXPECT_EQ(d->props.at("photoshop:Headline"), std::vector<std::string>{"Head"});
    }
    {
        SCOPED_TRACE("packet in a JPEG");
        json tags = exiftool_xmp(jpeg);
        const auto bytes = testing::read_file(jpeg);
        auto blocks = container::embedded(bytes);
        ASSERT_TRUE(blocks.xmp);
        auto d = parse_xmp(*blocks.xmp);
        ASSERT_TRUE(d) << d.error().message();
        compare(*d, tags);
        // Through extract too, where XMP's user fields win.
        Metadata md = extract(bytes);
        EXPECT_EQ(md.title, "Default");
        EXPECT_EQ(md.regions, d->meta.regions);
    }
}

TEST(XmpExiftool, ReadsCameraSoftwarePackets) {
    testing::require_program("exiftool");
    for (const char* name : {"BlueSquare.jpg", "no_exif.jpg"}) {
        SCOPED_TRACE(name);
        const fs::path file = SAMPLES / name;
        ASSERT_TRUE(fs::exists(file));
        auto blocks = container::embedded(testing::read_file(file));
        ASSERT_TRUE(blocks.xmp);
        auto d = parse_xmp(*blocks.xmp);
        ASSERT_TRUE(d) << d.error().message();
        compare(*d, exiftool_xmp(file));
    }
}

Metadata written() {
    Metadata m;
    m.make = "Canon";
    m.model = "EOS R5";
    m.orientation = geom::Orientation::Rotate270;
    m.width = 8192;
    m.height = 5464;
    m.software = "Kelvara Zorva";
    m.rating = 3;
    m.label = "Green";
    m.date_taken = datetime::DateTime{2023, 7, 14, 9, 30, 5, 250, 120};
    m.exposure_time = 1.0 / 8000;
    m.f_number = 2.8;
    m.focal_length = 70;
    m.focal_length_35mm = 70;
    m.exposure_bias = -1.0 / 3;
    m.exposure_program = 3;
    m.metering_mode = 5;
    m.white_balance = 1;
    m.serial_number = "0123";
    m.lens_make = "Canon";
    m.lens_model = "RF24-70mm F2.8 L IS USM";
    m.lens_serial = "L1";
    m.location = "Pont Neuf";
    m.city = "Paris";
    m.state = "Île-de-France";
    m.country = "France";
    m.copyright_status = false;
    m.copyright_url = "https://x.example/?a=1&b=2";
    m.gps = GpsPosition{-33.8688, 151.2093, -12.5};
    m.title = "Tom & \"Jerry\" <3";
    m.description = "Line one\nline two";
    m.alt_text = "Alt";
    m.extended_description = "Ext";
    m.copyright = "© Ann";
    m.usage_terms = "Terms";
    m.creator = "Ann; Bob";
    m.keywords = {"a", "b & c"};
    m.hierarchical_keywords = {"Places|Paris"};
    m.iso = 6400;
    m.lens_spec = std::array<double, 4>{24, 70, 2.8, 2.8};
    m.flash = Flash{0x10, false};
    return m;
}

fs::path with_packet(const testing::TempDir& dir, const std::string& packet) {
    const fs::path base = dir / "base.jpg";
    EXPECT_EQ(run("convert -size 64x48 gradient:red-blue " + quote(base.string())).status, 0);
    auto bytes = testing::read_file(base);
    std::string payload = std::string("http://ns.adobe.com/xap/1.0/", 29) + packet;
    std::vector<std::uint8_t> seg{0xFF, 0xE1, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
                                  static_cast<std::uint8_t>((payload.size() + 2) & 0xFF)};
    seg.insert(seg.end(), payload.begin(), payload.end());
    std::size_t at = 2;  // after SOI and the JFIF segment
    if (bytes[2] == 0xFF && bytes[3] == 0xE0) at = 4 + (bytes[4] << 8 | bytes[5]);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), seg.begin(), seg.end());
    const fs::path out = dir / "with_xmp.jpg";
    testing::write_file(out, bytes);
    return out;
}

TEST(XmpExiftool, WrittenPacketReadsBack) {
    testing::require_program("exiftool");
    testing::require_program("xmllint");
    testing::require_program("convert");
    testing::TempDir dir;
    const std::pair<std::string_view, std::string_view> extra[] = {{"settings", "{\"exposure\":0.5,\"name\":\"a & 'b'\"}"},
                                                                   {"flag", "pick"}};
    const std::string packet = write_xmp_bn(written(), extra);
    const fs::path file = dir / "packet.xmp";
    write_text(file, packet);
    auto lint = run("xmllint --noout " + quote(file.string()) + " 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.out;

    json t = exiftool_xmp(file);
    const json want = json::parse(R"({
        "XMPToolkit": "Kelvara Zorva", "Make": "Canon", "Model": "EOS R5", "Orientation": 8,
        "ImageWidth": 8192, "ImageHeight": 5464, "CreatorTool": "Kelvara Zorva", "Rating": 3, "Label": "Green",
        "DateTimeOriginal": "2023:07:14 09:30:05.250+02:00", "DateCreated": "2023:07:14 09:30:05.250+02:00",
        "ExposureTime": 0.000125, "FNumber": 2.8, "FocalLength": 70, "FocalLengthIn35mmFormat": 70,
        "ExposureCompensation": -0.333333, "ExposureProgram": 3, "MeteringMode": 5, "WhiteBalance": 1,
        "SerialNumber": "0123", "LensMake": "Canon", "LensModel": "RF24-70mm F2.8 L IS USM", "LensSerialNumber": "L1",
        "Location": "Pont Neuf", "City": "Paris", "State": "Île-de-France", "Country": "France", "Marked": false,
        "WebStatement": "https://x.example/?a=1&b=2", "GPSAltitude": 12.5, "GPSAltitudeRef": 1,
        "Settings": "{\"exposure\":0.5,\"name\":\"a & 'b'\"}", "Flag": "pick",
        "Title": "Tom & \"Jerry\" <3", "Description": "Line one\nline two", "AltTextAccessibility": "Alt",
        "ExtDescrAccessibility": "Ext", "Rights": "© Ann", "UsageTerms": "Terms", "Creator": ["Ann", "Bob"],
        "Subject": ["a", "b & c"], "HierarchicalSubject": ["Places|Paris"], "ISO": [6400],
        "LensInfo": "24 70 2.8 2.8",
        "Flash": {"Fired": false, "Return": 0, "Mode": 2, "Function": false, "RedEyeMode": false}
    })");
    for (auto it = want.begin(); it != want.end(); ++it) {
        ASSERT_TRUE(t.contains(it.key())) << it.key();
        if (t[it.key()].is_number_float()) EXPECT_NEAR(t[it.key()].get<double>(), it.value().get<double>(), 1e-6) << it.key();
        else EXPECT_EQ(t[it.key()], it.value()) << it.key();
    }
    EXPECT_NEAR(t["GPSLatitude"].get<double>(), -33.8688, 1e-8);
    EXPECT_NEAR(t["GPSLongitude"].get<double>(), 151.2093, 1e-8);

    const fs::path jpeg = with_packet(dir, packet);
    auto validate = run("exiftool -validate -warning -a " + quote(jpeg.string()) + " 2>&1");
    EXPECT_EQ(validate.status, 0);
    EXPECT_EQ(validate.out, "Validate                        : OK\n");
    EXPECT_EQ(exiftool_xmp(jpeg)["Title"], "Tom & \"Jerry\" <3");
}

TEST(XmpExiftool, MergeKeepsForeignProperties) {
    testing::require_program("exiftool");
    testing::require_program("xmllint");
    testing::TempDir dir;
    const fs::path old_file = dir / "old.xmp";
    exiftool("-o " + quote(old_file.string()) +
             " -XMP-photoshop:Headline=Head -XMP-crs:Exposure2012=+0.50 -XMP-dc:Format=image/x-raw"
             " -XMP-dc:Title=Old -XMP-dc:Title-de=Alt '-XMP-dc:Title-fr=Vieux & co' -XMP-xmp:Rating=2"
             " -XMP-exif:GPSAltitude=100 -XMP-exif:GPSLatitude=10 -XMP-exif:GPSLongitude=20 -XMP-xmp:Nickname=nick");
    const std::string old_text = text_file(old_file);

    Metadata m;
    m.title = "New";
    m.rating = 5;
    m.description = "Fresh";
    m.keywords = {"k"};
    const std::string fresh = write_xmp(m, "{\"v\":1}");
    constexpr std::string_view always[] = {"xmp:Rating", "xmp:Label", "dc:title", "dc:description", "dc:subject", "bn:*"};
    constexpr std::string_view when_present[] = {"exif:GPSLatitude", "exif:GPSLongitude"};
    auto merged = xmp_merge::merge_xmp(old_text, fresh, {always, when_present});
    ASSERT_TRUE(merged) << merged.error().message();

    // Foreign bytes: every description without our properties, and everything around them.
    auto old_scan = xmp_merge::scan(old_text);
    ASSERT_TRUE(old_scan);
    std::size_t first_edit = old_text.size();
    for (const auto& d : old_scan->descs) {
        bool ours = false;
        for (const auto& p : d.props) ours = ours || p.name == "dc:title" || p.name == "xmp:Rating";
        const std::string span = old_text.substr(d.tag_start, d.end - d.tag_start);
        if (ours) first_edit = std::min(first_edit, d.tag_start);
        else EXPECT_NE(merged->find(span), std::string::npos) << span;
    }
    EXPECT_LT(first_edit, old_text.size());
    // A removed description takes its indentation and the line break before it along.
    std::size_t kept = first_edit;
    while (kept > 0 && old_text[kept - 1] == ' ') --kept;
    if (kept > 0 && old_text[kept - 1] == '\n') --kept;
    EXPECT_EQ(merged->substr(0, kept), old_text.substr(0, kept));
    EXPECT_TRUE(merged->ends_with(old_text.substr(old_scan->rdf_end)));
    EXPECT_NE(merged->find("<dc:format>image/x-raw</dc:format>"), std::string::npos);
    EXPECT_NE(merged->find("<xmp:Nickname>nick</xmp:Nickname>"), std::string::npos);

    const fs::path out_file = dir / "merged.xmp";
    write_text(out_file, *merged);
    auto lint = run("xmllint --noout " + quote(out_file.string()) + " 2>&1");
    EXPECT_EQ(lint.status, 0) << lint.out;
    json t = exiftool_xmp(out_file);
    EXPECT_EQ(t["Headline"], "Head");
    EXPECT_EQ(t["Exposure2012"], "+0.50");
    EXPECT_EQ(t["Format"], "image/x-raw");
    EXPECT_EQ(t["Nickname"], "nick");
    EXPECT_EQ(t["GPSAltitude"], 100);
    EXPECT_EQ(t["GPSLatitude"], 10);
    EXPECT_EQ(t["Title"], "New");
    EXPECT_EQ(t["Title-de"], "Alt");
    EXPECT_EQ(t["Title-fr"], "Vieux & co");
    EXPECT_EQ(t["Rating"], 5);
    EXPECT_EQ(t["Description"], "Fresh");
    EXPECT_EQ(t["Subject"], json::array({"k"}));
    EXPECT_EQ(t["Settings"], "{\"v\":1}");
}

}  // namespace
}  // namespace zorva::meta::xmp
