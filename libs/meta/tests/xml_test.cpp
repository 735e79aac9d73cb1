#include "zorva/meta/xml.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zorva::meta::xml {
namespace {

struct Seen {
    Kind kind;
    std::string name;
    std::string content;
    std::size_t start, end;
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << static_cast<int>(s.kind) << " '" << s.name << "' '" << s.content << "' " << s.start << ".." << s.end;
}

// Every event up to the end, or the error's message.
std::expected<std::vector<Seen>, std::string> events(std::string_view text, Options options = {}) {
    Reader r(text, options);
    std::vector<Seen> out;
    for (;;) {
        auto ev = r.next();
        if (!ev) return std::unexpected(ev.error().message());
        if (ev->kind == Kind::Eof) return out;
        out.push_back({ev->kind, std::string(ev->name), std::string(ev->content), ev->start, ev->end});
    }
}

TEST(XmlReader, EventsWithOffsets) {
    const std::string_view text =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"boom>\">]><a k='v>w'>t&amp;<![CDATA[<c>]]><b/><!--n--></a >";
    auto got = events(text);
    ASSERT_TRUE(got) << got.error();
    const std::vector<Seen> want{
        {Kind::Declaration, "xml", "xml version=\"1.0\"", 0, 21},
        {Kind::Doctype, "", " x [<!ENTITY e \"boom>\">]", 21, 55},
        {Kind::Start, "a", " k='v>w'", 55, 66},
        {Kind::Text, "", "t", 66, 67},
        {Kind::Reference, "amp", "", 67, 72},
        {Kind::CData, "", "<c>", 72, 87},
        {Kind::Empty, "b", "", 87, 91},
        {Kind::Comment, "", "n", 91, 99},
        {Kind::End, "a", "", 99, 104},
    };
    EXPECT_EQ(*got, want);
}

TEST(XmlReader, EndTagNames) {
    EXPECT_FALSE(events("<a><b></c></a>"));
    auto lenient = events("<a><b></c></a>", {.check_end_names = false});
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->size(), 4u);
    for (auto options : {Options{}, Options{.check_end_names = false}}) {
        auto stray = events("<a/></a>", options);
        ASSERT_FALSE(stray);
        EXPECT_EQ(stray.error(), "end tag with no open element at byte 4");
    }
    // Elements left open are the caller's concern.
    EXPECT_TRUE(events("<a><b>"));
}

TEST(XmlReader, Errors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<a>x & y</a>", "unterminated reference at byte 5"},
        {"<a>x &amp</a>", "unterminated reference at byte 5"},
        {"<a>\xC3(</a>", "invalid UTF-8 in character data at byte 3"},
        {"<a k='1", "unclosed tag at byte 0"},
        {"<!-- x", "unclosed comment at byte 0"},
        {"<![CDATA[x", "unclosed CDATA section at byte 0"},
        {"<?pi", "unclosed processing instruction at byte 0"},
        {"<!ELEMENT a>", "unknown markup at byte 0"},
        {"< a>", "tag without a name at byte 0"},
        {"<a></a b>", "malformed end tag at byte 3"},
        // Markup told by its first two characters, and references cut short, at the end too.
        {"<", "unclosed tag at byte 0"},
        {"<!", "unknown markup at byte 0"},
        {"<?", "unclosed processing instruction at byte 0"},
        {"<!DOCTYPE", "unclosed document type declaration at byte 0"},
        {"<a>&", "unterminated reference at byte 3"},
        {"<a>x &am<b/></a>", "unterminated reference at byte 5"},
        {"<a>x &a&amp;</a>", "unterminated reference at byte 5"},
    };
    for (const auto& [text, message] : cases) {
        auto got = events(text);
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error(), message) << text;
    }
    // The error sticks.
    Reader r("</a>");
    EXPECT_FALSE(r.next());
    EXPECT_FALSE(r.next());
}

TEST(XmlReader, Attributes) {
    Attributes attrs(R"( a="1" b = '2"' c d=e f="x<y" a="3" g="unclosed)");
    std::vector<std::string> seen;
    while (auto a = attrs.next()) seen.push_back(*a ? std::string((*a)->name) + "=" + std::string((*a)->value) : "! " + a->error());
    const std::vector<std::string> want{
        "a=1",
        "b=2\"",
        "! attribute c without a value",
        "! unquoted value of attribute d",
        "! '<' in the value of attribute f",
        "! repeated attribute a",
        "! unclosed value of attribute g",
    };
    EXPECT_EQ(seen, want);
}

TEST(XmlReader, ManyAttributesRepeatCheck) {
    std::string raw;
    for (int i = 0; i < 40; ++i) raw += " a" + std::to_string(i) + "=\"\"";
    raw += " a3=\"\" a39=\"\"";
    Attributes attrs(raw);
    int good = 0, repeated = 0;
    while (auto a = attrs.next()) (*a ? good : repeated)++;
    EXPECT_EQ(good, 40);
    EXPECT_EQ(repeated, 2);
}

TEST(XmlText, References) {
    const std::vector<std::pair<std::string, std::optional<char32_t>>> cases = {
        {"lt", U'<'},     {"apos", U'\''},   {"#65", U'A'},    {"#x41", U'A'},  {"#X4a", U'J'},
        {"#+66", U'B'},   {"#x+43", U'C'},   {"#x1F600", U'\U0001F600'},        {"#9", U'\t'},
        {"#0", {}},       {"#xD800", {}},    {"#x110000", {}}, {"#xFFFE", {}},  {"#-65", {}},
        {"#", {}},        {"#x", {}},        {"#+", {}},       {"#12a", {}},    {"#x100000000", {}},
        {"nbsp", {}},     {"", {}},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(resolve_entity(name), want) << name;
    EXPECT_EQ(unescape("a&amp;b&bogus;c&#x41;"), "a&b&bogus;cA");
    EXPECT_EQ(unescape("&#0;&#xD800;x & y"), "&#0;&#xD800;x & y");
    EXPECT_EQ(unescape("&&lt;"), "&<");
}

}  // namespace
}  // namespace zorva::meta::xml
