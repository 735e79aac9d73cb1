// The XML property-list reader against plistlib's trees, and its errors with their offsets.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/foreign/plist.h"
#include "zorva/json/value_dump.h"

namespace {

namespace lum = zorva::foreign;
using zorva::base::ErrorCause;
using zorva::base::ErrorKind;
using lum::Plist;
using nlohmann::json;

// The tree in the form the reference script prints.
json plist_tree(const Plist& p) {
    switch (p.kind) {
        case Plist::Kind::Dict: {
            // A list of [key, value] pairs instead of a JSON object, so that file order and
            // repeated keys survive. Two entries for "a" holding true and false stay two pairs,
            // where an object would merge them into one.
            json pairs = json::array();
            for (std::size_t i = 0; i < p.keys.size(); ++i) pairs.push_back({p.keys[i], plist_tree(p.items[i])});
            return {{"dict", pairs}};
        }
        case Plist::Kind::Array: {
            json items = json::array();
            for (const auto& item : p.items) items.push_back(plist_tree(item));
            return {{"array", items}};
        }
        case Plist::Kind::String: return {{"s", p.text}};
        case Plist::Kind::Number: return {{"n", p.number}};
        case Plist::Kind::Bool: return {{"b", p.flag}};
        // The decoded bytes are left out, so a comparison covers the kind but not the content of a
        // data element.
        case Plist::Kind::Data: return {{"data", nullptr}};
    }
    // Reached if the kind matches no case above. Null equals none of the expected trees, since
    // those are objects.
    return nullptr;
}

// Copies by iterator range, so zero bytes inside a binary list do not cut the text short.
std::string plist_file(const std::filesystem::path& path) {
    const auto bytes = zorva_test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

std::string nested_arrays(int levels) {
    std::string s = "<plist>";
    for (int i = 0; i < levels; ++i) s += "<array>";
    for (int i = 0; i < levels; ++i) s += "</array>";
    return s + "</plist>";
}

TEST(ParsePlist, ReadsWhatPlistlibWrites) {
    zorva_test::TempDir dir;
    std::string out;
    // The script writes the numbered files into the directory and prints the trees it expects for
    // them. An assertion, because without that output there is nothing to compare.
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/plist_trees.py",
                                       "trees 121 60 " + zorva_test::shell_quote(dir.path()), out));
    const auto trees = zorva::json::parse_text(out);
    for (std::size_t n = 0; n < trees.size(); ++n) {
        // The position in the printed list is also the file name: trees[n] describes n.plist.
        const auto read = lum::parse_plist(plist_file(dir / (std::to_string(n) + ".plist")));
        ASSERT_TRUE(read) << n << ": " << read.error().message;
        EXPECT_EQ(plist_tree(*read), trees[n]) << n;
    }
    EXPECT_EQ(lum::parse_plist(plist_file(dir / "binary.plist")).error(),
              (ErrorCause{ErrorKind::Unsupported, "binary property lists are not supported"}));
}

TEST(ParsePlist, Values) {
    // The inputs also fix the lenient cases. A value may stand without a plist element around it,
    // and reading stops after that value. An unknown reference keeps its ampersand and scanning
    // goes on right behind it, so "&amp &lt;" gives "&amp <". A tag ends at the first closing
    // angle even inside quotes, which is why <string a='>'>b</string> holds '>b.
    const struct {
        const char* what;
        std::string text;
        // Pairs in the expected trees are spelled json::array, since the library turns a braced
        // list of two-element lists that start with a string into an object.
        json tree;
    } cases[] = {
        {"declarations and comments first",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"x\" \"y\">\n<!-- a -->\n<plist version=\"1.0\"><string>a</string></plist>",
         {{"s", "a"}}},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF<plist><true/></plist>", {{"b", true}}},
        {"self-closing plist", "<plist/>", {{"dict", json::array()}}},
        {"self-closing key", "<dict><key/><integer>1</integer></dict>", {{"dict", json::array({json::array({"", {{"n", 1.0}}})})}}},
        {"repeated key", "<dict><key>a</key><true/><key>a</key><false/></dict>",
         {{"dict", json::array({json::array({"a", {{"b", true}}}), json::array({"a", {{"b", false}}})})}}},
        {"references", "<string>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#X43;&#+68;&unknown;&#xD800;&#x110000;&#;&</string>",
         {{"s", "<>&\"'ABCD&unknown;&#xD800;&#x110000;&#;&"}}},
        {"a reference ending late", "<string>&amp &lt;</string>", {{"s", "&amp <"}}},
        {"numbers", "<array><integer>42</integer><real> 1e3 </real><real>+2.5</real><real>-INF</real><real>Infinity</real></array>",
         {{"array", {{{"n", 42.0}}, {{"n", 1000.0}}, {{"n", 2.5}}, {{"n", -HUGE_VAL}}, {{"n", HUGE_VAL}}}}}},
        {"true with text, self-closing false", "<array><true>yes</true><false/></array>",
         {{"array", {{{"b", true}}, {{"b", false}}}}}},
        {"data and date", "<array><data>AAEC</data><date>2020-01-02T03:04:05Z</date></array>",
         {{"array", {{{"data", nullptr}}, {{"s", "2020-01-02T03:04:05Z"}}}}}},
        {"a string holding a key's closing tag and a comment",
         "<string>a</key>b<!-- c --></string>", {{"s", "a</key>b<!-- c -->"}}},
        {"attributes are ignored", "<array id=\"x\"><string a='>'>b</string></array>", {{"array", {{{"s", "'>b"}}}}}},
        {"text after the value", "<true/>garbage <", {{"b", true}}},
    };
    for (const auto& c : cases) {
        const auto read = lum::parse_plist(c.text);
        ASSERT_TRUE(read) << c.what << ": " << read.error().message;
        EXPECT_EQ(plist_tree(*read), c.tree) << c.what;
    }
    // Kept out of the table because NaN is unequal to itself and would fail the tree comparison.
    const auto nan = lum::parse_plist("<real>nan</real>");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(nan->number));
    // The deepest nesting that is accepted; the error table holds the same document with one level
    // more.
    EXPECT_TRUE(lum::parse_plist(nested_arrays(63)));
}

TEST(ParsePlist, Errors) {
    // Offsets mostly point behind the last tag read: <dict><string> is 6 + 8 bytes, hence 14. An
    // unterminated tag is reported where it starts. For 64 levels, 7 bytes of <plist> and 63 times
    // 7 of <array> give 448, the start of the 64th array. A leading byte-order mark is not
    // counted.
    const struct {
        const char* what;
        // The literal with the byte-order mark is split before "bplist00" because b is a
        // hexadecimal digit and would otherwise be taken into the \xBF escape.
        std::string text;
        const char* error;
        // Rows that leave this out expect Malformed.
        ErrorKind kind = ErrorKind::Malformed;
    } cases[] = {
        {"empty", "", "property list: expected a tag at byte 0"},
        {"white space only", "  \n\t", "property list: expected a tag at byte 4"},
        {"binary behind a byte-order mark", "\xEF\xBB\xBF" "bplist00", "property list: expected a tag at byte 0"},
        {"binary", "bplist00\x01", "binary property lists are not supported", ErrorKind::Unsupported},
        {"no closing angle", "<plist><dict", "property list: unterminated tag at byte 7"},
        {"plist with nothing inside", "<plist></plist>", "property list: unexpected </plist> at byte 15"},
        {"dict closed with a space", "<dict></dict ></dict>", "property list: expected <key> at byte 14"},
        {"value where a key belongs", "<dict><string>a</string></dict>", "property list: expected <key> at byte 14"},
        {"unknown element", "<array><float>1</float></array>", "property list: unknown element <float> at byte 14"},
        {"string not closed", "<string>abc", "property list: missing </string> at byte 8"},
        {"key not closed", "<dict><key>abc", "property list: missing </key> at byte 11"},
        {"comment never closed", "<!-- x", "property list: expected a tag at byte 6"},
        {"hexadecimal integer", "<integer>0x1F</integer>", "property list: bad number \"0x1F\""},
        {"self-closing real", "<real/>", "property list: bad number \"\""},
        {"quoted in the message", "<real>\"1\\\x01</real>", "property list: bad number \"\\\"1\\\\\\u{1}\""},
        {"digit separators", "<integer>1_000</integer>", "property list: bad number \"1_000\""},
        {"64 levels", nested_arrays(64), "property list: nested too deeply at byte 448", ErrorKind::TooLarge},
    };
    for (const auto& c : cases) {
        const auto read = lum::parse_plist(c.text);
        ASSERT_FALSE(read) << c.what;
        // Compares kind and full message, so a change in wording or offset fails here too.
        EXPECT_EQ(read.error(), (ErrorCause{c.kind, c.error})) << c.what;
    }
}

}  // namespace
