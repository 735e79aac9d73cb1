/*
 * Merges freshly written packets into old sidecar texts and compares the result byte for byte or
 * by reading it back, then checks the scan's offsets and the picking of translations directly. The
 * sidecar builder wraps descriptions in a packet, fresh_with turns a record into a new packet, and
 * merged joins the two under one shared set of rules. Properties the rules own leave the old text,
 * and the new values come back in one description before the closing rdf:RDF tag. What the rules
 * don't own has to keep its value and, outside a rewritten start tag, its bytes.
 */
#include "zorva/meta/xmp_merge.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zorva/meta/xmp.h"
#include "zorva/meta/xmp_write.h"

namespace zorva::meta::xmp_merge {
namespace {

// The sidecar writer's rules.
constexpr std::string_view ALWAYS[] = {
    "xmp:Rating",        "xmp:Label",          "dc:title",
    "dc:description",    "dc:rights",          "dc:creator",
    "dc:subject",        "Iptc4xmpCore:Location", "Iptc4xmpCore:AltTextAccessibility",
    "Iptc4xmpCore:ExtDescrAccessibility", "photoshop:City", "photoshop:State",
    "photoshop:Country", "xmpRights:Marked",   "xmpRights:UsageTerms",
    "xmpRights:WebStatement", "bn:*",
};
constexpr std::string_view WHEN_PRESENT[] = {"exif:DateTimeOriginal", "photoshop:DateCreated", "exif:GPSLatitude",
                                             "exif:GPSLongitude"};
// A name in the first list leaves the old text even when the new packet has no value for it: an
// old xmp:Label disappears. A name in the second list leaves only when the new packet brings a
// value, so an old position outlives a record without one. The entry bn:* covers a whole
// namespace.
const MergeRules RULES{ALWAYS, WHEN_PRESENT};

const std::string RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// An old sidecar in the shape another program writes: one description per namespace.
std::string sidecar(const std::string& descriptions) {
    // The wrapper in front of the descriptions is 157 bytes long. The byte position 190 expected
    // in Failures counts from the start of this text, so a change here moves it.
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n<rdf:RDF xmlns:rdf='" +
           RDF + "'>\n" + descriptions + "</rdf:RDF>\n</x:xmpmeta>\n" + std::string(20, ' ') + "\n<?xpacket end='w'?>";
}

const std::string HEADLINE =
    "\n <rdf:Description rdf:about=''\n  xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>\n"
    "  <photoshop:Headline>Head &amp; line</photoshop:Headline>\n </rdf:Description>\n";

const std::string TITLES =
    "\n <rdf:Description rdf:about=''\n  xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
    "  <dc:format>image/jpeg</dc:format>\n"
    "  <dc:title>\n   <rdf:Alt>\n    <rdf:li xml:lang='x-default'>Old</rdf:li>\n"
    "    <rdf:li xml:lang='de'>Titel &amp; so</rdf:li>\n    <rdf:li xml:lang='fr-FR'>Titre</rdf:li>\n"
    "   </rdf:Alt>\n  </dc:title>\n </rdf:Description>\n";

std::string merged(const std::string& old_text, const std::string& fresh) {
    // A failed merge is reported with its message, and the empty string returned then lets the
    // caller's own checks run without reading an absent result.
    auto out = merge_xmp(old_text, fresh, RULES);
    EXPECT_TRUE(out) << (out ? "" : out.error().message());
    return out ? *out : std::string();
}

// The second argument ends up as bn:settings, which the rules own, so a packet made here always
// gives the merge something to insert.
std::string fresh_with(const Metadata& m) { return xmp::write_xmp(m, "{}"); }

TEST(XmpMerge, CarriesLanguagesAndKeepsForeignBytes) {
    const std::string old_text = sidecar(HEADLINE + TITLES);
    Metadata m;
    m.title = "New";
    const std::string out = merged(old_text, fresh_with(m));
    // Only the title element went (with its line); the block sits before </rdf:RDF>.
    const std::string block =
        "\n  <rdf:Description rdf:about=\"\"\n    xmlns:rdf=\"" + RDF +
        "\"\n    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
        "    xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\"\n"
        "    xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
        "    xmlns:exifEX=\"http://cipa.jp/exif/1.0/\"\n    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
        "    xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\"\n    xmlns:lr=\"http://ns.adobe.com/lightroom/1.0/\"\n"
        "    xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\"\n"
        "    xmlns:bn=\"http://ns.kelvara-zorva.org/bn/1.0/\"\n"
        "    xmlns:mwg-rs=\"http://www.metadataworkinggroup.com/schemas/regions/\"\n"
        "    xmlns:stArea=\"http://ns.adobe.com/xmp/sType/Area#\"\n"
        "    xmlns:stDim=\"http://ns.adobe.com/xap/1.0/sType/Dimensions#\">\n"
        "   <bn:settings>{}</bn:settings>\n"
        "   <dc:title>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">New</rdf:li>\n"
        "     <rdf:li xml:lang=\"de\">Titel &amp; so</rdf:li>\n     <rdf:li xml:lang=\"fr-FR\">Titre</rdf:li>\n"
        "    </rdf:Alt>\n   </dc:title>\n  </rdf:Description>";
    std::string want_titles = TITLES;
    // Cuts from the line break before the title up to the line break before the end tag: the
    // title's lines and their indent go, the dc:format line stays as it was.
    want_titles.erase(want_titles.find("\n  <dc:title>"), want_titles.find("\n </rdf:Description>") - want_titles.find("\n  <dc:title>"));
    std::string want = sidecar(HEADLINE + want_titles);
    // The block brings its own leading line break and has none at its end, so it goes in front of
    // the break that precedes the closing tag.
    want.insert(want.find("\n</rdf:RDF>"), block);
    EXPECT_EQ(out, want);
    auto d = xmp::parse_xmp(out);
    ASSERT_TRUE(d);
    // The new x-default text comes first and the old translations follow in their old order. They
    // are carried over as markup, so the ampersand is still escaped in the block and plain once
    // read.
    EXPECT_EQ(d->props.at("dc:title"), (std::vector<std::string>{"New", "Titel & so", "Titre"}));
}

TEST(XmpMerge, OwnedOnlyDescriptionGoesWhole) {
    const std::string rating =
        "\n <rdf:Description rdf:about=''\n  xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
        "  <xmp:Rating>2</xmp:Rating>\n  <xmp:Label>Red</xmp:Label>\n </rdf:Description>";
    Metadata m;
    m.rating = 5;
    // The headline's final line break is dropped because the rating description starts with one;
    // together they leave a single break between the two.
    const std::string headline = HEADLINE.substr(0, HEADLINE.size() - 1);
    const std::string out = merged(sidecar(headline + rating + "\n"), fresh_with(m));
    // The headline description ends right before the new block.
    EXPECT_NE(out.find("</rdf:Description>\n  <rdf:Description rdf:about=\"\"\n    xmlns:rdf="), std::string::npos);
    // The new record has no label, yet the old one goes. Both properties of that description are
    // owned, and a description left with nothing is removed along with its own lines.
    EXPECT_EQ(out.find("xmp:Label"), std::string::npos);
    auto d = xmp::parse_xmp(out);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->meta.rating, 5);
    EXPECT_EQ(d->props.at("photoshop:Headline"), std::vector<std::string>{"Head & line"});
}

// Taking out an owned attribute means writing the whole start tag anew: one attribute per line, in
// double quotes, with quotes inside a value escaped. The content behind the tag is not
// reformatted, so the two spaces after the removed label are still there.
TEST(XmpMerge, OwnedAttributeRewritesStartTag) {
    const std::string desc =
        "\n <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='2'"
        " xmp:Nickname='say \"hi\"' xmp:CreatorTool=\"T\"><xmp:Label>L</xmp:Label>  <xmp:ModifyDate>2020</xmp:ModifyDate>\n"
        " </rdf:Description>\n";
    Metadata m;
    m.label = "Blue";
    const std::string out = merged(sidecar(desc), fresh_with(m));
    const std::string want_desc =
        "\n <rdf:Description\n    rdf:about=\"\"\n    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
        "    xmp:Nickname=\"say &quot;hi&quot;\"\n    xmp:CreatorTool=\"T\">  <xmp:ModifyDate>2020</xmp:ModifyDate>\n"
        " </rdf:Description>\n";
    // Compares only what comes before the closing tag, where the new block is inserted. The
    // expected text ends in a line break and the block begins with one, so the prefix matches.
    EXPECT_TRUE(out.starts_with(sidecar(want_desc).substr(0, sidecar(want_desc).find("</rdf:RDF>")))) << out;
    auto d = xmp::parse_xmp(out);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->meta.rating);  // owned, and the new packet has none
    EXPECT_EQ(d->meta.label, "Blue");
    EXPECT_EQ(d->props.at("xmp:Nickname"), std::vector<std::string>{"say \"hi\""});
    EXPECT_EQ(d->meta.software, "T");
}

TEST(XmpMerge, PositionReplacedOnlyWhenPresent) {
    const std::string gps =
        "\n <rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/'>\n"
        "  <exif:GPSLatitude>10,0.0N</exif:GPSLatitude>\n  <exif:GPSLongitude>20,0.0E</exif:GPSLongitude>\n"
        "  <exif:GPSAltitude>5/1</exif:GPSAltitude>\n </rdf:Description>\n";
    Metadata without;
    without.title = "T";
    auto kept = xmp::parse_xmp(merged(sidecar(gps), fresh_with(without)));
    ASSERT_TRUE(kept);
    // The old position survives whole, altitude included, since the new packet has no GPS
    // properties.
    EXPECT_EQ(kept->meta.gps, (GpsPosition{10, 20, 5}));
    Metadata with = without;
    with.gps = GpsPosition{-1.5, 2.25, 100};
    auto replaced = xmp::parse_xmp(merged(sidecar(gps), fresh_with(with)));
    ASSERT_TRUE(replaced);
    // -1.5 degrees is written as 1 degree and 0.5 * 60 = 30 minutes, with S for the negative sign.
    EXPECT_EQ(replaced->props.at("exif:GPSLatitude"), std::vector<std::string>{"1,30.000000S"});
    // The altitude is not ours: the old one stays and the new one is not carried in.
    EXPECT_EQ(replaced->props.at("exif:GPSAltitude"), std::vector<std::string>{"5/1"});
}

TEST(XmpMerge, NothingOwnedInNewPacket) {
    const std::string old_text = sidecar(HEADLINE + TITLES);
    // With no settings and only a make, this packet holds nothing that the rules own.
    const std::string fresh = xmp::write_xmp_bn(Metadata{.make = "Canon"}, {});
    const std::string out = merged(old_text, fresh);
    // The old descriptions write their empty rdf:about in single quotes, so the double-quoted form
    // could come only from an inserted block. The old title goes even though nothing replaces it.
    EXPECT_EQ(out.find("<rdf:Description rdf:about=\"\""), std::string::npos);
    EXPECT_EQ(out.find("dc:title"), std::string::npos);
    EXPECT_NE(out.find("<dc:format>image/jpeg</dc:format>"), std::string::npos);
}

TEST(XmpMerge, ByteOrderMarkAndSameLineProperties) {
    const std::string desc =
        "\n <rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>x</dc:format>"
        "\t <dc:rights><rdf:Alt><rdf:li xml:lang='x-default'>R</rdf:li></rdf:Alt></dc:rights></rdf:Description>\n";
    const std::string old_text = "\xEF\xBB\xBF" + sidecar(desc);
    Metadata m;
    m.copyright = "C";
    const std::string out = merged(old_text, fresh_with(m));
    EXPECT_TRUE(out.starts_with("\xEF\xBB\xBF<?xpacket"));
    // The tab and space in front of the removed property go with it, and its neighbour on the same
    // line stays untouched.
    EXPECT_NE(out.find("<dc:format>x</dc:format></rdf:Description>\n"), std::string::npos);
    auto d = xmp::parse_xmp(out);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->meta.copyright, "C");
}

std::string deep(std::size_t levels) {
    std::string open, close;
    // deep(64) opens 61 elements of its own. Closing tags are put in front of the earlier ones to
    // keep the text balanced.
    for (std::size_t i = 3; i < levels; ++i) open += "<e>", close = "</e>" + close;
    // x:xmpmeta, rdf:RDF and the description are three of the levels.
    return sidecar("<rdf:Description rdf:about=''>" + open + close + "</rdf:Description>\n");
}

TEST(XmpMerge, Failures) {
    const std::string fresh = fresh_with(Metadata{.title = "T"});
    std::string many = "<rdf:Description rdf:about=''>";
    // Siblings, not nested elements, so that their number and not their depth is what exceeds the
    // limit.
    for (int i = 0; i < 200'000; ++i) many += "<a/>";
    many += "</rdf:Description>";
    struct Case {
        std::string name, old_text, fresh;
        XmpError want;
    };
    // Position 190 is where the wrong end tag starts: 157 bytes of wrapper, 30 of the
    // description's start tag and 3 of the tag named a. In the last case a description follows the
    // packet, outside rdf:RDF. Its dc:title is not taken out, and the merge fails rather than hand
    // back a text whose title is not the new one.
    const std::vector<Case> cases = {
        {"no rdf:RDF", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>", fresh, XmpError::malformed("no rdf:RDF element")},
        {"unreadable", "<a>1 & 2</a>", fresh, XmpError::malformed("unterminated reference at byte 5")},
        {"65 levels", deep(65), fresh, XmpError::too_large()},
        {"200,001 elements", sidecar(many), fresh, XmpError::too_large()},
        {"repeated attribute in the old text", sidecar("<rdf:Description rdf:about='' a='1' a='2'/>"), fresh,
         XmpError::malformed("repeated attribute a")},
        {"repeated attribute in the new packet", sidecar(HEADLINE), "<rdf:RDF><rdf:Description b='1' b='2'/></rdf:RDF>",
         XmpError::malformed("repeated attribute b")},
        {"end tag naming another element", sidecar("<rdf:Description rdf:about=''><a></b></rdf:Description>"), fresh,
         XmpError::malformed("end tag </b> does not close <a> at byte 190")},
        {"no description in the new packet", sidecar(HEADLINE), "<rdf:RDF/>",
         XmpError::malformed("the new packet has no rdf:Description")},
        {"hidden owned property",
         sidecar(HEADLINE) + "<rdf:Description xmlns:rdf='" + RDF +
             "' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:title='elsewhere'/>",
         fresh, XmpError::malformed("dc:title did not survive the merge")},
    };
    for (const auto& c : cases) {
        auto got = merge_xmp(c.old_text, c.fresh, RULES);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), c.want) << c.name << ": " << got.error().message();
    }
    // 64 levels are the most that can be merged; the case with 65 above is refused as too large.
    EXPECT_TRUE(merge_xmp(deep(64), fresh, RULES));
    // The scan alone takes one more level than the reader.
    EXPECT_TRUE(scan(deep(65)));
}

TEST(XmpMerge, DefaultNamespaceDeclarationStays) {
    // Unprefixed attributes in our own namespace: the declaration itself is not a property.
    const std::string desc =
        "<rdf:Description rdf:about='' xmlns='http://ns.kelvara-zorva.org/bn/1.0/' flag='pick'"
        " xmlns:ph='http://ns.adobe.com/photoshop/1.0/' ph:Headline='H'/>\n";
    // The unprefixed flag counts as bn:flag through the default namespace and is removed as owned.
    // The xmlns attribute has to stay although it looks unprefixed too, and the tag remains
    // self-closing.
    const std::string out = merged(sidecar(desc), fresh_with(Metadata{.title = "T"}));
    EXPECT_NE(out.find("<rdf:Description\n    rdf:about=\"\"\n    xmlns=\"http://ns.kelvara-zorva.org/bn/1.0/\"\n"
                       "    xmlns:ph=\"http://ns.adobe.com/photoshop/1.0/\"\n    ph:Headline=\"H\"/>"),
              std::string::npos)
        << out;
}

TEST(XmpScan, Offsets) {
    const std::string text =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><r:RDF xmlns:r='" + RDF +
        "'><r:Description a='1' xmlns:d='http://purl.org/dc/elements/1.1/'><d:t>x<i/></d:t><d:e/></r:Description>"
        "<r:Description/></r:RDF></x:xmpmeta>";
    // The text uses r and d where other packets have rdf and dc, so the scan has to go by
    // namespace URI and not by prefix.
    auto s = scan(text);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->rdf_found);
    // rdf_end is the offset of the closing tag itself, the end of what rdf:RDF contains.
    EXPECT_TRUE(text.substr(s->rdf_end).starts_with("</r:RDF>"));
    ASSERT_EQ(s->descs.size(), 2u);
    const Desc& d = s->descs[0];
    // A description's name is kept as written, whereas the property names below come out with the
    // usual prefix: d:t becomes dc:t. Namespace declarations count among the attributes.
    EXPECT_EQ(d.name, "r:Description");
    ASSERT_EQ(d.attrs.size(), 2u);
    EXPECT_EQ(d.attrs[1].name, "xmlns:d");
    EXPECT_EQ(d.attrs[0].canonical, "a");
    EXPECT_EQ(text.substr(d.tag_start, d.tag_end - d.tag_start),
              "<r:Description a='1' xmlns:d='http://purl.org/dc/elements/1.1/'>");
    // The end offset lies just past the end tag, so here the next description starts on that very
    // byte.
    EXPECT_TRUE(text.substr(0, d.end).ends_with("<d:e/></r:Description>"));
    EXPECT_TRUE(text.substr(d.end).starts_with("<r:Description/>"));
    ASSERT_EQ(d.props.size(), 2u);
    EXPECT_EQ(d.props[0].name, "dc:t");
    EXPECT_EQ(text.substr(d.props[0].start, d.props[0].end - d.props[0].start), "<d:t>x<i/></d:t>");
    EXPECT_EQ(text.substr(d.props[1].start, d.props[1].end - d.props[1].start), "<d:e/>");
    EXPECT_TRUE(s->descs[1].self_closing);
    // A self-closing description has no separate end tag, so both offsets fall on the same byte.
    EXPECT_EQ(s->descs[1].end, s->descs[1].tag_end);
    EXPECT_EQ(scan("<a>").error(), XmpError::malformed("unclosed element"));
}

TEST(XmpScan, Translations) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Just one item qualifies. Left out are x-default in whatever case, an item with markup
    // inside, an empty one, one without a language, one whose lang lacks the xml prefix and one
    // whose language holds a quote. The text is returned still escaped.
    EXPECT_EQ(translations("<dc:title><rdf:Alt><rdf:li xml:lang='X-Default'>D</rdf:li><rdf:li xml:lang='de'>a &amp; b</rdf:li>"
                           "<rdf:li xml:lang='fr'><b/>x</rdf:li><rdf:li xml:lang='it'/><rdf:li>n</rdf:li>"
                           "<rdf:li lang='es'>e</rdf:li><rdf:li xml:lang='a\"b'>q</rdf:li></rdf:Alt></dc:title>"),
              (Pairs{{"de", "a &amp; b"}}));
    // A bag is not a set of language alternatives, even when its items name a language.
    EXPECT_EQ(translations("<dc:subject><rdf:Bag><rdf:li xml:lang='de'>x</rdf:li></rdf:Bag></dc:subject>"), Pairs{});
    // Markup that does not close properly gives an empty list, not an error.
    EXPECT_EQ(translations("<dc:title><rdf:Alt><rdf:li xml:lang='de'>x</rdf:Alt>"), Pairs{});
}

}  // namespace
}  // namespace zorva::meta::xmp_merge
