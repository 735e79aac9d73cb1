// Stored paths of every form through resolve, and the parser's roots and components.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "quarn/docpath/docpath.h"

namespace {

using namespace quarn::docpath;
using Answer = std::variant<std::string, Refused>;

// A row gives resolve's two arguments and the path or refusal it must return. `name` becomes part
// of the test's name, so it must be unique in the table and hold only letters, digits and
// underscores.
struct ResolveCase {
    const char* name;
    std::string stored;
    std::optional<std::string> base;
    Answer want;
};

// Both overloads put a path in quotes and leave a refusal bare, so a returned path that happens to
// read like a refusal text cannot pass for one.
std::string shown(const std::expected<std::string, Refused>& got) {
    return got ? "\"" + *got + "\"" : std::string(display(got.error()));
}

std::string shown(const Answer& want) {
    if (const auto* text = std::get_if<std::string>(&want)) return "\"" + *text + "\"";
    return std::string(display(std::get<Refused>(want)));
}

// A file, not a folder: a relative path starts from "/Users/me/Cat" once the last component is
// dropped. It has to be defined before the table, because the rows copy it while the table is
// being built.
const std::string UNIX_BASE = "/Users/me/Cat/cat.lrcat";

// Some rows traced: in "100%25%2/%zz" the "%25" becomes "%", while "%2/" and "%zz" are no escapes
// and stay, which gives "100%%2/%zz". "%81" is not UTF-8, turns into U+0081 and is refused by the
// second screening. A share that matches the base's keeps the stored spelling, not that of the
// base. In a new row, mind that a C++ "\x" escape takes in all hex digits after it; the ones here
// are followed by "/" or the end of the literal.
const ResolveCase RESOLVE_CASES[] = {
    {"unix_absolute", "/Users/me/Pictures/x.jpg", UNIX_BASE, "/Users/me/Pictures/x.jpg"},
    {"windows_relative_on_unix_base", "..\\Photos\\x.jpg", UNIX_BASE, "/Users/me/Photos/x.jpg"},
    {"rooted_on_unix_base", "\\Photos\\x.jpg", UNIX_BASE, "/Photos/x.jpg"},
    {"drive", "C:\\Photos\\x.jpg", std::nullopt, "C:\\Photos\\x.jpg"},
    {"drive_forward_slashes", "c:/Photos//x.jpg", std::nullopt, "c:\\Photos\\x.jpg"},
    {"url_escaped_space", "file:///Users/me/My%20Photos/x.jpg", std::nullopt, "/Users/me/My Photos/x.jpg"},
    {"url_localhost", "file://localhost/Users/x.jpg", std::nullopt, "/Users/x.jpg"},
    {"url_localhost_any_case", "FILE://LocalHost/Users/x.jpg", std::nullopt, "/Users/x.jpg"},
    {"url_server", "file://server/photos/x.jpg", std::nullopt, Refused::Remote},
    {"url_drive_in_path", "file:///C:/x.jpg", std::nullopt, "C:\\x.jpg"},
    {"url_drive_as_authority", "file://C|/x.jpg", std::nullopt, "C:\\x.jpg"},
    {"url_drive_bar_in_path", "file:///C|/Photos", std::nullopt, "C:\\Photos"},
    {"url_byte_not_utf8", "file:///Users/me/caf%E9.jpg", std::nullopt, "/Users/me/caf\u00e9.jpg"},
    {"url_utf8_escapes", "file:///Users/me/caf%C3%A9.jpg", std::nullopt, "/Users/me/caf\u00e9.jpg"},
    // One run of three bytes that is not UTF-8 as a whole: each byte alone.
    {"url_run_falls_back_whole", "file:///x/%C3%A9%E9", std::nullopt, "/x/\u00c3\u00a9\u00e9"},
    {"url_windows_1252_range", "file:///x/%80%9F", std::nullopt, "/x/\u20ac\u0178"},
    {"url_lone_percent_kept", "file:///x/100%25%2/%zz", std::nullopt, "/x/100%%2/%zz"},
    {"url_query_and_fragment_dropped", "file:///x/a.jpg?v=1#top", std::nullopt, "/x/a.jpg"},
    {"url_escaped_tab", "file:///x/a%09b", std::nullopt, Refused::Invalid},
    {"url_escaped_c1_control", "file:///x/%81", std::nullopt, Refused::Invalid},
    {"url_nothing_after_localhost", "file://localhost", std::nullopt, Refused::Invalid},
    {"url_empty", "file:", std::nullopt, Refused::Invalid},
    {"share_without_base", "\\\\server\\photos\\x.jpg", std::nullopt, Refused::Remote},
    {"share_on_unix_base", "\\\\server\\photos\\x.jpg", UNIX_BASE, Refused::Remote},
    {"share_on_same_share", "\\\\server\\photos\\x.jpg", "\\\\SERVER\\Photos\\cat\\c.lrcat", "\\\\server\\photos\\x.jpg"},
    {"share_on_other_share", "\\\\server\\photos\\x.jpg", "\\\\server\\other\\c.lrcat", Refused::Remote},
    {"relative_on_share", "a\\x.jpg", "\\\\srv\\sh\\cat\\c.lrcat", "\\\\srv\\sh\\cat\\a\\x.jpg"},
    {"rooted_on_share", "\\x.jpg", "\\\\srv\\sh\\cat\\c.lrcat", "\\\\srv\\sh\\x.jpg"},
    {"verbatim_drive", "\\\\?\\C:\\Photos\\x.jpg", std::nullopt, "\\\\?\\C:\\Photos\\x.jpg"},
    {"verbatim_share_on_same_share", "\\\\?\\UNC\\srv\\sh\\x.jpg", "\\\\srv\\sh\\c.lrcat", "\\\\?\\UNC\\srv\\sh\\x.jpg"},
    {"verbatim_dot_dot", "\\\\?\\C:\\Photos\\..\\x.jpg", std::nullopt, Refused::Invalid},
    {"verbatim_slash_inside", "\\\\?\\C:\\Photos/x.jpg", std::nullopt, Refused::Invalid},
    {"verbatim_empty_inside", "\\\\?\\C:\\Photos\\\\x.jpg", std::nullopt, Refused::Invalid},
    {"verbatim_trailing_separator", "\\\\?\\C:\\Photos\\", std::nullopt, "\\\\?\\C:\\Photos"},
    {"device_namespace_com", "\\\\.\\COM1", std::nullopt, Refused::Device},
    {"verbatim_volume", "\\\\?\\Volume{1234}\\x", std::nullopt, Refused::Device},
    {"device_namespace_unc", "\\\\.\\UNC\\srv\\sh\\x.jpg", "\\\\srv\\sh\\c.lrcat", "\\\\srv\\sh\\x.jpg"},
    {"object_manager", "\\??\\C:\\x.jpg", std::nullopt, Refused::Device},
    {"object_manager_alone", "/??", std::nullopt, Refused::Device},
    {"device_file", "C:\\Photos\\CON.jpg", std::nullopt, Refused::Device},
    {"device_scheme", "COM1:", std::nullopt, Refused::Device},
    {"device_scheme_with_text", "LPT2:x", std::nullopt, Refused::Device},
    {"device_superscript", "/x/LPT\u00b9", std::nullopt, Refused::Device},
    {"not_a_device_com10", "/x/COM10", std::nullopt, "/x/COM10"},
    {"not_a_device_console", "/x/CONSOLE", std::nullopt, "/x/CONSOLE"},
    {"dots_component", "C:\\Photos\\...\\x.jpg", std::nullopt, Refused::Invalid},
    {"dot_space_component", "/x/. /y", std::nullopt, Refused::Invalid},
    {"ftp", "ftp:/photos/x.jpg", std::nullopt, Refused::NotFile},
    {"mailto", "mailto:me", std::nullopt, Refused::NotFile},
    {"mailto_bare", "mailto:", std::nullopt, Refused::NotFile},
    {"smb", "smb:/share/x", std::nullopt, Refused::NotFile},
    {"unknown_scheme_slash", "x-foo:/x", std::nullopt, Refused::NotFile},
    {"ms_scheme", "ms-settings:display", std::nullopt, Refused::NotFile},
    {"plus_scheme", "svn+ssh:host", std::nullopt, Refused::NotFile},
    {"colon_in_file_name", "Photo:1.jpg", std::nullopt, "Photo:1.jpg"},
    {"colon_in_file_name_on_base", "Photo:1.jpg", UNIX_BASE, "/Users/me/Cat/Photo:1.jpg"},
    {"above_the_root", "/Users/../../x", std::nullopt, Refused::Invalid},
    {"relative_above_start", "a/../../x", std::nullopt, "../x"},
    {"relative_nothing_left", "a/..", std::nullopt, "."},
    {"drive_relative_kept", "C:..\\x", std::nullopt, "C:..\\x"},
    {"drive_relative_on_same_drive", "c:x.jpg", "C:\\Cat\\c.lrcat", "C:\\Cat\\x.jpg"},
    {"drive_relative_on_other_drive", "D:x.jpg", "C:\\Cat\\c.lrcat", "D:x.jpg"},
    {"tab", "/x/a\tb", std::nullopt, Refused::Invalid},
    {"fullwidth_solidus", "/x/a\uff0fb", std::nullopt, Refused::Invalid},
    {"division_slash", "/x/a\u2215b", std::nullopt, Refused::Invalid},
    {"reverse_solidus_operator", "/x/a\u29f5b", std::nullopt, Refused::Invalid},
    {"fullwidth_reverse_solidus", "/x/a\uff3cb", std::nullopt, Refused::Invalid},
    {"screened_u001f", "/x/\x1f", std::nullopt, Refused::Invalid},
    {"screened_u007f", "/x/\x7f", std::nullopt, Refused::Invalid},
    {"screened_u009f", "/x/\u009f", std::nullopt, Refused::Invalid},
    {"kept_u00a0", "/x/\u00a0a", std::nullopt, "/x/\u00a0a"},
    {"empty", "", std::nullopt, Refused::Invalid},
    {"not_utf8", "/x/\xff", std::nullopt, Refused::Invalid},
    // Bases: one that does not parse refuses a relative path and leaves the others alone.
    {"refused_base_relative", "x.jpg", "\\\\srv", Refused::Remote},
    {"refused_base_absolute", "/x.jpg", "\\\\srv", "/x.jpg"},
    {"relative_base", "x.jpg", "Cat/c.lrcat", "Cat/x.jpg"},
    {"byte_base", "../Photos/./x.jpg", "/Users/me\xff/Cat/c.lrcat", "/Users/me\xff/Photos/x.jpg"},
    {"byte_base_nothing_to_remove", "../../../../x", "/a\xff/c.lrcat", Refused::Invalid},
    {"byte_base_absolute_stored", "/x.jpg", "/a\xff/c.lrcat", "/x.jpg"},
};

class Resolve : public testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, GivesThePathOrTheReason) {
    const ResolveCase& c = GetParam();
    const auto got = c.base ? resolve(c.stored, std::string_view(*c.base)) : resolve(c.stored);
    EXPECT_EQ(shown(got), shown(c.want)) << c.stored;
}

// The row's name ends the full test name, as in "Cases/Resolve.GivesThePathOrTheReason/drive", so
// a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, Resolve, testing::ValuesIn(RESOLVE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins the wording itself. The Resolve rows also depend on the four texts being different, because
// they compare refusals by their text.
TEST(Refused, DisplayTexts) {
    EXPECT_EQ(display(Refused::Remote), "the path is on another computer");
    EXPECT_EQ(display(Refused::Device), "the path names a device, not a file");
    EXPECT_EQ(display(Refused::NotFile), "the link is not a file path");
    EXPECT_EQ(display(Refused::Invalid), "the path is not valid");
}

// Rows for parse alone, with no screening, base or dot removal around it. That is why empty text
// gives an empty Relative here while resolve refuses it, and why "." and ".." stay among the
// components.
struct ParseCase {
    const char* name;
    std::string text;
    // Passed as parse's second argument; resolve gives true for the stored path and false for the
    // base.
    bool device_check;
    std::variant<Parsed, Refused> want;
};

// The root depends on small differences: "d:\a" is a Drive, "d:a" and "d:" are DriveRelative, and
// "\\?\E:" without a closing separator is refused as a Device. "\\?\UNC\" sets the verbatim flag
// in upper or lower case, but the same prefix written with "/" gives a plain share. Repeated and
// trailing separators add no component, so "/a//b/" is a, b. With the check off, both "CON" and
// "..." pass.
const ParseCase PARSE_CASES[] = {
    {"empty", "", true, Parsed{Relative{}, {}}},
    {"relative", "a\\b/c", true, Parsed{Relative{}, {"a", "b", "c"}}},
    {"server_without_share", "//x", true, Refused::Remote},
    {"rooted_one", "/a//b/", true, Parsed{Rooted{}, {"a", "b"}}},
    {"drive", "d:\\a", true, Parsed{Drive{'d'}, {"a"}}},
    {"drive_relative", "d:a\\b", true, Parsed{DriveRelative{'d'}, {"a", "b"}}},
    {"drive_alone", "d:", true, Parsed{DriveRelative{'d'}, {}}},
    {"verbatim_drive", "\\\\?\\E:\\a\\b", true, Parsed{VerbatimDrive{'E'}, {"a", "b"}}},
    {"verbatim_drive_without_separator", "\\\\?\\E:", true, Refused::Device},
    {"verbatim_share", "\\\\?\\unc\\s\\t\\a", true, Parsed{Share{"s", "t", true}, {"a"}}},
    {"verbatim_unc_alone", "\\\\?\\UNC", true, Refused::Device},
    {"slashed_question_unc", "//?/UNC/s/t/a", true, Parsed{Share{"s", "t", false}, {"a"}}},
    {"share", "\\\\s\\t\\a/b", true, Parsed{Share{"s", "t", false}, {"a", "b"}}},
    {"share_without_share", "\\\\s", true, Refused::Remote},
    {"device_unchecked", "/CON/x", false, Parsed{Rooted{}, {"CON", "x"}}},
    {"device_checked", "/CON/x", true, Refused::Device},
    {"dots_unchecked", "/.../x", false, Parsed{Rooted{}, {"...", "x"}}},
    {"dot_and_dots_kept", "a/./..", true, Parsed{Relative{}, {"a", ".", ".."}}},
};

class Parse : public testing::TestWithParam<ParseCase> {};

TEST_P(Parse, RootAndComponents) {
    const ParseCase& c = GetParam();
    const auto got = parse(c.text, c.device_check);
    if (const auto* want = std::get_if<Parsed>(&c.want)) {
        // ASSERT rather than EXPECT, because reading root or components from a result that holds
        // an error is undefined.
        ASSERT_TRUE(got) << display(got.error());
        // Variants holding different alternatives are unequal, so Drive{'d'} does not match
        // DriveRelative{'d'} despite the same letter.
        EXPECT_EQ(got->root, want->root);
        EXPECT_EQ(got->components, want->components);
    } else {
        // error() may be read only when no value is held, so the test has to stop here otherwise.
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), std::get<Refused>(c.want));
    }
}

// Names such as "drive" occur in both tables without clashing, since the suite name sets them
// apart.
INSTANTIATE_TEST_SUITE_P(Cases, Parse, testing::ValuesIn(PARSE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DosDevice, NamesBeforeExtensionAndStream) {
    // The name is what stands before the first "." or ":", with spaces at its end ignored: "NUL
    // .x" is NUL and "AUX:s" is AUX. Case does not matter, and superscript digits count like plain
    // ones.
    for (const char* yes : {"CON", "con.txt", "com1:", "LPT\u00b9", "lpt\u00b3", "NUL  .x", "CONOUT$", "conin$.log", "AUX:s"})
        EXPECT_TRUE(is_dos_device(yes)) << yes;
    // Near misses: a second digit, no digit, extra letters before or after, a space inside. U+00B4
    // comes right after the superscript three, U+00B3, and so tests the end of that range.
    for (const char* no : {"COM10", "CONSOLE", "COM", "LPT\u00b4", "xCON", "COM\u00b9\u00b9", "", "COM 1"})
        EXPECT_FALSE(is_dos_device(no)) << no;
}

// anchored relies on both results: a base file leaves its folder, and a base that is a bare root
// leaves no components, so a relative path then starts at that root.
TEST(Folder, DropsTheLastComponent) {
    EXPECT_EQ(folder(Parsed{Rooted{}, {"a", "b"}}), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(folder(Parsed{Rooted{}, {}}).empty());
}

}  // namespace
