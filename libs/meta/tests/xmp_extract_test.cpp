// The XMP packet of a file among its other metadata sources: XMP's user fields win over
// EXIF and IPTC, and XMP only fills what the others left empty.

#include <string>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "zorva/meta/extract.h"

namespace zorva::meta {
namespace {

using testing::append;
using testing::Bytes;
using testing::bytes_of;

// The payload of an XMP APP1 segment: the namespace identifier, its closing zero byte, then a
// packet with one description around `body`. Besides x and rdf only the dc, tiff and exif prefixes
// are declared, so a body has to stay within them. The zero is added as a char because a
// std::string built from a literal stops at the first one.
Bytes xmp_segment(const std::string& body) {
    Bytes p = bytes_of(std::string("http://ns.adobe.com/xap/1.0/") + '\0');
    append(p, "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
              "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:tiff='http://ns.adobe.com/tiff/1.0/'"
              " xmlns:exif='http://ns.adobe.com/exif/1.0/'>" +
                  body + "</rdf:Description></rdf:RDF></x:xmpmeta>");
    return p;
}

// An APP13 segment holding IPTC datasets (record 2) in a Photoshop resource.
Bytes iptc_segment(const std::vector<std::pair<std::uint8_t, std::string>>& sets) {
    Bytes iptc;
    for (const auto& [number, data] : sets) {
        // One dataset is a five-byte header and the data: {5, "IPTC title"} becomes 1C 02 05, the
        // big-endian size 00 0A and ten characters.
        append(iptc, Bytes{0x1C, 2, number});
        testing::put_be16(iptc, static_cast<std::uint32_t>(data.size()));
        append(iptc, data);
    }
    Bytes p = bytes_of(std::string("Photoshop 3.0") + '\0' + "8BIM");
    testing::put_be16(p, 0x0404);
    append(p, Bytes{0, 0});
    // The size counts the datasets alone, not the pad byte below: fifteen bytes of IPTC are
    // written with size 15 and followed by one zero.
    testing::put_be32(p, static_cast<std::uint32_t>(iptc.size()));
    append(p, iptc);
    if (iptc.size() % 2) p.push_back(0);
    return p;
}

Bytes exif_segment(const std::string& model) {
    tiff::IfdBuilder ifd0;
    ifd0.set(315, testing::ascii("A"));
    // An empty model leaves the tag out altogether, which gives XMP's model a gap to fill.
    if (!model.empty()) ifd0.set(272, testing::ascii(model));
    return testing::exif_payload(testing::tiff_stream(ifd0));
}

const std::string XMP_BODY =
    "<dc:creator><rdf:Seq><rdf:li>B</rdf:li></rdf:Seq></dc:creator><tiff:Model>Y</tiff:Model>"
    "<exif:DateTimeOriginal>2021-01-01T00:00:00</exif:DateTimeOriginal>"
    "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>XMP title</rdf:li></rdf:Alt></dc:title>";

TEST(ExtractXmp, Precedence) {
    Metadata with_model = extract(testing::jpeg({{0xE1, exif_segment("X")}, {0xE1, xmp_segment(XMP_BODY)}}));
    // EXIF says A and X, XMP says B and Y: the creator is a user field and comes from XMP, the
    // camera model stays with EXIF.
    EXPECT_EQ(with_model.creator, "B");
    EXPECT_EQ(with_model.model, "X");
    Metadata without_model = extract(testing::jpeg({{0xE1, exif_segment("")}, {0xE1, xmp_segment(XMP_BODY)}}));
    EXPECT_EQ(without_model.model, "Y");

    // IPTC fills before XMP: its date stays; a user field of both comes from XMP.
    Metadata all = extract(testing::jpeg({{0xE1, exif_segment("X")},
                                          {0xE1, xmp_segment(XMP_BODY)},
                                          {0xED, iptc_segment({{55, "20200506"}, {5, "IPTC title"}})}}));
    ASSERT_TRUE(all.date_taken);
    EXPECT_EQ(all.date_taken->to_iso(), "2020-05-06T00:00:00");
    EXPECT_EQ(all.title, "XMP title");
}

TEST(ExtractXmp, BrokenPacketContributesNothing) {
    const Bytes exif = exif_segment("X");
    const Bytes iptc = iptc_segment({{5, "IPTC title"}});
    Bytes broken = bytes_of(std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<a>1 & 2</a>");
    // The bare ampersand makes the packet unreadable. Comparing whole records with the same file
    // without that segment shows that nothing of it gets through and that EXIF and IPTC still
    // count.
    EXPECT_EQ(extract(testing::jpeg({{0xE1, exif}, {0xE1, broken}, {0xED, iptc}})),
              extract(testing::jpeg({{0xE1, exif}, {0xED, iptc}})));
}

}  // namespace
}  // namespace zorva::meta
