/*
 * Builds small packets as text, reads them, and checks the record, the settings and the property
 * map that come out. The builders nest: el and seq make single properties, region and regions make
 * marked areas, and packet puts the result into a description with the known prefixes declared.
 * Later tests cover wide encodings and blank nodes, then hold the metadata read against the whole
 * read. There agree runs both on one text, intact or cut short, and demands the same record,
 * settings, regions and error, so a change to one reader has to keep the other in step.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools.h"
#include "zorva/meta/container.h"
#include "zorva/meta/xmp.h"

namespace zorva::meta::xmp {
namespace {

// One description holding `body`, every known namespace declared.
std::string packet(const std::string& body, const std::string& more = "") {
    // The declarations sit on the root so that both `body` and `more` can use them. `more` goes
    // behind the first description but still inside rdf:RDF, which is the place for further
    // descriptions and blank nodes.
    std::string decls;
    for (const auto& ns : NAMESPACES) decls += " xmlns:" + std::string(ns.prefix) + "='" + std::string(ns.uri) + "'";
    return "<x:xmpmeta" + decls + "><rdf:RDF><rdf:Description rdf:about=''>" + body + "</rdf:Description>" + more +
           "</rdf:RDF></x:xmpmeta>";
}

// The text goes in as it is, so a caller has to write escapes itself and may pass nested markup.
std::string el(const std::string& name, const std::string& text) { return "<" + name + ">" + text + "</" + name + ">"; }

// `kind` names the container: Seq, Bag or Alt. Items carry no language, so an Alt built here has
// no x-default entry.
std::string seq(const std::string& name, const std::vector<std::string>& items, const char* kind = "Seq") {
    std::string s = "<" + name + "><rdf:" + kind + ">";
    for (const auto& i : items) s += "<rdf:li>" + i + "</rdf:li>";
    return s + "</rdf:" + kind + "></" + name + ">";
}

Metadata meta_of(const std::string& body, const std::string& more = "") {
    auto d = parse_xmp(packet(body, more));
    EXPECT_TRUE(d) << (d ? "" : d.error().message());
    // A failed read has been reported by now; the empty record lets the caller's checks run
    // without reading an absent result.
    return d ? d->meta : Metadata{};
}

TEST(XmpRead, NoKnownProperty) {
    auto d = parse_xmp(packet(el("crs:Exposure2012", "+0.5")));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->meta, Metadata{});
    // No settings at all, which is not the same as settings that are an empty text; the last lines
    // of SettingsAsAttributeKeptAsWritten show the other case.
    EXPECT_FALSE(d->settings);
    // A property that no field of the record is read from still shows up in both maps: as a list
    // of texts and as a structured value.
    EXPECT_EQ(d->props.at("crs:Exposure2012"), std::vector<std::string>{"+0.5"});
    EXPECT_EQ(d->values.at("crs:Exposure2012").text(), "+0.5");
}

// Many bodies state two properties for one field. The pair shows which of them wins, or that an
// unusable value gives way to the other: tiff:ImageWidth "wide" leaves the width to
// exif:PixelXDimension, and an ISO of 0 leaves it to exifEX:PhotographicSensitivity.
TEST(XmpRead, Rules) {
    struct Case {
        std::string body;
        std::function<void(const Metadata&)> check;
    };
    using O = geom::Orientation;
    // An orientation is cut to a whole number, so 6.7 is 6, and is dropped outside 1 to 8. A
    // rating is rounded with halves going away from zero and then held within -1 to 5: 4.5 gives
    // 5, -0.4 gives 0, -0.5 gives -1, and 1e300 gives 5. An f-number or exposure time of zero or
    // less is dropped, while a width too large for 32 bits is held at 4294967295.
    const std::vector<Case> cases = {
        {el("tiff:Orientation", "6"), [](const Metadata& m) { EXPECT_EQ(m.orientation, O::Rotate90); }},
        {el("tiff:Orientation", "6.7"), [](const Metadata& m) { EXPECT_EQ(m.orientation, O::Rotate90); }},
        {el("tiff:Orientation", "0"), [](const Metadata& m) { EXPECT_FALSE(m.orientation); }},
        {el("tiff:Orientation", "9"), [](const Metadata& m) { EXPECT_FALSE(m.orientation); }},
        {el("tiff:Orientation", "-1"), [](const Metadata& m) { EXPECT_FALSE(m.orientation); }},
        {el("xmp:Rating", "4.5"), [](const Metadata& m) { EXPECT_EQ(m.rating, 5); }},
        {el("xmp:Rating", "-0.4"), [](const Metadata& m) { EXPECT_EQ(m.rating, 0); }},
        {el("xmp:Rating", "-0.5"), [](const Metadata& m) { EXPECT_EQ(m.rating, -1); }},
        {el("xmp:Rating", "-3"), [](const Metadata& m) { EXPECT_EQ(m.rating, -1); }},
        {el("xmp:Rating", "7"), [](const Metadata& m) { EXPECT_EQ(m.rating, 5); }},
        {el("xmp:Rating", "1e300"), [](const Metadata& m) { EXPECT_EQ(m.rating, 5); }},
        {el("exif:FNumber", "0") + el("exif:ExposureTime", "-1"),
         [](const Metadata& m) { EXPECT_FALSE(m.f_number); EXPECT_FALSE(m.exposure_time); }},
        {el("exif:ExposureBiasValue", "-2/3"), [](const Metadata& m) { EXPECT_NEAR(*m.exposure_bias, -0.667, 1e-3); }},
        {el("exif:PixelXDimension", "6000") + el("exif:PixelYDimension", "4000"),
         [](const Metadata& m) { EXPECT_EQ(m.width, 6000u); EXPECT_EQ(m.height, 4000u); }},
        {el("tiff:ImageWidth", "wide") + el("exif:PixelXDimension", "6000"), [](const Metadata& m) { EXPECT_EQ(m.width, 6000u); }},
        {el("tiff:ImageWidth", "1e12"), [](const Metadata& m) { EXPECT_EQ(m.width, 4294967295u); }},
        {el("exif:MeteringMode", "70000") + el("exif:WhiteBalance", "-3") + el("exif:ExposureProgram", "2.9"),
         [](const Metadata& m) {
             // Values outside 0 to 65535 are held at the nearer end, and a fraction is cut off,
             // not rounded: 2.9 gives 2.
             EXPECT_EQ(m.metering_mode, 65535);
             EXPECT_EQ(m.white_balance, 0);
             EXPECT_EQ(m.exposure_program, 2);
         }},
        {seq("exif:ISOSpeedRatings", {"0"}) + el("exifEX:PhotographicSensitivity", "200"), [](const Metadata& m) { EXPECT_EQ(m.iso, 200u); }},
        {seq("exifEX:LensSpecification", {"24/1", "70/1", "28/10", "28/10"}),
         [](const Metadata& m) { EXPECT_EQ(m.lens_spec, (std::array<double, 4>{24, 70, 2.8, 2.8})); }},
        {seq("exifEX:LensSpecification", {"24/1", "70/1", "28/10"}), [](const Metadata& m) { EXPECT_FALSE(m.lens_spec); }},
        {seq("exifEX:LensSpecification", {"24/1", "70/1", "28/10", "wide"}), [](const Metadata& m) { EXPECT_FALSE(m.lens_spec); }},
        // The lens range as Camera Raw writes it: one text of four numbers.
        {el("aux:LensInfo", " 24/1 70/1  28/10 4/1 "),
         [](const Metadata& m) { EXPECT_EQ(m.lens_spec, (std::array<double, 4>{24, 70, 2.8, 4})); }},
        {el("aux:LensInfo", "24/1 70/1 28/10"), [](const Metadata& m) { EXPECT_FALSE(m.lens_spec); }},
        {seq("exifEX:LensSpecification", {"1", "2", "3", "4"}) + el("aux:LensInfo", "24/1 70/1 28/10 4/1"),
         [](const Metadata& m) { EXPECT_EQ(m.lens_spec, (std::array<double, 4>{1, 2, 3, 4})); }},
        {seq("dc:creator", {"A", "B"}), [](const Metadata& m) { EXPECT_EQ(m.creator, "A; B"); }},
        {seq("dc:subject", {"a", "", "a"}, "Bag"), [](const Metadata& m) { EXPECT_EQ(m.keywords, (std::vector<std::string>{"a", "a"})); }},
        // A bag stated twice: the union in order, the second adding what the first lacks
        // (exiftool keeps the last).
        {seq("dc:subject", {"a", "b"}, "Bag") + seq("dc:subject", {"b", "c", "c", "a"}, "Bag"),
         [](const Metadata& m) { EXPECT_EQ(m.keywords, (std::vector<std::string>{"a", "b", "c", "c"})); }},
        {el("dc:subject", "b") + seq("dc:subject", {"a", "b"}, "Bag"),
         [](const Metadata& m) { EXPECT_EQ(m.keywords, (std::vector<std::string>{"b", "a"})); }},
        {seq("lr:hierarchicalSubject", {"x|y"}, "Bag") + seq("lr:hierarchicalSubject", {"x|y", "x|z"}, "Bag"),
         [](const Metadata& m) { EXPECT_EQ(m.hierarchical_keywords, (std::vector<std::string>{"x|y", "x|z"})); }},
        {el("exif:DateTimeOriginal", "2023:07:14 09:30:05") + el("xmp:CreateDate", "2023-07-15T10:00:00+02:00"),
         [](const Metadata& m) { EXPECT_EQ(m.date_taken->to_iso(), "2023-07-15T10:00:00+02:00"); }},
        {el("exif:DateTimeOriginal", "2023-07-14T09:30:05.25") + el("photoshop:DateCreated", "2020"),
         [](const Metadata& m) { EXPECT_EQ(m.date_taken->to_iso(), "2023-07-14T09:30:05.250"); }},
        {el("exifEX:BodySerialNumber", "  ") + el("aux:SerialNumber", "S1") + el("aux:Lens", "L") + el("exifEX:LensSerialNumber", "LS"),
         [](const Metadata& m) {
             // A text of spaces counts as no value, so the body's serial number falls through to
             // the aux property.
             EXPECT_EQ(m.serial_number, "S1");
             EXPECT_EQ(m.lens_model, "L");
             EXPECT_EQ(m.lens_serial, "LS");
         }},
        {el("xmpRights:Marked", "FALSE"), [](const Metadata& m) { EXPECT_EQ(m.copyright_status, false); }},
        {el("xmpRights:Marked", "yes"), [](const Metadata& m) { EXPECT_FALSE(m.copyright_status); }},
        {"<exif:Flash exif:Fired='False' exif:Return='3' exif:Mode='1' exif:Function='False' exif:RedEyeMode='False'/>",
         [](const Metadata& m) { EXPECT_EQ(m.flash, (Flash{14, false})); }},
        {"<exif:Flash rdf:parseType='Resource'><exif:Fired>true</exif:Fired><exif:Function>True</exif:Function>"
         "<exif:RedEyeMode>TRUE</exif:RedEyeMode><exif:Mode>x</exif:Mode></exif:Flash>",
         [](const Metadata& m) { EXPECT_EQ(m.flash, (Flash{97, true})); }},
        {"<exif:Flash exif:Return='3'/>", [](const Metadata& m) { EXPECT_FALSE(m.flash); }},
        {el("exif:GPSLatitude", "48,51.3N") + el("exif:GPSLongitude", "2,17.4E"),
         [](const Metadata& m) {
             // Asserted first because the lines below read through the optional. The minutes are a
             // fraction of a degree: 48 + 51.3 / 60 = 48.855 and 2 + 17.4 / 60 = 2.29.
             ASSERT_TRUE(m.gps);
             EXPECT_NEAR(m.gps->latitude, 48.855, 1e-9);
             EXPECT_NEAR(m.gps->longitude, 2.29, 1e-9);
             EXPECT_FALSE(m.gps->altitude);
         }},
        {el("exif:GPSLatitude", "91,0N") + el("exif:GPSLongitude", "2,17.4E"), [](const Metadata& m) { EXPECT_FALSE(m.gps); }},
        {el("exif:GPSLatitude", "48,51.3N"), [](const Metadata& m) { EXPECT_FALSE(m.gps); }},
        {el("exif:GPSLatitude", "1N") + el("exif:GPSLongitude", "2E") + el("exif:GPSAltitude", "35/1") + el("exif:GPSAltitudeRef", "1"),
         [](const Metadata& m) { EXPECT_EQ(m.gps->altitude, -35); }},
        {el("exif:GPSLatitude", "1N") + el("exif:GPSLongitude", "2E") + el("exif:GPSAltitude", "high"),
         [](const Metadata& m) {
             // An altitude that is not a number is lost alone. A latitude out of range, such as
             // 91, or a missing longitude loses the whole position.
             ASSERT_TRUE(m.gps);
             EXPECT_FALSE(m.gps->altitude);
         }},
    };
    for (const auto& c : cases) {
        // The body is the only name a case has, so it is what a failure prints.
        SCOPED_TRACE(c.body);
        c.check(meta_of(c.body));
    }
}

TEST(XmpRead, Texts) {
    Metadata m = meta_of(
        el("tiff:Make", " Canon ") + el("tiff:Model", "") + el("xmp:CreatorTool", "Tool") + el("photoshop:City", "Paris") +
        "<dc:description><rdf:Alt><rdf:li xml:lang='fr'>Une</rdf:li><rdf:li xml:lang='x-default'> One </rdf:li></rdf:Alt></dc:description>" +
        "<dc:title><rdf:Alt><rdf:li xml:lang='fr'>Titre</rdf:li></rdf:Alt></dc:title>" + el("xmp:Label", "Red") +
        seq("lr:hierarchicalSubject", {"A|B", ""}, "Bag"));
    // Spaces around a text are trimmed.
    EXPECT_EQ(m.make, "Canon");
    // An empty element counts as no value and not as an empty model.
    EXPECT_FALSE(m.model);
    EXPECT_EQ(m.software, "Tool");
    EXPECT_EQ(m.city, "Paris");
    // The x-default entry wins although it comes second, and it is trimmed too.
    EXPECT_EQ(m.description, "One");
    // Without an x-default entry, the text in another language is still better than none.
    EXPECT_EQ(m.title, "Titre");
    EXPECT_EQ(m.label, "Red");
    // Empty items of a bag are dropped.
    EXPECT_EQ(m.hierarchical_keywords, std::vector<std::string>{"A|B"});
}

TEST(XmpRead, GpsCoordinates) {
    // A coordinate is degrees, then optionally minutes and seconds, then a hemisphere letter in
    // either case: 0,7.65w is -(7.65 / 60) = -0.1275. An exponent is accepted, but infinity,
    // hexadecimal and a number beyond the range of a double are refused, so the acceptance rules
    // of strtod would be too wide here.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"48,51.3N", 48.855},       {"33,52,4.8S", -(33 + 52 / 60.0 + 4.8 / 3600)},
        {" 12.5e ", 12.5},          {"0,7.65w", -0.1275},
        {"+1.5E", 1.5},             {"1e1N", 10},
        {"48.8566", std::nullopt},  {"", std::nullopt},
        {"1,2,3,4N", std::nullopt}, {"1,,2N", std::nullopt},
        {"1,2X", std::nullopt},     {"1.2.3N", std::nullopt},
        {"N", std::nullopt},        {"inf N", std::nullopt},
        {"1e400N", std::nullopt},   {"0x10N", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        auto got = parse_gps_coord(text);
        // Asserted, not just expected, because the comparison below dereferences the parsed value
        // whenever one is wanted.
        ASSERT_EQ(got.has_value(), want.has_value()) << text;
        if (want) EXPECT_NEAR(*got, *want, 1e-12) << text;
    }
}

// The area's fields come as attributes in `area`; `more` takes the region's other properties as
// child elements.
std::string region(const std::string& area, const std::string& more = "") {
    return "<rdf:li rdf:parseType='Resource'><mwg-rs:Area " + area + "/>" + more + "</rdf:li>";
}

// `dims` goes in front of the list and takes the dimensions that areas given in pixels are divided
// by.
std::string regions(const std::vector<std::string>& items, const std::string& dims = "") {
    std::string s = "<mwg-rs:Regions rdf:parseType='Resource'>" + dims + "<mwg-rs:RegionList><rdf:Bag>";
    for (const auto& i : items) s += i;
    return s + "</rdf:Bag></mwg-rs:RegionList></mwg-rs:Regions>";
}

TEST(XmpRead, Regions) {
    const std::string dims = "<mwg-rs:AppliedToDimensions stDim:w='4000' stDim:h='3000' stDim:unit='pixel'/>";
    // x and y are the centre of the area, not its corner: 0.5 with a width of 0.2 spans 0.4 to
    // 0.6, and 0.5 with a height of 0.4 spans 0.3 to 0.7. That is the `face` rectangle below.
    const std::string norm = "stArea:x='0.5' stArea:y='0.5' stArea:w='0.2' stArea:h='0.4'";
    // Divided by 4000 and 3000 this is the centre 0.5, 0.5 with both sides 0.1, so 0.45 to 0.55
    // each way. Without dimensions it cannot be converted, and the region is dropped.
    const std::string pixel = "stArea:x='2000' stArea:y='1500' stArea:w='400' stArea:h='300' stArea:unit='Pixel'";
    const geom::Rect face{0.4, 0.3, 0.6, 0.7};
    struct Case {
        std::string name;
        std::string body;
        std::vector<Region> want;
    };
    // An area over the edge is cut to the picture: centre 0.95 and width 0.2 give 0.85 to 1.05,
    // kept as 0.85 to 1. Rotation is in radians and turns the area with the whole picture. The
    // positive quarter turn moves a centre x, y to y, 1 - x and swaps the sides, so 0.2, 0.3 sized
    // 0.1 by 0.2 becomes 0.3, 0.8 sized 0.2 by 0.1. The negative one gives 1 - y, x; a half turn
    // gives 1 - x, 1 - y with the sides unchanged.
    const std::vector<Case> cases = {
        {"normalised face",
         regions({region(norm, el("mwg-rs:Type", "FACE") + el("mwg-rs:Name", " Ann ") + el("mwg-rs:Description", "x"))}),
         {Region{face, RegionKind::face(), "Ann", "x"}}},
        {"pixel area", regions({region(pixel, el("mwg-rs:Type", "BarCode"))}, dims),
         {Region{{0.45, 0.45, 0.55, 0.55}, RegionKind::bar_code(), {}, {}}}},
        {"pixel area without dimensions", regions({region(pixel)}), {}},
        {"clamped", regions({region("stArea:x='0.95' stArea:y='0.05' stArea:w='0.2' stArea:h='0.2'", el("mwg-rs:Type", "dog"))}),
         {Region{{0.85, 0, 1, 0.15}, RegionKind::other("dog"), {}, {}}}},
        {"outside", regions({region("stArea:x='1.5' stArea:y='0.5' stArea:w='0.2' stArea:h='0.2'")}), {}},
        {"zero size", regions({region("stArea:x='0.5' stArea:y='0.5' stArea:w='0' stArea:h='0.2'")}), {}},
        {"huge", regions({region("stArea:x='2000000' stArea:y='0.5' stArea:w='0.1' stArea:h='0.2'")}), {}},
        {"missing field", regions({region("stArea:x='0.5' stArea:y='0.5' stArea:w='0.1'")}), {}},
        {"rotated a quarter clockwise",
         regions({region("stArea:x='0.2' stArea:y='0.3' stArea:w='0.1' stArea:h='0.2'", el("mwg-rs:Rotation", "1.5708") + el("mwg-rs:Name", ""))}),
         {Region{{0.2, 0.75, 0.4, 0.85}, RegionKind::other(""), "", {}}}},
        {"rotated back", regions({region("stArea:x='0.2' stArea:y='0.3' stArea:w='0.1' stArea:h='0.2'", el("mwg-rs:Rotation", "-1.5708"))}),
         {Region{{0.6, 0.15, 0.8, 0.25}, RegionKind::other(""), {}, {}}}},
        {"half turn", regions({region("stArea:x='0.2' stArea:y='0.3' stArea:w='0.1' stArea:h='0.2'", el("mwg-rs:Rotation", "-3.14"))}),
         {Region{{0.75, 0.6, 0.85, 0.8}, RegionKind::other(""), {}, {}}}},
        {"single structure instead of a list",
         "<mwg-rs:Regions rdf:parseType='Resource'><mwg-rs:RegionList rdf:parseType='Resource'><mwg-rs:Area " + norm +
             "/><mwg-rs:Type>Pet</mwg-rs:Type></mwg-rs:RegionList></mwg-rs:Regions>",
         {Region{face, RegionKind::pet(), {}, {}}}},
        {"not a structure", el("mwg-rs:Regions", "x"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Region> got = meta_of(c.body).regions;
        // Asserted so that the loop cannot index past the expected list.
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // -3.14 is about 0.0016 short of a half turn, which would move a corner by more than
            // this tolerance. An angle that is nearly right therefore has to be taken as the full
            // turn.
            EXPECT_NEAR(got[i].rect.x0, c.want[i].rect.x0, 1e-4);
            EXPECT_NEAR(got[i].rect.y0, c.want[i].rect.y0, 1e-4);
            EXPECT_NEAR(got[i].rect.x1, c.want[i].rect.x1, 1e-4);
            EXPECT_NEAR(got[i].rect.y1, c.want[i].rect.y1, 1e-4);
            // A known type is matched regardless of case, as with FACE; an unknown one such as dog
            // is kept as written.
            EXPECT_EQ(got[i].kind, c.want[i].kind);
            EXPECT_EQ(got[i].name, c.want[i].name);
            EXPECT_EQ(got[i].description, c.want[i].description);
        }
    }
}

TEST(XmpRead, TwoDescriptions) {
    // Differs from the first description in each property but the lens range, so the result shows
    // field by field which statement counts.
    const std::string second =
        "<rdf:Description>" + el("bn:settings", "{\"b\":2}") + el("xmp:Rating", "2") + seq("dc:subject", {"b", "c"}, "Bag") +
        seq("exifEX:LensSpecification", {"1", "2", "3", "4"}) +
        regions({region("stArea:x='0.5' stArea:y='0.5' stArea:w='0.2' stArea:h='0.2'", el("mwg-rs:Name", "later"))}) +
        "</rdf:Description>";
    auto d = parse_xmp(packet(
        el("bn:settings", " {\"a\":1} ") + el("xmp:Rating", "4") + seq("dc:subject", {"a", "b"}, "Bag") +
            seq("exifEX:LensSpecification", {"1", "2", "3", "4"}) +
            regions({region("stArea:x='0.5' stArea:y='0.5' stArea:w='0.2' stArea:h='0.2'", el("mwg-rs:Name", "first"))}),
        second));
    ASSERT_TRUE(d);
    // For settings and rating the first statement wins. The spaces around the settings element's
    // text are trimmed.
    EXPECT_EQ(d->settings, "{\"a\":1}");
    EXPECT_EQ(d->meta.rating, 4);
    // Bags are joined across descriptions, and the b stated in both appears once.
    EXPECT_EQ(d->meta.keywords, (std::vector<std::string>{"a", "b", "c"}));
    // The same four numbers stated twice give no lens range at all, not the first statement's.
    EXPECT_FALSE(d->meta.lens_spec);
    ASSERT_EQ(d->meta.regions.size(), 1u);
    // Regions go the other way: the later list replaces the earlier one, and the two are not
    // joined.
    EXPECT_EQ(d->meta.regions[0].name, "later");
}

TEST(XmpRead, SettingsAsAttributeKeptAsWritten) {
    auto d = parse_xmp(packet("", "<rdf:Description bn:settings=' x ' bn:flag='pick'/>"));
    ASSERT_TRUE(d);
    // An attribute's spaces are kept, whereas the same property written as an element is trimmed,
    // as TwoDescriptions shows.
    EXPECT_EQ(d->settings, " x ");
    EXPECT_EQ(d->props.at("bn:flag"), std::vector<std::string>{"pick"});
    auto empty = parse_xmp(packet(el("bn:settings", "")));
    ASSERT_TRUE(empty);
    // An empty element is a present but empty text here, unlike the record's text fields, where it
    // means no value.
    EXPECT_EQ(empty->settings, "");
}

}  // namespace
}  // namespace zorva::meta::xmp

namespace zorva::meta::xmp {
namespace {

// UTF-8 text as UTF-16 or UTF-32 bytes (characters of the Basic Multilingual Plane and
// beyond), optionally behind a byte-order mark.
std::string wide(const std::string& utf8, int unit, bool big_endian, bool mark) {
    std::u32string chars;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask strips the length bits from the lead byte, and each following byte adds six
        // bits. For C3 BC, n is 2: C3 & 1F is 3, and 3 << 6 with 3C added is FC, the letter ü.
        char32_t v = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        chars.push_back(v);
        i += static_cast<std::size_t>(n);
    }
    // Added as a character, the mark goes through the same byte order as the text and comes out in
    // UTF-16 as FF FE or FE FF.
    if (mark) chars.insert(chars.begin(), 0xFEFF);
    std::string out;
    const auto put = [&](char32_t v) {
        // Big-endian starts with the highest byte: for FEFF in two bytes the shifts are 8 and then
        // 0. Little-endian shifts by 0 and then 8.
        for (int k = 0; k < unit; ++k) out += static_cast<char>(v >> (8 * (big_endian ? unit - 1 - k : k)));
    };
    for (char32_t c : chars) {
        if (unit == 2 && c > 0xFFFF) {
            // A character beyond 16 bits is split into a surrogate pair. U+1F30A less 0x10000 is
            // F30A; its upper bits give D83C and its lower ten bits give DF0A.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// The XMP format allows packets in UTF-16 and UTF-32.
TEST(XmpRead, WideEncodings) {
    // Characters of two, three and four UTF-8 bytes; the last one needs a surrogate pair in
    // UTF-16.
    const std::string text = packet(seq("dc:title", {"Zürich \u65E5\u672C \U0001F30A"}, "Alt") + el("xmp:Rating", "3"));
    struct Case {
        const char* name;
        int unit;
        bool big_endian, mark;
    };
    // Half of the cases have no mark, so the reader has to tell width and byte order from the text
    // itself.
    const std::vector<Case> cases = {
        {"UTF-16 little-endian with a mark", 2, false, true}, {"UTF-16 big-endian with a mark", 2, true, true},
        {"UTF-16 little-endian", 2, false, false},            {"UTF-16 big-endian", 2, true, false},
        {"UTF-32 little-endian with a mark", 4, false, true}, {"UTF-32 big-endian", 4, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = parse_xmp(wide(text, c.unit, c.big_endian, c.mark));
        ASSERT_TRUE(d) << d.error().message();
        EXPECT_EQ(d->meta.title, "Zürich \u65E5\u672C \U0001F30A");
        EXPECT_EQ(d->meta.rating, 3);
    }
    // An unpaired surrogate becomes U+FFFD.
    std::string lone = wide(packet(el("dc:title", "a")), 2, false, true);
    // The length 5 is given because the pattern holds zero bytes, at which a plain literal would
    // end. It finds the letter a between two angle brackets in little-endian UTF-16.
    const std::size_t at = lone.find(std::string(">\0a\0<", 5));
    ASSERT_NE(at, std::string::npos);
    // 00 D8 is the high surrogate D800 in little-endian order. What follows is an angle bracket
    // and not a low surrogate, so the pair stays incomplete.
    lone[at + 2] = '\x00', lone[at + 3] = '\xD8';
    const auto d = parse_xmp(lone);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->meta.title, "\uFFFD");
}

// Structures and arrays given as blank nodes (rdf:nodeID), as RDF serialisers may write them.
TEST(XmpRead, BlankNodes) {
    const std::string flash = "<rdf:Description rdf:nodeID='f1'>" + el("exif:Fired", "True") + el("exif:Mode", "1") +
                              el("exif:Return", "0") + "</rdf:Description>";
    const std::string title =
        "<rdf:Description rdf:nodeID='t1'><rdf:Alt><rdf:li xml:lang='x-default'>Harbour</rdf:li></rdf:Alt></rdf:Description>";
    const std::string keywords = "<rdf:Bag rdf:nodeID='k1'><rdf:li>sea</rdf:li><rdf:li>dusk</rdf:li></rdf:Bag>";
    const std::string area = "<rdf:Description rdf:nodeID='a1' stArea:x='0.5' stArea:y='0.5' stArea:w='0.2' stArea:h='0.4'/>";
    // The area is itself a reference, so reading this region takes two steps: from the list item
    // to r1, and from there to a1.
    const std::string region = "<rdf:Description rdf:nodeID='r1'>" + el("mwg-rs:Type", "Face") + el("mwg-rs:Name", "Ada") +
                               "<mwg-rs:Area rdf:nodeID='a1'/></rdf:Description>";
    const std::string regions = "<mwg-rs:Regions rdf:parseType='Resource'><mwg-rs:RegionList><rdf:Bag>"
                                "<rdf:li rdf:nodeID='r1'/></rdf:Bag></mwg-rs:RegionList></mwg-rs:Regions>";
    // A description that names itself must not recurse.
    const std::string loop = "<rdf:Description rdf:nodeID='l1'><exif:UserComment rdf:nodeID='l1'/></rdf:Description>";
    // The references come in the first description and the nodes only after it, so a name is met
    // before the node that it stands for.
    auto d = parse_xmp(packet("<exif:Flash rdf:nodeID='f1'/><dc:title rdf:nodeID='t1'/><dc:subject rdf:nodeID='k1'/>" +
                                  regions + "<exif:UserComment rdf:nodeID='l1'/>",
                              flash + title + keywords + area + region + loop));
    ASSERT_TRUE(d) << d.error().message();
    // The flash value is put together from bits: fired is 1, the return value is shifted by 1, the
    // mode by 3, the function flag is 32 and red-eye is 64. Here that is 1 + (1 << 3) = 9. The two
    // values in Rules follow the same way: 14 is (3 << 1) + (1 << 3), and 97 is 1 + 32 + 64 with
    // the unreadable mode left at 0.
    EXPECT_EQ(d->meta.flash, (Flash{9, true}));
    EXPECT_EQ(d->meta.title, "Harbour");
    EXPECT_EQ(d->meta.keywords, (std::vector<std::string>{"sea", "dusk"}));
    ASSERT_EQ(d->meta.regions.size(), 1u);
    EXPECT_EQ(d->meta.regions[0].name, "Ada");
    // 0.5 - 0.4 / 2 = 0.3, which only comes out if the nested area reference was followed.
    EXPECT_NEAR(d->meta.regions[0].rect.y0, 0.3, 1e-9);
    // The blank nodes are values, not descriptions of the photo.
    EXPECT_FALSE(d->props.contains("exif:Fired"));
    EXPECT_FALSE(d->props.contains("mwg-rs:Name"));
    // The node's content is filed under the property that refers to it.
    EXPECT_TRUE(d->props.contains("exif:Flash/exif:Fired"));
}

// The metadata read's result against the whole read's: the same record, settings and
// regions, and of the property map the properties the metadata read keeps.
void agree(const std::string& name, const std::string& text) {
    SCOPED_TRACE(name);
    const auto all = parse_xmp(text);
    const auto some = parse_xmp_metadata(text);
    // Both reads have to succeed or fail together. The metadata read may not accept a packet just
    // because the broken part lies in something it leaves out.
    ASSERT_EQ(all.has_value(), some.has_value());
    if (!all) {
        EXPECT_EQ(all.error(), some.error());
        return;
    }
    EXPECT_EQ(some->meta, all->meta);
    // The first step of a path decides: crs:Look/crs:Name goes by crs:Look alone. In a path
    // without a slash, find gives npos and substr takes the whole path.
    PropertyMap kept;
    for (const auto& [path, texts] : all->props)
        if (read_for_metadata(std::string_view(path).substr(0, path.find('/')))) kept.emplace(path, texts);
    EXPECT_EQ(some->props, kept);
    EXPECT_EQ(some->settings, all->settings);
    // Gives a pointer into the map of its argument, or null when there are no regions. It holds as
    // long as that result lives, which here is to the end of the function.
    const auto regions_of = [](const XmpData& d) -> const XmpValue* {
        const auto it = d.values.find(REGIONS);
        return it == d.values.end() ? nullptr : &it->second;
    };
    // Asserted because the comparison that follows dereferences both pointers.
    ASSERT_EQ(regions_of(*some) != nullptr, regions_of(*all) != nullptr);
    if (regions_of(*all)) EXPECT_EQ(*regions_of(*some), *regions_of(*all));
    // The structured values of the metadata read hold the regions or nothing.
    EXPECT_LE(some->values.size(), 1u);
}

// The metadata read makes only the regions of the structured values: what it gives is the
// whole read's, for packets that put the regions, names and values where that could differ.
TEST(XmpRead, TheMetadataReadAgreesWithTheWholeRead) {
    const std::string area = "stArea:x='0.5' stArea:y='0.5' stArea:w='0.2' stArea:h='0.4'";
    const std::string face = regions({region(area, el("mwg-rs:Type", "Face") + el("mwg-rs:Name", "Ann"))});
    const std::string later = "<rdf:Description>" + regions({region(area, el("mwg-rs:Name", "Bo"))}) + "</rdf:Description>";
    const std::string as_text = "<rdf:Description mwg-rs:Regions='none'/>";
    // Two region lists, an escaped text and a bag in one packet; it also serves for the cuts
    // below, where the end may fall inside any of them.
    const std::string whole = packet(face + el("dc:title", "T &amp; U") + seq("dc:subject", {"a", "b"}, "Bag"), later);
    // The order of statements matters in several cases, since a later regions property replaces an
    // earlier one, even when it is only an attribute with a plain text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"regions", packet(face)},
        {"regions in two descriptions, the later wins", whole},
        {"regions given as an attribute after a structure", packet(face, as_text)},
        {"regions given as an attribute first", packet("", as_text + later)},
        {"no regions", packet(el("xmp:Rating", "3") + el("exif:FNumber", "28/10"))},
        {"a name and a value not UTF-8", packet("<xmp:Label a\xFF='1'>r\xC3(d</xmp:Label>" + face,
                                                "<rdf:Description dc:rights='\xE2\x82'/>")},
        {"references in values", packet("<rdf:Description dc:rights='&lt;c&gt; &#169; &bad; &' />" + el("xmp:Label", "&#x41;&amp;"))},
        {"comments, processing instructions and CDATA", "<?xpacket begin=''?><!-- c -->" +
                                                            packet(el("xmp:Label", "<![CDATA[<b>]]>") + "<?pi x?>") +
                                                            "<?xpacket end='w'?>"},
        {"a blank node for the regions",
         packet("<mwg-rs:Regions rdf:nodeID='r'/>",
                "<rdf:Description rdf:nodeID='r'><mwg-rs:RegionList><rdf:Bag><rdf:li rdf:parseType='Resource'><mwg-rs:Area " +
                    area + "/></rdf:li></rdf:Bag></mwg-rs:RegionList></rdf:Description>")},
    };
    for (const auto& [name, text] : cases) agree(name, text);
    // Cut anywhere: unclosed markup fails both, elements left open are closed by both.
    for (std::size_t cut = 0; cut < whole.size(); cut += 5) agree("cut at " + std::to_string(cut), whole.substr(0, cut));
    // Guards against agreement on nothing: if both reads lost the regions, the cases above could
    // still pass.
    EXPECT_FALSE(parse_xmp_metadata(packet(face))->meta.regions.empty());
}

// Properties the record is not read from are left out of the metadata read's tree: around
// them, through them and past them it reads what the whole read does.
TEST(XmpRead, TheMetadataReadLeavesOutOnlyWhatItDoesNotRead) {
    // A text, a list and a structure, so that leaving out is tried on each shape of value.
    const std::string settings = el("crs:Exposure2012", "+0.5") + seq("crs:ToneCurve", {"0, 0", "255, 255"}) +
                                 "<crs:Look rdf:parseType='Resource'>" + el("crs:Name", "Vivid") + "</crs:Look>";
    // Everything the record reads, each where a property left out comes just before it.
    const std::string known =
        el("tiff:Make", " Canon ") + el("crs:A", "1") + el("tiff:Model", "EOS") + el("exif:ExposureTime", "1/200") +
        el("exif:FNumber", "9/1") + seq("exif:ISOSpeedRatings", {"200"}) + el("tiff:NativeDigest", "256,257") +
        el("exif:DateTimeOriginal", "2008-03-15T09:52:01-04:00") + el("xmp:CreateDate", "2008-03-15T09:52:01") +
        "<exif:Flash rdf:parseType='Resource'>" + el("exif:Fired", "True") + el("exif:Mode", "1") + "</exif:Flash>" +
        el("exif:GPSLatitude", "48,51.3N") + el("exif:GPSLongitude", "2,21.0E") + seq("dc:title", {"T"}, "Alt") +
        seq("dc:subject", {"sea", "dusk"}, "Bag") + seq("dc:creator", {"A", "B"}) + el("xmp:Rating", "4") +
        el("exifEX:LensModel", "RF 50") + el("aux:LensInfo", "24/1 70/1 28/10 28/10") + el("photoshop:City", "Paris") +
        el("xmpRights:Marked", "True") + el("bn:settings", "{}") + el("lr:hierarchicalSubject", "a|b");
    // Declared in some cases under the prefix t, to show that properties are recognised by
    // namespace and not by the usual prefix.
    const std::string tiff_uri = "http://ns.adobe.com/tiff/1.0/";
    // Together with the three elements around it this goes past the 64 levels that XmpMerge's
    // Failures test shows to be the most. The elements are left open, as the depth alone is the
    // point.
    std::string deep = "<crs:Deep>";
    for (int i = 0; i < 70; ++i) deep += "<crs:In>";
    std::string long_paths;
    // Sixty nested elements, the leaf and the three around them make exactly 64 levels, so the
    // depth is still allowed. Each name is 204 characters long, which makes the leaf's path over
    // 12,000 characters, and each of its 100 attributes has that path in front of its own name:
    // more than 1.2 million characters in all.
    for (int i = 0; i < 60; ++i) long_paths += "<crs:" + std::string(200, 'n') + ">";
    long_paths += "<crs:Leaf";
    for (int i = 0; i < 100; ++i) long_paths += " crs:a" + std::to_string(i) + "=''";
    long_paths += "/>";
    // A part that is left out can still affect what is kept: a prefix declared on it must end with
    // it, a node may be named from inside it, and its depth and path lengths count towards the
    // same errors.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a camera's settings before and after", packet(settings + known + settings)},
        {"a description of settings only", packet(known, "<rdf:Description>" + settings + "</rdf:Description>")},
        {"attributes left out beside those kept", packet("", "<rdf:Description crs:A='1' tiff:Make='M' xmp:Rating='2' crs:B='2'/>")},
        {"a description inside a property left out",
         packet("<crs:Wrap><rdf:Description>" + el("tiff:Make", "Inner") + "</rdf:Description></crs:Wrap>" + known)},
        {"a kept structure given as a description",
         packet("<exif:Flash><rdf:Description>" + el("exif:Fired", "True") + el("exif:Mode", "1") +
                "</rdf:Description></exif:Flash>" + settings)},
        {"a prefix declared on a property left out",
         packet("<crs:X xmlns:t='" + tiff_uri + "'><t:Make>in</t:Make></crs:X><t:Model>out</t:Model>" + known)},
        {"a kept name declared under another prefix",
         packet("<t:Make xmlns:t='" + tiff_uri + "'>M</t:Make><c:Z xmlns:c='http://ns.adobe.com/camera-raw-settings/1.0/'/>")},
        {"references, CDATA and bad UTF-8 left out",
         packet("<crs:R a\xFF='&amp;'>&lt;&#169;<![CDATA[x]]>\xC3(</crs:R>" + known)},
        {"a blank node named from a property left out",
         packet("<crs:Ref rdf:nodeID='n'/>" + known, "<rdf:Description rdf:nodeID='n'>" + el("tiff:Model", "Named") +
                                                        "</rdf:Description>")},
        {"nesting too deep inside a property left out", packet(deep)},
        {"paths too long inside a property left out", packet(long_paths)},
        {"the same in UTF-16", wide(packet(settings + known), 2, false, true)},
    };
    for (const auto& [name, text] : cases) agree(name, text);
    // The two packets of the sample photos, as cameras and their software write them.
    for (const char* file : {"Nikon_D70.jpg", "Pentax_K10D.jpg"}) {
        const auto bytes = testing::read_file(std::filesystem::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg" / file);
        const auto xmp = container::embedded(bytes).xmp;
        // Without a packet there would be nothing to compare, and the calls below read through the
        // optional.
        ASSERT_TRUE(xmp) << file;
        agree(file, *xmp);
        // Cutting every 7 bytes ends the text within names, values and tags alike; the cut is part
        // of the trace, so a failure can be repeated.
        for (std::size_t cut = 0; cut < xmp->size(); cut += 7) agree(std::string(file) + " cut at " + std::to_string(cut), xmp->substr(0, cut));
    }
    const std::string kept = packet(settings + known + settings);
    for (std::size_t cut = 0; cut < kept.size(); cut += 5) agree("cut at " + std::to_string(cut), kept.substr(0, cut));
    // The whole read keeps what the metadata read leaves out.
    EXPECT_TRUE(parse_xmp(kept)->props.contains("crs:Look/crs:Name"));
    // Guards the test itself: if the metadata read left nothing out, the comparisons above would
    // prove nothing about leaving out.
    EXPECT_FALSE(parse_xmp_metadata(kept)->props.contains("crs:Look/crs:Name"));
}

}  // namespace
}  // namespace zorva::meta::xmp
