/*
 * Pins the exact text the XMP writer produces. HEAD and TAIL are the fixed frame of a packet, and
 * body_of checks and strips them so that a test can compare just the property lines. One fully
 * filled record from full() is compared with its whole expected layout and later read back through
 * parse_xmp; the other tests vary a few fields to cover number formats, escaping and the splitting
 * of creators.
 */
#include "zorva/meta/xmp_write.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zorva/meta/xmp.h"

namespace zorva::meta::xmp {
namespace {

// Compared byte for byte, including indentation and the order of the namespace declarations. The
// prefixes are declared even when the body uses none of them. A change to the writer's header has
// to be made here too, or each test that calls body_of fails.
const std::string HEAD =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Kelvara Zorva\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
    "    xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\"\n"
    "    xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n"
    "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
    "    xmlns:exifEX=\"http://cipa.jp/exif/1.0/\"\n"
    "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
    "    xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\"\n"
    "    xmlns:lr=\"http://ns.adobe.com/lightroom/1.0/\"\n"
    "    xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\"\n"
    "    xmlns:bn=\"http://ns.kelvara-zorva.org/bn/1.0/\"\n"
    "    xmlns:mwg-rs=\"http://www.metadataworkinggroup.com/schemas/regions/\"\n"
    "    xmlns:stArea=\"http://ns.adobe.com/xmp/sType/Area#\"\n"
    "    xmlns:stDim=\"http://ns.adobe.com/xap/1.0/sType/Dimensions#\">\n";

// The packet ends right after the closing instruction, with no final line feed and no padding
// before it.
const std::string TAIL = "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";

// The body lines between HEAD and TAIL.
std::string body_of(const std::string& packet) {
    EXPECT_TRUE(packet.starts_with(HEAD));
    EXPECT_TRUE(packet.ends_with(TAIL));
    // The checks above do not stop the function. On a packet shorter than the frame the unsigned
    // subtraction below would wrap, and substr could throw.
    if (packet.size() < HEAD.size() + TAIL.size()) return {};
    return packet.substr(HEAD.size(), packet.size() - HEAD.size() - TAIL.size());
}

TEST(XmpWrite, EmptyRecord) {
    const std::string p = write_xmp_bn(Metadata{}, {});
    // Unset fields write nothing, not even empty elements, so the frame is the whole packet.
    EXPECT_EQ(p, HEAD + TAIL);
    // The byte order mark in the begin attribute counts as three of these bytes.
    EXPECT_EQ(p.find('\n'), 53u);  // the first line is 54 bytes with its line feed
    EXPECT_EQ(TAIL.size(), 65u);
    EXPECT_EQ(p.find('\r'), std::string::npos);
    // With no settings, write_xmp gives the same bytes as write_xmp_bn with no extra properties.
    EXPECT_EQ(write_xmp(Metadata{}, std::nullopt), p);
}

// Shared by FullLayout and ReadsBack, so a changed value here needs matching changes in both.
// Several values are picked to exercise a conversion, such as a fraction, a rounding, a negative
// sign or a list.
Metadata full() {
    Metadata m;
    m.make = "Canon";
    m.model = "EOS R5";
    m.orientation = geom::Orientation::Rotate90;
    m.width = 8192;
    m.height = 5464;
    m.software = "Kelvara Zorva";
    m.rating = -1;
    m.label = "Red";
    // The last two numbers are milliseconds and the UTC offset in minutes: 250 and 120 are written
    // as ".250+02:00".
    m.date_taken = datetime::DateTime{2023, 7, 14, 9, 30, 5, 250, 120};
    m.exposure_time = 0.004;
    m.f_number = 5.6;
    m.focal_length = 35;
    m.focal_length_35mm = 52.5;
    m.exposure_bias = -0.7;
    m.exposure_program = 3;
    m.metering_mode = 5;
    m.white_balance = 0;
    m.serial_number = "123";
    m.lens_make = "Canon";
    m.lens_model = "RF24-70mm F2.8 L IS USM";
    m.lens_serial = "L1";
    m.location = "Pont Neuf";
    m.city = "Paris";
    m.state = "IDF";
    m.country = "France";
    m.copyright_status = true;
    m.copyright_url = "https://x.example/?a=1&b=2";
    // Coordinates are written as degrees and decimal minutes with a letter for the sign: -0.1275 *
    // 60 is -7.65, giving "0,7.650000W". The altitude loses its sign to GPSAltitudeRef, so -12.5
    // becomes 125/10 with reference 1.
    m.gps = GpsPosition{52.5, -0.1275, -12.5};
    m.title = "Title";
    m.description = "Desc";
    m.alt_text = "Alt";
    m.extended_description = "Ext";
    m.copyright = "(c) Ann";
    m.usage_terms = "Terms";
    m.creator = "Ann; Bob";
    // The empty keyword is written as an empty list item, but it is gone after reading back.
    m.keywords = {"a", ""};
    m.hierarchical_keywords = {"A|B"};
    m.iso = 100;
    m.lens_spec = std::array<double, 4>{24, 70, 2.8, 4};
    // In binary 0x59 is 1011001. Bit 0 is fired, bits 1-2 hold the return value 0, bits 3-4 hold
    // mode 3, bit 5 (function) is clear and bit 6 is red-eye.
    m.flash = Flash{0x59, true};  // fired, return 0, mode 3, red-eye
    m.regions = {Region{{0.1, 0.1, 0.2, 0.2}, RegionKind::face(), "Ann", {}}};
    m.color_temperature = 5000;
    return m;
}

TEST(XmpWrite, FullLayout) {
    // The keys become element names under the bn prefix. The one with a hyphen, the empty one and
    // the one starting with a digit are dropped without an error, while the other two are written
    // in the order given.
    const std::pair<std::string_view, std::string_view> extra[] = {
        {"settings", "{\"v\":\"a&b<c>'\"}"}, {"bad-name", "x"}, {"", "x"}, {"2nd", "x"}, {"settings_2", "y"}};
    // The order is part of what is checked: simple properties, then the extra bn ones, then
    // language alternatives, lists and finally the flash structure. The capture date appears under
    // two names. Decimal fractions are not reduced, so 5.6 is 56/10 and not 28/5, and the 35 mm
    // focal length 52.5 is rounded to 53.
    const std::string want =
        "   <tiff:Make>Canon</tiff:Make>\n"
        "   <tiff:Model>EOS R5</tiff:Model>\n"
        "   <tiff:Orientation>6</tiff:Orientation>\n"
        "   <tiff:ImageWidth>8192</tiff:ImageWidth>\n"
        "   <tiff:ImageLength>5464</tiff:ImageLength>\n"
        "   <xmp:CreatorTool>Kelvara Zorva</xmp:CreatorTool>\n"
        "   <xmp:Rating>-1</xmp:Rating>\n"
        "   <xmp:Label>Red</xmp:Label>\n"
        "   <exif:DateTimeOriginal>2023-07-14T09:30:05.250+02:00</exif:DateTimeOriginal>\n"
        "   <photoshop:DateCreated>2023-07-14T09:30:05.250+02:00</photoshop:DateCreated>\n"
        "   <exif:ExposureTime>1/250</exif:ExposureTime>\n"
        "   <exif:FNumber>56/10</exif:FNumber>\n"
        "   <exif:FocalLength>35/1</exif:FocalLength>\n"
        "   <exif:FocalLengthIn35mmFilm>53</exif:FocalLengthIn35mmFilm>\n"
        "   <exif:ExposureBiasValue>-7/10</exif:ExposureBiasValue>\n"
        "   <exif:ExposureProgram>3</exif:ExposureProgram>\n"
        "   <exif:MeteringMode>5</exif:MeteringMode>\n"
        "   <exif:WhiteBalance>0</exif:WhiteBalance>\n"
        "   <exifEX:BodySerialNumber>123</exifEX:BodySerialNumber>\n"
        "   <exifEX:LensMake>Canon</exifEX:LensMake>\n"
        "   <exifEX:LensModel>RF24-70mm F2.8 L IS USM</exifEX:LensModel>\n"
        "   <exifEX:LensSerialNumber>L1</exifEX:LensSerialNumber>\n"
        "   <Iptc4xmpCore:Location>Pont Neuf</Iptc4xmpCore:Location>\n"
        "   <photoshop:City>Paris</photoshop:City>\n"
        "   <photoshop:State>IDF</photoshop:State>\n"
        "   <photoshop:Country>France</photoshop:Country>\n"
        "   <xmpRights:Marked>True</xmpRights:Marked>\n"
        "   <xmpRights:WebStatement>https://x.example/?a=1&amp;b=2</xmpRights:WebStatement>\n"
        "   <exif:GPSLatitude>52,30.000000N</exif:GPSLatitude>\n"
        "   <exif:GPSLongitude>0,7.650000W</exif:GPSLongitude>\n"
        "   <exif:GPSAltitude>125/10</exif:GPSAltitude>\n"
        "   <exif:GPSAltitudeRef>1</exif:GPSAltitudeRef>\n"
        "   <bn:settings>{\"v\":\"a&amp;b&lt;c&gt;'\"}</bn:settings>\n"
        "   <bn:settings_2>y</bn:settings_2>\n"
        "   <dc:title>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">Title</rdf:li>\n    </rdf:Alt>\n   </dc:title>\n"
        "   <dc:description>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">Desc</rdf:li>\n    </rdf:Alt>\n   </dc:description>\n"
        "   <Iptc4xmpCore:AltTextAccessibility>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">Alt</rdf:li>\n"
        "    </rdf:Alt>\n   </Iptc4xmpCore:AltTextAccessibility>\n"
        "   <Iptc4xmpCore:ExtDescrAccessibility>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">Ext</rdf:li>\n"
        "    </rdf:Alt>\n   </Iptc4xmpCore:ExtDescrAccessibility>\n"
        "   <dc:rights>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">(c) Ann</rdf:li>\n    </rdf:Alt>\n   </dc:rights>\n"
        "   <xmpRights:UsageTerms>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">Terms</rdf:li>\n    </rdf:Alt>\n"
        "   </xmpRights:UsageTerms>\n"
        "   <dc:creator>\n    <rdf:Seq>\n     <rdf:li>Ann</rdf:li>\n     <rdf:li>Bob</rdf:li>\n    </rdf:Seq>\n   </dc:creator>\n"
        "   <dc:subject>\n    <rdf:Bag>\n     <rdf:li>a</rdf:li>\n     <rdf:li></rdf:li>\n    </rdf:Bag>\n   </dc:subject>\n"
        "   <lr:hierarchicalSubject>\n    <rdf:Bag>\n     <rdf:li>A|B</rdf:li>\n    </rdf:Bag>\n   </lr:hierarchicalSubject>\n"
        "   <exif:ISOSpeedRatings>\n    <rdf:Seq>\n     <rdf:li>100</rdf:li>\n    </rdf:Seq>\n   </exif:ISOSpeedRatings>\n"
        "   <exifEX:LensSpecification>\n    <rdf:Seq>\n     <rdf:li>24/1</rdf:li>\n     <rdf:li>70/1</rdf:li>\n"
        "     <rdf:li>28/10</rdf:li>\n     <rdf:li>4/1</rdf:li>\n    </rdf:Seq>\n   </exifEX:LensSpecification>\n"
        "   <exif:Flash rdf:parseType=\"Resource\">\n"
        "    <exif:Fired>True</exif:Fired>\n"
        "    <exif:Return>0</exif:Return>\n"
        "    <exif:Mode>3</exif:Mode>\n"
        "    <exif:Function>False</exif:Function>\n"
        "    <exif:RedEyeMode>True</exif:RedEyeMode>\n"
        "   </exif:Flash>\n";
    EXPECT_EQ(body_of(write_xmp_bn(full(), extra)), want);
}

TEST(XmpWrite, Numbers) {
    struct Case {
        double v;
        const char* exposure;  // rational text
    };
    // A value whose reciprocal is whole becomes 1/n, as 0.004 gives 1/250 and 0.5 gives 1/2.
    // Others become a whole number over 1 or over a power of ten, unreduced: 2.5 is 25/10. Zero,
    // negative and NaN exposures are still written, as 0/1.
    const std::vector<Case> cases = {
        {0.004, "1/250"}, {0.000125, "1/8000"}, {0.3, "3/10"}, {2.5, "25/10"}, {30, "30/1"}, {0.5, "1/2"},
        {0, "0/1"},       {-1, "0/1"},          {std::numeric_limits<double>::quiet_NaN(), "0/1"},
    };
    for (const auto& c : cases) {
        Metadata m;
        m.exposure_time = c.v;
        EXPECT_EQ(body_of(write_xmp_bn(m, {})), std::string("   <exif:ExposureTime>") + c.exposure + "</exif:ExposureTime>\n") << c.v;
    }
    // Unlike exposure time, the bias may be negative, with the sign on the numerator. One third is
    // cut to six decimals and not written as 1/3.
    const std::vector<std::pair<double, const char*>> bias = {{-0.7, "-7/10"}, {0, "0/1"}, {1.0 / 3, "333333/1000000"}};
    for (const auto& [v, text] : bias) {
        Metadata m;
        m.exposure_bias = v;
        EXPECT_EQ(body_of(write_xmp_bn(m, {})), std::string("   <exif:ExposureBiasValue>") + text + "</exif:ExposureBiasValue>\n");
    }
    // Without an altitude neither altitude element is written. An altitude of zero counts as
    // present and gets reference 0, the value for at or above sea level.
    const std::vector<std::pair<std::optional<double>, std::string>> altitudes = {
        {std::nullopt, ""},
        {0.5, "   <exif:GPSAltitude>1/2</exif:GPSAltitude>\n   <exif:GPSAltitudeRef>0</exif:GPSAltitudeRef>\n"},
        {0.0, "   <exif:GPSAltitude>0/1</exif:GPSAltitude>\n   <exif:GPSAltitudeRef>0</exif:GPSAltitudeRef>\n"},
    };
    for (const auto& [alt, text] : altitudes) {
        Metadata m;
        // Negative zero has to come out as N with no minus sign, so the hemisphere cannot be
        // chosen from the sign bit alone.
        m.gps = GpsPosition{-0.0, 0.0, alt};
        EXPECT_EQ(body_of(write_xmp_bn(m, {})),
                  "   <exif:GPSLatitude>0,0.000000N</exif:GPSLatitude>\n   <exif:GPSLongitude>0,0.000000E</exif:GPSLongitude>\n" + text);
    }
    // A NaN latitude drops the whole position, including the valid longitude, and an infinite 35
    // mm focal length is left out as well. This differs from a NaN exposure time, which is written
    // as 0/1.
    Metadata nan_position;
    nan_position.gps = GpsPosition{std::nan(""), 1, {}};
    nan_position.focal_length_35mm = std::numeric_limits<double>::infinity();
    EXPECT_EQ(body_of(write_xmp_bn(nan_position, {})), "");
}

TEST(XmpWrite, EscapingAndFilter) {
    Metadata m;
    m.title = "a<b & \"c\"";
    // Mixes characters XML 1.0 forbids with ones it allows. The control character 0x01 and U+FFFF
    // are removed, while tab, line feed, a genuine U+FFFD and the four-byte emoji stay. The lone
    // byte 0xFF is not valid UTF-8 and turns into U+FFFD.
    m.label = std::string("x\x01y\tz\n\xEF\xBF\xBF!\xEF\xBF\xBD\xF0\x9F\x98\x80\xFF");
    const std::pair<std::string_view, std::string_view> extra[] = {{"t", "a<b & \"c\""}};
    const std::string body = body_of(write_xmp_bn(m, extra));
    // Double quotes are escaped in a language alternative but left alone in a simple element, so
    // the same text is expected in two forms.
    EXPECT_NE(body.find("<rdf:li xml:lang=\"x-default\">a&lt;b &amp; &quot;c&quot;</rdf:li>"), std::string::npos);
    EXPECT_NE(body.find("<bn:t>a&lt;b &amp; \"c\"</bn:t>"), std::string::npos);
    EXPECT_NE(body.find("<xmp:Label>xy\tz\n!\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD</xmp:Label>"), std::string::npos);
    EXPECT_EQ(xml_safe("a'b"), "a'b");
}

TEST(XmpWrite, Creators) {
    // The separator is a semicolon followed by a space; pieces are trimmed and blank ones dropped.
    // "Ann;Bob" has no such separator and stays one name, while " ; " leaves no names.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Ann; Bob ;  ; Cy", {"Ann", "Bob", "Cy"}},
        {"Ann;Bob", {"Ann;Bob"}},
        {" ; ", {}},
    };
    for (const auto& [text, want] : cases) {
        Metadata m;
        m.creator = text;
        auto d = parse_xmp(write_xmp_bn(m, {}));
        ASSERT_TRUE(d);
        std::vector<std::string> got;
        // A missing dc:creator leaves got empty, which is what the text with no names expects.
        if (auto it = d->props.find("dc:creator"); it != d->props.end()) got = it->second;
        EXPECT_EQ(got, want) << text;
    }
}

TEST(XmpWrite, ReadsBack) {
    const Metadata m = full();
    auto d = parse_xmp(write_xmp(m, "{\"a\": \"b\"}"));
    ASSERT_TRUE(d);
    // The settings string holds quotes and braces and has to come back unchanged.
    EXPECT_EQ(d->settings, "{\"a\": \"b\"}");
    // Starts from the record written and is then adjusted for what a round trip loses or rounds.
    Metadata want = m;
    want.regions.clear();  // regions, focus and colour temperature are not written
    want.color_temperature.reset();
    want.focal_length_35mm = 53;
    want.keywords = {"a"};
    // The text holds 7.650000 minutes, so the value read is 7.65 / 60, which may differ from
    // 0.1275 in its last bits.
    want.gps->longitude = -(7.65 / 60);
    want.lens_spec = std::array<double, 4>{24, 70, 2.8, 4};
    EXPECT_NEAR(d->meta.gps->longitude, want.gps->longitude, 1e-12);
    // Copying the expected longitude over lets the exact comparison of the whole record succeed
    // despite that rounding. It has to come after the tolerance check, which would otherwise
    // compare the value with itself.
    d->meta.gps->longitude = want.gps->longitude;
    EXPECT_EQ(d->meta, want);
}

}  // namespace
}  // namespace zorva::meta::xmp
