// Template names, the text cleaning they go through and the file stems made from them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "zorva/slideshow/template.h"

namespace slide_template_names {
namespace {

namespace st = zorva::slideshow::templates;

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

const std::string COMBINING = "Cafe\u0301 Noir";  // e and a combining acute
const std::string CJK = "\u6771\u4EAC\u306E\u591C";  // 東京の夜
const std::string RTL = "\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627";  // Hebrew and Arabic

TEST(SlideTemplateNames, FileStems) {
    struct Case {
        std::string name;
        std::optional<std::string> stem;
    };
    const Case cases[] = {
        {"My Look", "My Look"},
        {"Sunset: 06/24", "Sunset_ 06_24"},
        {" ?! ", std::nullopt},
        {"!!!", std::nullopt},
        {"!!! (2)", "___ (2)"},
        {"con", "con_"},
        {"Aux", "Aux_"},
        {"nul", "nul_"},
        {"COM1", "COM1_"},
        {"lpt9", "lpt9_"},
        {"COM", "COM"},
        {"COM10", "COM10"},
        {"con.json", "con_json"},
        {"a-b_c (d)", "a-b_c (d)"},
        {repeat("a", 70), repeat("a", 64)},
        {repeat("a", 63) + " b", repeat("a", 63)},  // cut to 64, then trimmed
        {"  padded  ", "padded"},
        {"../x", "___x"},
        // The acute is a mark, not a letter: it becomes "_".
        {COMBINING, "Cafe_ Noir"},
        {"Caf\u00E9", "Caf\u00E9"},
        {CJK, CJK},
        {RTL, RTL},
        {"\u0661\u0662 Arabic digits", "\u0661\u0662 Arabic digits"},
        {"a\u0085b", "a_b"},
        {"a\u2028b", "a_b"},
        {"a\uFEFFb", "a_b"},
        {"tab\there", "tab_here"},
        {"\u00A0nbsp\u00A0", "nbsp"},  // white space at the ends is trimmed
        {"no\u00A0break", "no_break"},  // inside, only the plain space is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(st::file_stem(c.name), c.stem);
    }
}

TEST(SlideTemplateNames, ValidNames) {
    struct Case {
        std::string text;
        std::string result;  // the name, or the message
        bool ok;
    };
    const std::string control = "a template name can't contain control characters (line breaks, tabs\u2026)";
    const Case cases[] = {
        {"My Look", "My Look", true},
        {"  " + repeat("x", 80) + "  ", repeat("x", 80), true},
        {repeat("x", 81), "a template name has at most 80 characters", false},
        {repeat("\u6771", 80), repeat("\u6771", 80), true},  // characters, not bytes
        {"", "a template needs a name", false},
        {" \t\n ", "a template needs a name", false},
        {"\u2028\u0085", "a template needs a name", false},  // white space only
        {"line\nbreak", control, false},
        {"tab\tinside", control, false},
        {"a\u0085b", control, false},
        {"a\u007Fb", control, false},
        {"a\u2028b", "a\u2028b", true},  // white space, but no control character
        {"a\uFEFFb", "a\uFEFFb", true},
        {COMBINING, COMBINING, true},
        {CJK, CJK, true},
        {" " + RTL + " ", RTL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = st::valid_name(c.text);
        ASSERT_EQ(got.has_value(), c.ok) << (got ? *got : got.error().message);
        EXPECT_EQ(got ? *got : got.error().message, c.result);
    }
}

TEST(SlideTemplateNames, CleanText) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string clean;
    };
    const Case cases[] = {
        {"plain", 500, "plain"},
        {"two\nlines\tand\u0085more\u009F", 500, "twolinesandmore"},
        {"  spaced  ", 500, "spaced"},
        {"abcdef", 3, "abc"},
        {"ab cdef", 3, "ab"},         // cut, then trimmed
        {"\n\n\nabc", 3, "abc"},      // controls don't count toward the maximum
        {"a\u2028b", 500, "a\u2028b"},  // white space inside is kept
        {"\uFEFFa", 500, "\uFEFFa"},
        {COMBINING, 5, "Cafe\u0301"},  // the mark is a character of its own
        {CJK, 2, "\u6771\u4EAC"},
        {RTL, 500, RTL},
        {"bad \xFF byte", 500, "bad \uFFFD byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(st::clean_text(c.text, c.max), c.clean);
    }
}

}  // namespace
}  // namespace slide_template_names
