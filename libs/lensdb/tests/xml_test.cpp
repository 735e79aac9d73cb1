// The element tree over the XML event reader: structure, text, references, and the limits
// that keep hostile files small.

#include <gtest/gtest.h>

#include <string>

#include "zorva/lensdb/xml.h"

namespace {

namespace xml = zorva::lensdb::xml;
using zorva::lensdb::Error;

TEST(XmlTree, ElementsAttributesAndText) {
    const auto root = xml::parse(
        "<?xml version=\"1.0\"?><!DOCTYPE lensdatabase><!-- c --><db a=\"1\" b='x &amp; y'>"
        "<cam>  Nikon </cam><cam/><x:lens>t<![CDATA[<raw>]]>&lt;&#x41;&#66;&bogus;</x:lens></db><second/>");
    ASSERT_TRUE(root) << root.error().message();
    // The tree starts with a made-up node that holds the top-level elements, so a document may
    // have several. No XML name can begin with `#`, so it cannot be mistaken for a real element.
    EXPECT_EQ(root->name, "#root");
    // The declaration, the DOCTYPE and the comment leave no nodes.
    ASSERT_EQ(root->children.size(), 2u);
    const xml::Node& db = root->children[0];
    EXPECT_EQ(db.name, "db");
    ASSERT_EQ(db.attributes.size(), 2u);
    EXPECT_EQ(db.attributes[0], (std::pair<std::string, std::string>{"a", "1"}));
    EXPECT_EQ(db.attribute("b"), "x & y");
    EXPECT_EQ(db.attribute("c"), std::nullopt);
    EXPECT_EQ(std::ranges::distance(db.kids("cam")), 2);
    // first() takes the earlier of the two `cam` elements. The blanks are kept in the tree;
    // trimming is left to the code that reads the fields.
    EXPECT_EQ(db.first("cam")->text, "  Nikon ");
    EXPECT_EQ(db.first("lens"), nullptr);  // the prefix is part of the name
    // Text, CDATA and the references the tree knows; an unknown one is dropped.
    EXPECT_EQ(db.first("x:lens")->text, "t<raw><AB");
    EXPECT_EQ(root->children[1].name, "second");
}

// Input that ends between tags is no error: whatever is still open is closed there. A tag that is
// itself cut off, as in "<a><b", is one.
TEST(XmlTree, OpenElementsCloseAtTheEnd) {
    const auto root = xml::parse("<a><b>text<c/>");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 1u);
    // at() throws when a child is missing, so a wrong tree fails the test instead of reading past
    // the end.
    const xml::Node& b = root->children[0].children.at(0);
    EXPECT_EQ(b.text, "text");
    EXPECT_EQ(b.children.at(0).name, "c");
}

// The name in an end tag is not compared. `</a>` closes b, so c becomes the second child of a, and
// `</b>` then closes a.
TEST(XmlTree, EndTagsCloseTheInnermostElement) {
    const auto root = xml::parse("<a><b></a><c/></b>");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0].children.at(0).name, "b");
    EXPECT_EQ(root->children[0].children.at(1).name, "c");
}

TEST(XmlTree, MalformedAttributesArePassedOver) {
    const auto root = xml::parse("<a x=1 y=\"2\" y=\"3\" z z2=\"&#x41;\"/>");
    ASSERT_TRUE(root);
    const auto& attrs = root->children.at(0).attributes;
    // Two of the five survive: `x=1` has no quotes, the second `y` is a duplicate and the first
    // one wins, and `z` has no value.
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs[0].first, "y");
    EXPECT_EQ(attrs[0].second, "2");
    EXPECT_EQ(attrs[1].second, "A");
}

TEST(XmlTree, ReaderErrorsAreXmlErrors) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // The offset is where the offending piece starts, not the exact byte: in "<a>caf\xE9</a>" the
    // text begins at byte 3, though the bad byte is at 6. "&amp" without its semicolon is an
    // error, while a complete but unknown reference is just dropped.
    const Case cases[] = {
        {"unclosed_tag", "<a><b", "unclosed tag at byte 3"},
        {"stray_end_tag", "<a/></a>", "end tag with no open element at byte 4"},
        {"invalid_utf8_text", "<a>caf\xE9</a>", "invalid UTF-8 in character data at byte 3"},
        {"unterminated_reference", "<a>&amp</a>", "unterminated reference at byte 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = xml::parse(c.text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), Error::xml(c.message));
        EXPECT_EQ(r.error().message(), "lens database: invalid XML: " + c.message);
    }
}

// Names, attribute values and CDATA get U+FFFD for an invalid sequence, whereas plain character
// data fails the parse. The CDATA here lies outside any element, so its text goes to the root
// node.
TEST(XmlTree, InvalidUtf8InNamesAndValuesIsReplaced) {
    const auto root = xml::parse("<a\xFF v=\"\xC3\">x</a\xFF><![CDATA[\xFE]]>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->children.at(0).name, "a\xEF\xBF\xBD");
    EXPECT_EQ(root->children.at(0).attribute("v"), "\xEF\xBF\xBD");
    EXPECT_EQ(root->text, "\xEF\xBF\xBD");
}

// Every element is closed, so depth is the only thing that can be refused.
std::string nested_elements(std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "<e>";
    for (std::size_t i = 0; i < depth; ++i) s += "</e>";
    return s;
}

// `<r>` is counted as well, hence the loop from 1: flat(500'000) has exactly 500,000 elements.
std::string flat(std::size_t elements) {
    std::string s = "<r>";
    for (std::size_t i = 1; i < elements; ++i) s += "<e/>";
    return s + "</r>";
}

TEST(XmlTree, Limits) {
    // Both limits are tested on each side: 32 levels and 500,000 elements pass, one more of either
    // fails. The made-up root node does not count towards them.
    EXPECT_TRUE(xml::parse(nested_elements(32)));
    EXPECT_EQ(xml::parse(nested_elements(33)).error(), Error::too_large());
    EXPECT_EQ(xml::parse(nested_elements(100'000)).error(), Error::too_large());
    EXPECT_TRUE(xml::parse(flat(500'000)));
    EXPECT_EQ(xml::parse(flat(500'001)).error(), Error::too_large());
    EXPECT_EQ(Error::too_large().message(), "lens database: file too large or too deeply nested");
}

// The message names the database once; the cause is what a line that names it already adds.
TEST(LensDbError, MessageIsThePrefixAndTheCause) {
    const struct {
        Error error;
        const char* cause;
    } cases[] = {
        {Error::io("a.xml: Permission denied"), "a.xml: Permission denied"},
        {Error::xml("unclosed <lens>"), "invalid XML: unclosed <lens>"},
        {Error::too_large(), "file too large or too deeply nested"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.cause(), c.cause);
        EXPECT_EQ(c.error.message(), std::string("lens database: ") + c.cause);
    }
}

TEST(XmlEntity, Names) {
    struct Case {
        const char* name;
        // Optional, because "#0" is a valid reference to the character 0 and must differ from no
        // character.
        std::optional<char32_t> c;
    };
    // Names are case-sensitive, and so is the `x` for hexadecimal. One plus sign is accepted but
    // no minus or blank. Surrogates, values above 0x10FFFF and numbers too long to hold give
    // nothing.
    const Case cases[] = {
        {"lt", U'<'},       {"gt", U'>'},          {"amp", U'&'},         {"quot", U'"'},
        {"apos", U'\''},    {"#65", U'A'},         {"#+65", U'A'},        {"#x41", U'A'},
        {"#x+41", U'A'},    {"#x1F600", U'\U0001F600'}, {"#x10FFFF", U'\U0010FFFF'}, {"#0", U'\0'},
        {"#X41", {}},       {"#x110000", {}},      {"#xD800", {}},        {"#xDFFF", {}},
        {"#", {}},          {"#x", {}},            {"#-65", {}},          {"# 65", {}},
        {"#6A", {}},        {"#99999999999999999999", {}}, {"nbsp", {}},   {"Amp", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(xml::entity(c.name), c.c) << '"' << c.name << '"';
}

TEST(XmlEntity, Unescape) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The result is not scanned again, so "&amp;lt;" stops at "&lt;". What cannot be resolved
    // stays as written, unlike in the tree, where an unknown reference is dropped. In "&lt&gt;"
    // the second ampersand starts afresh and only "&gt;" is replaced.
    const Case cases[] = {
        {"&amp;lt;", "&lt;"},   {"&bogus;", "&bogus;"}, {"&#x41;", "A"},       {"a & b", "a & b"},
        {"&&amp;", "&&"},       {"&amp", "&amp"},       {"&;", "&;"},         {"x&#233;y", "x\xC3\xA9y"},
        {"&lt&gt;", "&lt>"},    {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(xml::unescape(c.in), c.out) << c.in;
}

TEST(XmlEntity, UnescapeOfManyAmpersandsIsLinear) {
    // Quadratic scanning would take minutes here.
    const std::string many(4 << 20, '&');
    // The only semicolon follows 4,194,304 ampersands. Searching for it from each of them would
    // take about 2^43 steps.
    EXPECT_EQ(xml::unescape(many + ";"), many + ";");
}

}  // namespace
