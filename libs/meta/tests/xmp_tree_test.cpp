/*
 * Pins how XMP text is read, at two levels: parse_tree turns a packet into nodes under a "#root"
 * node, while parse_xmp yields flat property paths in props, structured values in values and a
 * Metadata record in meta. The tree tests feed raw XML literals, good and damaged, and check
 * names, text, errors and size limits. The property tests mostly wrap a body with rdf_packet, and
 * parsed unwraps the result or records the parser's message.
 */
#include "zorva/meta/xmp_tree.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zorva/meta/xmp.h"

namespace zorva::meta::xmp {
namespace {

using Values = std::vector<std::string>;

// A packet around the given description contents, with the usual prefixes declared.
std::string rdf_packet(const std::string& body) {
    // The body is pasted in unescaped, so it has to be markup already. Declaring dc, exif and xmp
    // on rdf:RDF lets it use those prefixes without declarations of its own.
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
           " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:exif='http://ns.adobe.com/exif/1.0/'"
           " xmlns:xmp='http://ns.adobe.com/xap/1.0/'>" +
           body + "</rdf:RDF></x:xmpmeta>";
}

// EXPECT_TRUE is used because the fatal ASSERT_ macros need a function returning void. After a
// failure the caller goes on with an empty XmpData.
XmpData parsed(const std::string& text) {
    auto d = parse_xmp(text);
    EXPECT_TRUE(d) << (d ? "" : d.error().message());
    return d ? std::move(*d) : XmpData{};
}

TEST(XmpTree, EmptyPackets) {
    // A packet with no element is a success, not an error. The second text also shows that a
    // doubled byte order mark before the xpacket instruction is tolerated.
    for (std::string text : {std::string(), std::string("\xEF\xBB\xBF\xEF\xBB\xBF<?xpacket begin='' id='x'?>")}) {
        auto root = parse_tree(text);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->name, "#root");
        EXPECT_TRUE(root->children.empty());
        XmpData d = parsed(text);
        EXPECT_TRUE(d.props.empty());
        EXPECT_TRUE(d.values.empty());
        EXPECT_EQ(d.meta, Metadata{});
    }
}

TEST(XmpTree, CanonicalNames) {
    // Names follow the namespace URI, not the written prefix: foo bound to the dc URI gives
    // dc:subject. An unknown URI keeps the prefix as written, so the inner foo gives foo:y, and dc
    // bound to urn:not-dc still gives dc:z.
    auto root = parse_tree(
        "<foo:subject xmlns:foo='http://purl.org/dc/elements/1.1/' xmlns:zz='urn:other' xmlns='http://ns.adobe.com/xap/1.0/'"
        " Rating='3' zz:k='v' xml:lang='de'><zz:x/><Label/>"
        "<foo:y xmlns:foo='urn:other'/><dc:z xmlns:dc='urn:not-dc'/></foo:subject>");
    ASSERT_TRUE(root);
    const Node& n = root->children.at(0);
    EXPECT_EQ(n.name, "dc:subject");
    // The default namespace is applied to the unprefixed attribute too, which plain XML namespaces
    // would not do, hence xmp:Rating. The xmlns declarations are consumed and do not show up as
    // attributes.
    const std::vector<std::pair<std::string, std::string>> attrs{{"xmp:Rating", "3"}, {"zz:k", "v"}, {"xml:lang", "de"}};
    EXPECT_EQ(n.attrs, attrs);
    std::vector<std::string> names;
    for (const Node& c : n.children) names.push_back(c.name);
    EXPECT_EQ(names, (Values{"zz:x", "xmp:Label", "foo:y", "dc:z"}));
}

TEST(XmpTree, TextAndReferences) {
    auto root = parse_tree(
        "<!DOCTYPE a [<!ENTITY e 'boom'>]><a k='a&amp;b&bogus;c&#x41;' j='&#0;&#xD800;'>x&e;&lt;&#65;&#0;"
        "<!--c--><![CDATA[<&>]]> <b/>y</a>");
    ASSERT_TRUE(root);
    const Node& a = root->children.at(0);
    // The entity declared in the DOCTYPE is not expanded, so &e; stays literal. The comment
    // vanishes, CDATA is taken raw, and text on both sides of the child b is joined into one
    // string.
    EXPECT_EQ(a.text, "x&e;<A&#0;<&> y");
    EXPECT_EQ(*a.attr("k"), "a&b&bogus;cA");
    // Code point 0 and the surrogate D800 are not legal XML characters, so these references are
    // left as typed instead of being decoded.
    EXPECT_EQ(*a.attr("j"), "&#0;&#xD800;");
}

TEST(XmpTree, LenientStructure) {
    // End-tag names are not matched; the end closes whatever is innermost.
    auto root = parse_tree("<a><b></c></a>");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 1u);
    // Here the stray c end tag closes b, and the a end tag then closes a.
    EXPECT_EQ(root->children[0].children.at(0).name, "b");
    // Unclosed elements are closed at the end; bad and repeated attributes are skipped.
    root = parse_tree("<a k='1' bad k='2' j=3 m='ok'><b>");
    ASSERT_TRUE(root);
    // The first k wins over the later one, "bad" has no value and j is unquoted. Parsing still
    // resumes after each of them, since m is kept.
    const std::vector<std::pair<std::string, std::string>> attrs{{"k", "1"}, {"m", "ok"}};
    EXPECT_EQ(root->children.at(0).attrs, attrs);
    EXPECT_EQ(root->children[0].children.at(0).name, "b");
}

TEST(XmpTree, Errors) {
    // Offsets count bytes from 0: in the second text the ampersand follows "<a>1 ", which is 5
    // bytes. An unknown name with a semicolon, such as &bogus;, is kept as text, but an ampersand
    // with no closing semicolon is refused.
    const std::vector<std::pair<std::string, XmpError>> cases = {
        {"</a>", XmpError::malformed("end tag with no open element at byte 0")},
        {"<a>1 & 2</a>", XmpError::malformed("unterminated reference at byte 5")},
        {"<a>\xFF</a>", XmpError::malformed("invalid UTF-8 in character data at byte 3")},
    };
    for (const auto& [text, want] : cases) {
        auto got = parse_tree(text);
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error(), want) << text;
    }
    EXPECT_EQ(XmpError::too_large().message(), "XMP packet too deeply nested or too large");
    EXPECT_EQ(XmpError::malformed("bad").message(), "XMP is not well-formed XML: bad");
    // Invalid bytes in names, values and CDATA are replaced, not refused.
    auto root = parse_tree("<a\xFF k='\xFF'><![CDATA[\xFF]]></a>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->children.at(0).name, "a\xEF\xBF\xBD");
    EXPECT_EQ(root->children[0].text, "\xEF\xBF\xBD");
}

// Builds exactly depth elements, each inside the last: nested(3, true) is "<e><e><e/></e></e>".
// The flag picks the innermost form, so that a self-closing tag is tested against the depth limit
// as well as a start tag.
std::string nested(std::size_t depth, bool empty_innermost) {
    std::string s;
    for (std::size_t i = 1; i < depth; ++i) s += "<e>";
    s += empty_innermost ? "<e/>" : "<e></e>";
    for (std::size_t i = 1; i < depth; ++i) s += "</e>";
    return s;
}

TEST(XmpTree, Limits) {
    // 64 levels are accepted and 65 refused; the "#root" node is not counted.
    EXPECT_TRUE(parse_tree(nested(64, false)));
    EXPECT_TRUE(parse_tree(nested(64, true)));
    for (bool empty : {false, true}) {
        auto deep = parse_tree(nested(65, empty));
        ASSERT_FALSE(deep);
        EXPECT_EQ(deep.error().message(), "XMP packet too deeply nested or too large");
    }
    // Siblings keep the depth at 1, so the depth limit cannot cause this refusal. 200,000 elements
    // pass and one more fails.
    std::string many;
    for (int i = 0; i < 200'000; ++i) many += "<a/>";
    EXPECT_TRUE(parse_tree(many));
    many += "<a/>";
    auto too_many = parse_tree(many);
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), XmpError::too_large());
}

TEST(XmpTree, LongPathsOverManyElementsAreRefused) {
    // Every child's path repeats the parent's 100 kB name: 2,000 children would make
    // 200 MB of paths out of a 120 kB packet.
    const std::string parent = "dc:" + std::string(100'000, 'p');
    // parseType='Resource' makes the children fields of the parent, which is what puts the
    // parent's name in front of each child's path. Depth and element count stay far below their
    // own limits, so the refusal has to come from the paths.
    std::string body = "<rdf:Description><" + parent + " rdf:parseType='Resource'>";
    for (int i = 0; i < 2000; ++i) body += "<dc:c" + std::to_string(i) + "/>";
    body += "</" + parent + "></rdf:Description>";
    auto d = parse_xmp(rdf_packet(body));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), XmpError::too_large());
}

TEST(XmpProps, Paths) {
    XmpData d = parsed(rdf_packet(
        "<rdf:Description xmp:Rating=' 3 ' rdf:about=''>"
        "<dc:title><rdf:Alt><rdf:li xml:lang='de'>B</rdf:li><rdf:li xml:lang='x-default'>A</rdf:li></rdf:Alt></dc:title>"
        "<dc:subject><rdf:Bag><rdf:li> a </rdf:li><rdf:li rdf:resource=' r '/><rdf:li/><x/></rdf:Bag></dc:subject>"
        "<dc:empty><rdf:Seq/></dc:empty>"
        "<exif:Flash exif:Fired='True' exif:Mode='1'/>"
        "<exif:Other><exif:Fired>True</exif:Fired></exif:Other>"
        "<exif:Res rdf:parseType='Resource'><exif:A>1</exif:A><exif:B exif:C='2'/></exif:Res>"
        "<exif:Nest><rdf:Description exif:D='4'><exif:E>5</exif:E></rdf:Description></exif:Nest>"
        "<exif:Link rdf:resource='http://x/'/>"
        "</rdf:Description>"
        "<rdf:Description><xmp:Rating>4</xmp:Rating></rdf:Description>"));
    // The x-default entry moves to the front of dc:title. Item text is trimmed, but attribute
    // values such as " r " and " 3 " are not, and the non-li child x is skipped. Values from both
    // descriptions are appended under xmp:Rating. Plain child elements without parseType or an
    // inner Description are not flattened, so exif:Other yields a single empty string.
    const PropertyMap want{
        {"dc:empty", {}},
        {"dc:subject", {"a", " r ", ""}},
        {"dc:title", {"A", "B"}},
        {"exif:Flash/exif:Fired", {"True"}},
        {"exif:Flash/exif:Mode", {"1"}},
        {"exif:Link", {"http://x/"}},
        {"exif:Nest/exif:D", {"4"}},
        {"exif:Nest/exif:E", {"5"}},
        {"exif:Other", {""}},
        {"exif:Res/exif:A", {"1"}},
        {"exif:Res/exif:B/exif:C", {"2"}},
        {"xmp:Rating", {" 3 ", "4"}},
    };
    EXPECT_EQ(d.props, want);

    // The structured values: the later description wins; the Alt keeps document order.
    EXPECT_EQ(d.values.at("xmp:Rating"), XmpValue(std::string("4")));
    // Here text() takes the first item as written, so it gives "B" where props lists "A" first.
    EXPECT_EQ(d.values.at("dc:title").text(), "B");
    // The fields that props leaves out for exif:Other are available here as a struct.
    const XmpValue& other = d.values.at("exif:Other");
    ASSERT_TRUE(other.as_struct());
    EXPECT_EQ(other.field("exif:Fired")->text(), "True");
    const XmpValue& flash = d.values.at("exif:Flash");
    EXPECT_EQ(flash.field("exif:Mode")->text(), "1");
    EXPECT_EQ(d.values.at("exif:Nest").field("exif:E")->text(), "5");
    EXPECT_EQ(d.values.at("exif:Res").field("exif:B")->field("exif:C")->text(), "2");
    EXPECT_EQ(d.values.at("exif:Link").text(), "http://x/");
    // An empty list has no text at all, which differs from an empty string, and asking a
    // non-struct for a field gives a null pointer.
    EXPECT_EQ(d.values.at("dc:empty").text(), std::nullopt);
    EXPECT_EQ(d.values.at("dc:empty").field("x"), nullptr);
}

TEST(XmpProps, StructFieldsReplaceAttributes) {
    auto root = parse_tree("<p a='1' b='2' rdf:parseType='Resource'><a>3</a><b>4</b><b>5</b></p>");
    ASSERT_TRUE(root);
    XmpValue v = node_value(root->children.at(0));
    // Child a replaces the attribute, and of the two b children the later one wins: 2, then 4,
    // then 5. rdf:parseType does not become a field itself.
    XmpValue::Struct want;
    want.emplace("a", XmpValue(std::string("3")));
    want.emplace("b", XmpValue(std::string("5")));
    EXPECT_EQ(v, XmpValue(want));
    EXPECT_EQ(XmpValue(std::string("  ")).text(), "");
    // text() goes down through nested arrays to a leaf and trims it.
    EXPECT_EQ(XmpValue(XmpValue::Array{XmpValue(XmpValue::Array{XmpValue(std::string(" leaf "))})}).text(), "leaf");
}

TEST(XmpProps, DescriptionsAnywhereButNotNested) {
    auto root = parse_tree(rdf_packet("<rdf:Description><dc:a><rdf:Description/></dc:a></rdf:Description>") +
                           "<w><rdf:Description xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></w>");
    ASSERT_TRUE(root);
    // The pointers refer to nodes inside root, so root has to outlive this vector.
    std::vector<const Node*> found;
    find_descriptions(*root, found);
    // Three descriptions are present. The search does not enter one it has already found, which
    // leaves out the one inside dc:a, but it does find the one under w, outside rdf:RDF.
    EXPECT_EQ(found.size(), 2u);
}

}  // namespace
}  // namespace zorva::meta::xmp
