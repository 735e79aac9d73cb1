/*
 * Builds small TIFF streams in memory and checks which metadata the reader takes from them. The
 * larger tables share one path: a case fills a fresh Tags, read() links its directories into one
 * stream and decodes it, and the case then checks the resulting Metadata. Most of the inputs are
 * odd ones, such as zero or oversized values, competing tags for one field, blank text and
 * half-filled GPS data. The last tests settle precedence between EXIF, a maker note and an XMP
 * packet. Tags are given by number, so an expectation makes sense next to the number its case
 * sets.
 */
#include "zorva/meta/exif.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace zorva::meta::exif {
namespace {

using testing::ascii;
using testing::Bytes;
using testing::rationals;
using testing::shorts;

// The directories stay separate until read() joins them, so a case can fill them in any order.
struct Tags {
    tiff::IfdBuilder ifd0, exif, gps;
    // Tags placed in gps do not reach the stream unless the test also sets with_gps; the Exif
    // directory is linked by default, even when it is empty.
    bool with_exif = true, with_gps = false;
};

// Works on a copy of ifd0, because linking the children adds the pointer tags 34665 (Exif) and
// 34853 (GPS) and the caller's Tags are const. The bare TIFF stream goes to the reader here,
// without the "Exif" identifier that other callers may put in front.
Metadata read(const Tags& t) {
    tiff::IfdBuilder ifd0 = t.ifd0;
    if (t.with_exif) ifd0.set_child(34665, t.exif);
    if (t.with_gps) ifd0.set_child(34853, t.gps);
    return read_exif(testing::tiff_stream(ifd0));
}

// The same stream must read with the six-byte identifier in front, and be refused when other bytes
// stand there. The two entry points report a refusal differently: try_read_exif gives no result,
// while read_exif gives an empty record.
TEST(Exif, IdentifierAndErrors) {
    tiff::IfdBuilder ifd0;
    ifd0.set(271, ascii("Canon"));
    Bytes stream = testing::tiff_stream(ifd0);
    // The explicit length keeps the two zero bytes; built from the bare literal, the string would
    // end at the first one.
    Bytes with_id = testing::bytes_of(std::string("Exif\0\0", 6));
    testing::append(with_id, stream);
    EXPECT_EQ(read_exif(with_id).make, "Canon");
    Bytes wrong = testing::bytes_of("Exif!\0");
    testing::append(wrong, stream);
    EXPECT_FALSE(try_read_exif(wrong));
    EXPECT_EQ(read_exif(wrong), Metadata{});
    EXPECT_FALSE(try_read_exif(Bytes{}));
}

// One table for the rules on single fields: which tag is the fallback for which, what range is
// accepted, and whether a bad value is dropped or clamped. Ratings are clamped (-5 gives -1, 7
// gives 5), while orientation 9 and a bias of -150 leave their fields unset.
TEST(Exif, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void(Tags&)> set;
        std::function<void(const Metadata&)> check;
    };
    // Shutter and aperture tags hold APEX values: shutter 8 means 2^-8 = 1/256 s, and aperture 5
    // means sqrt(2)^5, about 5.657. For ISO, 65535 is the most the 16-bit tag 34855 can hold, so a
    // value in 34866 replaces it, yet it stands when alone. A 0 in 34855 moves on to 34867, but a
    // 0 in 34866 ends the search with no ISO.
    const std::vector<Case> cases = {
        {"shutter fallback", [](Tags& t) { t.exif.set(33434, rationals({{0, 1}})).set(37377, tiff::Value::SRational{{{8, 1}}}); },
         [](const Metadata& m) { EXPECT_DOUBLE_EQ(*m.exposure_time, 1.0 / 256); }},
        {"shutter too large", [](Tags& t) { t.exif.set(37377, tiff::Value::SRational{{{70, 1}}}); },
         [](const Metadata& m) { EXPECT_FALSE(m.exposure_time); }},
        {"aperture fallback", [](Tags& t) { t.exif.set(37378, rationals({{5, 1}})); },
         [](const Metadata& m) { EXPECT_NEAR(*m.f_number, 5.657, 1e-3); }},
        {"iso 65535 and REI", [](Tags& t) { t.exif.set(34855, shorts({65535})).set(34866, tiff::Value::Long{{102400}}); },
         [](const Metadata& m) { EXPECT_EQ(m.iso, 102400u); }},
        {"iso 0 and ISOSpeed", [](Tags& t) { t.exif.set(34855, shorts({0})).set(34867, tiff::Value::Long{{200}}); },
         [](const Metadata& m) { EXPECT_EQ(m.iso, 200u); }},
        {"iso 65535 alone", [](Tags& t) { t.exif.set(34855, shorts({65535})); },
         [](const Metadata& m) { EXPECT_EQ(m.iso, 65535u); }},
        {"zero REI does not fall through", [](Tags& t) { t.exif.set(34866, tiff::Value::Long{{0}}).set(34867, tiff::Value::Long{{200}}); },
         [](const Metadata& m) { EXPECT_FALSE(m.iso); }},
        {"three-value lens spec", [](Tags& t) {
             // The full four-value list in 50736 is there to show that it does not stand in for a
             // 42034 with too few values. The next case proves that the same list is accepted when
             // 42034 is absent.
             t.exif.set(42034, rationals({{24, 1}, {70, 1}, {28, 10}}));
             t.ifd0.set(50736, rationals({{24, 1}, {70, 1}, {28, 10}, {4, 1}}));
         },
         [](const Metadata& m) { EXPECT_FALSE(m.lens_spec); }},
        {"DNGLensInfo", [](Tags& t) { t.ifd0.set(50736, rationals({{24, 1}, {70, 1}, {28, 10}, {4, 1}})); },
         [](const Metadata& m) { EXPECT_EQ(m.lens_spec, (std::array<double, 4>{24, 70, 2.8, 4})); }},
        {"orientation 9", [](Tags& t) { t.ifd0.set(274, shorts({9})); },
         [](const Metadata& m) { EXPECT_FALSE(m.orientation); }},
        {"orientation 8", [](Tags& t) { t.ifd0.set(274, shorts({8})); },
         [](const Metadata& m) { EXPECT_EQ(m.orientation, geom::Orientation::Rotate270); }},
        {"rating -5", [](Tags& t) { t.ifd0.set(18246, tiff::Value::SShort{{-5}}); },
         [](const Metadata& m) { EXPECT_EQ(m.rating, -1); }},
        {"rating 7", [](Tags& t) { t.ifd0.set(18246, shorts({7})); }, [](const Metadata& m) { EXPECT_EQ(m.rating, 5); }},
        {"blank make", [](Tags& t) { t.ifd0.set(271, ascii("   ")).set(272, tiff::Value::Byte{{0, 0, 0}}); },
         [](const Metadata& m) {
             // Text that is blank after trimming, or made of zero bytes, must count as unset and
             // not as an empty string, so that a caller can test the field alone.
             EXPECT_FALSE(m.make);
             EXPECT_FALSE(m.model);
         }},
        {"make trimmed", [](Tags& t) { t.ifd0.set(271, ascii("  Canon  ")); },
         [](const Metadata& m) { EXPECT_EQ(m.make, "Canon"); }},
        {"unique camera model", [](Tags& t) { t.ifd0.set(50708, ascii("Big Camera")); },
         [](const Metadata& m) { EXPECT_EQ(m.model, "Big Camera"); }},
        {"pixel x 0", [](Tags& t) { t.exif.set(40962, shorts({0})); t.ifd0.set(256, shorts({6000})); },
         [](const Metadata& m) { EXPECT_EQ(m.width, 6000u); }},
        {"date fallback", [](Tags& t) {
             // A date travels with its own fraction and offset. Once 36867 fails to parse, its
             // "99" and "+05:00" must be dropped with it, and 36868 brings "25" and "+02:00". The
             // fraction is read as decimal digits, so "25" is 250 ms and not 25 ms.
             t.exif.set(36867, ascii("garbage")).set(37521, ascii("99")).set(36881, ascii("+05:00"));
             t.exif.set(36868, ascii("2023:07:14 09:30:05")).set(37522, ascii("25")).set(36882, ascii("+02:00"));
         },
         [](const Metadata& m) { EXPECT_EQ(m.date_taken->to_iso(), "2023-07-14T09:30:05.250+02:00"); }},
        {"bad offset clears", [](Tags& t) { t.exif.set(36867, ascii("2023:07:14 09:30:05")).set(36881, ascii("+19:00")); },
         [](const Metadata& m) { EXPECT_FALSE(m.date_taken->offset_minutes); }},
        {"exposure bias range", [](Tags& t) { t.exif.set(37380, tiff::Value::SRational{{{-150, 1}}}); },
         [](const Metadata& m) { EXPECT_FALSE(m.exposure_bias); }},
        {"flash", [](Tags& t) { t.exif.set(37385, shorts({0x18})); },
         [](const Metadata& m) { EXPECT_EQ(m.flash, (Flash{0x18, false})); }},
        {"IPTC fills, EXIF wins", [](Tags& t) {
             t.ifd0.set(33432, ascii("exif (c)"));
             Bytes iptc{0x1C, 2, 116, 0, 4, 'i', 'p', 't', 'c', 0x1C, 2, 5, 0, 1, 'T'};
             t.ifd0.set(33723, tiff::Value::Undefined{iptc});
         },
         [](const Metadata& m) {
             EXPECT_EQ(m.copyright, "exif (c)");
             EXPECT_EQ(m.title, "T");
         }},
    };
    // Tags starts afresh for each case, so no tag leaks from one into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tags t;
        c.set(t);
        c.check(read(t));
    }
}

TEST(Exif, Gps) {
    struct Case {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> lat;
        const char* ref;
        std::optional<double> want;
    };
    // Degrees, minutes and seconds add up as 48 + 30/60 = 48.5, and a single 485/10 gives the
    // same. The reference "S" makes it negative; the lower-case "s" does not. A latitude of 91 is
    // out of range and discards the whole position, not just that coordinate.
    const std::vector<Case> cases = {
        {{{48, 1}, {30, 1}, {0, 1}}, "S", -48.5},
        {{{48, 1}, {30, 1}, {0, 1}}, "s", 48.5},
        {{{485, 10}}, "N", 48.5},
        {{{91, 1}}, "N", std::nullopt},
        {{{1, 0}}, "N", 0.0},  // a zero denominator reads as 0 in a list
    };
    for (const auto& c : cases) {
        Tags t;
        t.with_gps = true;
        // Longitude is fixed and valid, so the outcome depends on the latitude alone.
        t.gps.set(1, ascii(c.ref)).set(2, rationals(c.lat)).set(3, ascii("E")).set(4, rationals({{2, 1}}));
        // Reference byte 1 means below sea level, which turns the stored 12 into -12.
        t.gps.set(5, tiff::Value::Byte{{1}}).set(6, rationals({{12, 1}}));
        Metadata m = read(t);
        ASSERT_EQ(m.gps.has_value(), c.want.has_value()) << c.ref;
        if (m.gps) {
            EXPECT_DOUBLE_EQ(m.gps->latitude, *c.want);
            EXPECT_EQ(m.gps->altitude, -12.0);
        }
    }
}

// Blank GPS tags, as some cameras and programs write them, must not place a photo at 0, 0:
// a coordinate counts only with its reference, and coordinates without values are none.
TEST(Exif, BlankGpsTagsAreNoPosition) {
    using R = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case {
        const char* name;
        R lat, lon;
        const char* lat_ref;  // nullptr: no tag
        const char* lon_ref;
        std::optional<std::pair<double, double>> want;
    };
    // Zeros that are present differ from an empty list: with references they are a real place,
    // whereas a list without values never is.
    const R zero{{0, 1}, {0, 1}, {0, 1}};
    const std::vector<Case> cases = {
        {"zero without references", zero, zero, nullptr, nullptr, std::nullopt},
        {"a place without references", {{48, 1}}, {{2, 1}}, nullptr, nullptr, std::nullopt},
        {"no longitude reference", {{48, 1}}, {{2, 1}}, "N", nullptr, std::nullopt},
        {"blank references", zero, zero, "  ", "", std::nullopt},
        {"no values", {}, {}, "N", "E", std::nullopt},
        {"zero with references is the place where the lines cross", zero, zero, "N", "E", std::pair{0.0, 0.0}},
        {"south and west", {{48, 1}, {30, 1}}, {{2, 1}}, "S", "W", std::pair{-48.5, -2.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tags t;
        t.with_gps = true;
        // Both coordinates are set even when their list is empty, so "no values" tests tags that
        // exist but hold nothing.
        t.gps.set(2, rationals(c.lat)).set(4, rationals(c.lon));
        // A null pointer leaves the tag out, while "" or spaces write a blank one; the two inputs
        // differ, but neither may yield a position.
        if (c.lat_ref) t.gps.set(1, ascii(c.lat_ref));
        if (c.lon_ref) t.gps.set(3, ascii(c.lon_ref));
        const Metadata m = read(t);
        ASSERT_EQ(m.gps.has_value(), c.want.has_value());
        if (m.gps) {
            EXPECT_DOUBLE_EQ(m.gps->latitude, c.want->first);
            EXPECT_DOUBLE_EQ(m.gps->longitude, c.want->second);
        }
    }
}

TEST(Exif, NikonLensNeedsTheMake) {
    // The length is given because the literal contains zero bytes. Ten bytes of maker header come
    // first, then an eight-byte big-endian TIFF header of the note's own.
    Bytes note = testing::bytes_of(std::string_view("Nikon\0\x02\x10\0\0MM\0\x2A\0\0\0\x08", 18));
    testing::put_be16(note, 1);
    testing::append(note, Bytes{0x00, 0x84, 0x00, 0x05, 0, 0, 0, 4});
    // The values follow the directory, at 8 (header) + 2 (entry count) + 12 (one entry) + 4
    // (next-directory offset) = 26. Offsets count from the inner "MM", not from the start of the
    // note, so adding an entry means changing this sum.
    testing::put_be32(note, 8 + 2 + 12 + 4);
    testing::put_be32(note, 0);
    for (std::uint32_t v : {24u, 1u, 70u, 1u, 28u, 10u, 28u, 10u}) testing::put_be32(note, v);
    for (const char* make : {"nikon corporation", "NIKON", "Canon", "NIK"}) {
        Tags t;
        t.ifd0.set(271, ascii(make));
        t.exif.set(37500, testing::undefined(note));
        t.exif.set(42034, rationals({{0, 1}, {70, 1}, {28, 10}, {4, 1}}));  // refused: first value 0
        // A shortcut that is just enough to tell these four makes apart: letter case does not
        // matter, and "NIK" is too short to count.
        bool nikon = std::string(make).size() >= 5 && (make[0] == 'n' || make[0] == 'N');
        EXPECT_EQ(read(t).lens_spec.has_value(), nikon) << make;
    }
}

TEST(Exif, XmpPacketOfTag700) {
    // The packet's values differ from those set as EXIF below, so each check reveals which source
    // a field came from.
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:tiff='http://ns.adobe.com/tiff/1.0/'"
        " xmlns:dc='http://purl.org/dc/elements/1.1/' xmp:Rating='5' tiff:Model='From XMP' tiff:Make='From XMP'>"
        "<dc:creator><rdf:Seq><rdf:li>B</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>";
    // The packet must read the same whether tag 700 has the text type or the undefined type.
    for (bool as_ascii : {false, true}) {
        Tags t;
        t.ifd0.set(272, ascii("EOS")).set(315, ascii("A")).set(18246, shorts({2}));
        t.ifd0.set(700, as_ascii ? ascii(packet) : testing::undefined(testing::bytes_of(packet)));
        Metadata m = read(t);
        EXPECT_EQ(m.rating, 5);           // a user field: XMP wins
        EXPECT_EQ(m.creator, "B");
        EXPECT_EQ(m.model, "EOS");        // a camera fact: EXIF wins
        EXPECT_EQ(m.make, "From XMP");    // and XMP fills what EXIF lacks
    }
    // A bare ampersand is not well-formed XML. Comparing whole records shows that such a packet
    // changes nothing at all: the EXIF rating of 2 survives and no other field appears.
    Tags broken;
    broken.ifd0.set(18246, shorts({2})).set(700, ascii("<a>1 & 2</a>"));
    Tags without;
    without.ifd0.set(18246, shorts({2}));
    EXPECT_EQ(read(broken), read(without));
}

}  // namespace
}  // namespace zorva::meta::exif
