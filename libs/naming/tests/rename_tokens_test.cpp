// The file-name template language beyond plain expansion: safe names, the checks of typed
// names and folder templates, folder names, unknown tokens and the help document.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/naming/tokens.h"
#include "zorva/json/value_dump.h"

namespace {

namespace zm = zorva::catalog::model;
namespace rn = zorva::naming;
using nlohmann::json;

// Capture (2024-12-31) and import (2025-06-02) lie in different years, so a test can tell which
// was used. The type is "CR3" whatever the name; the tokens read the extension from the file name
// instead.
zm::Photo photo_named(const std::string& path, const std::string& name) {
    zm::Photo p = zm::Photo::create(zm::PhotoId{3}, zm::Source::file(path), name, "CR3", 10, 10, "2025-06-02T08:09:10");
    p.captured = "2024-12-31T23:58:07";
    return p;
}

TEST(RenameTokens, ExpansionEdges) {
    const zm::Photo sample = rn::sample_photo();
    zm::Photo no_capture = sample;
    no_capture.captured.reset();
    zm::Photo short_date = sample;
    // Too short for any directive: even %y reads characters 2 and 3, so each one gives "00", and
    // %Y gives "00" rather than four zeros.
    short_date.captured = "20";
    // Its source is no file, which drives the empty result of {folder}.
    const zm::Photo demo = zm::Photo::create(zm::PhotoId{9}, zm::Source::demo(1), "Demo 1.jpg", "JPG", 10, 10,
                                             "2026-01-01T00:00:00");
    // The parent of this path is the root, which has no name of its own, so {folder} must come out
    // empty and not as "/".
    const zm::Photo at_root = photo_named("/IMG_7.CR3", "IMG_7.CR3");
    // Has neither digits at the end of its stem nor any metadata set, so it serves the rows for
    // empty values.
    zm::Photo no_digits = photo_named("/x/Portrait.JPG", "Portrait.JPG");

    struct Row {
        const char* name;
        // Rows refer to the photos instead of copying them, so the photos must be declared before
        // the table and outlive it.
        const zm::Photo& photo;
        const char* text;
        std::uint64_t seq;
        unsigned width;
        const char* expected;
    };
    // Square brackets around a token make an empty value visible, as in "[]". The width column is
    // the default, so "{seq:x}" with 2 gives "07", while "{n:0}" gives "7" despite a default of 3:
    // zero is a valid width and means no padding. "{date:%%%H}" reads as a literal percent
    // followed by the hour, "%05".
    const std::vector<Row> rows{
        {"seq_padded", sample, "{seq:3}", 7, 1, "007"},
        {"seq_capped", sample, "{seq:12}", 7, 1, "000000007"},
        {"seq_minus_default", sample, "{seq:-2}", 7, 2, "07"},
        {"seq_word_default", sample, "{seq:x}", 7, 2, "07"},
        {"seq_plus_default", sample, "{seq:+}", 7, 2, "07"},
        {"seq_plain_default", sample, "{seq}", 7, 2, "07"},
        {"seq_plus_width", sample, "{seq:+4}", 7, 1, "0007"},
        {"seq_width_zero", sample, "{n:0}", 7, 3, "7"},
        {"seq_too_large_default", sample, "{seq:99999999999999999999}", 7, 2, "07"},
        {"date_own_format", sample, "{Date:%d.%m.%Y}", 1, 1, "14.01.2026"},
        {"date_unknown_directive", sample, "{date:%q}", 1, 1, "%q"},
        {"date_lone_percent", sample, "{date:%}", 1, 1, "%"},
        {"date_literal_percent", sample, "{date:%%%H}", 1, 1, "%05"},
        {"date_empty_format", sample, "{date:}", 1, 1, ""},
        {"date_default", sample, "{date}", 1, 1, "20260114"},
        {"date_of_import_without_capture", no_capture, "{date}", 1, 1, "20260120"},
        {"date_too_short", short_date, "{date:%Y}", 1, 1, "00"},
        {"date_two_digit_year", short_date, "{date:%y-%S}", 1, 1, "00-00"},
        {"typo_stays", sample, "{typo}", 1, 1, "{typo}"},
        {"unknown_keeps_case_and_argument", sample, "{ Camera2 : x }", 1, 1, "{ Camera2 : x }"},
        {"unclosed_stays", sample, "a_{name", 1, 1, "a_{name"},
        {"double_brace_opens", sample, "{{name}", 1, 1, "{{name}"},
        {"upper_and_spaces", sample, "{NAME}-{ name }", 1, 1, "IMG_0042-IMG_0042"},
        {"folder", sample, "{folder}", 1, 1, "DCIM"},
        {"folder_of_demo", demo, "[{folder}]", 1, 1, "[]"},
        {"folder_at_root", at_root, "[{folder}]", 1, 1, "[]"},
        {"num_without_digits", no_digits, "[{num}]", 1, 1, "[]"},
        {"metadata", sample, "{camera}|{lens}|{iso}|{rating}|{title}|{creator}", 1, 1,
         "Canon EOS R5|RF24-70mm F2.8|400|4|Harbour|Maren Holt"},
        {"missing_metadata", no_digits, "[{camera}{iso}]", 1, 1, "[]"},
    };
    // The raw expansion is tested here, without sanitising, which is why '|' survives in the
    // metadata row. The row name is printed on failure, since the templates alone look much alike.
    for (const Row& row : rows)
        EXPECT_EQ(rn::expand_tokens(row.text, row.photo, row.seq, row.width), row.expected) << row.name;
}

TEST(RenameTokens, SafeFileNames) {
    const zm::Photo sample = rn::sample_photo();
    zm::Photo titled = sample;
    // Holds two forbidden characters, so the value itself must be cleaned and not just the
    // template's own text: "A-B- C".
    titled.meta.title = "A/B: C";
    const zm::Photo img = photo_named("/x/IMG.CR3", "IMG.CR3");
    // The last dot splits this name into the stem "..." and the extension "CR3". The stem
    // sanitises to nothing, so this photo reaches the last fallback, "photo".
    const zm::Photo dots = photo_named("/x/....CR3", "....CR3");
    // Without a dot the whole name is the stem, so the result gets no extension: "README-1".
    const zm::Photo bare = photo_named("/x/README", "README");
    struct Row {
        const char* name;
        const zm::Photo& photo;
        const char* text;
        const char* expected;
    };
    // A no-break space counts as white space and is trimmed away, so the original name returns. A
    // tab is replaced by '-' before trimming and therefore stays. In "aux.{ext}" the underscore
    // lands before the first dot of "aux.CR3", and the photo's extension follows: "aux_.CR3.CR3".
    const std::vector<Row> rows{
        {"tokens_and_extension", sample, "{date}_{seq:3}", "20260114_001.CR3"},
        {"blank_keeps_the_name", sample, "", "IMG_0042.CR3"},
        {"ext_inside_too", sample, "{name}.{ext}", "IMG_0042.CR3.CR3"},
        {"title_with_slash_and_colon", titled, "{title}", "A-B- C.CR3"},
        {"three_dots_fall_back", sample, "...", "IMG_0042.CR3"},
        {"white_space_falls_back", sample, " \u00A0 ", "IMG_0042.CR3"},
        {"a_tab_is_replaced_not_trimmed", sample, " \t ", "-.CR3"},
        {"stem_that_sanitises_to_nothing", dots, "...", "photo.CR3"},
        {"reserved_with_dot", img, "aux.{ext}", "aux_.CR3.CR3"},
        {"reserved_plain", img, "con", "con_.CR3"},
        {"no_extension", bare, "{name}-1", "README-1"},
        {"trimmed_around", sample, " . x . ", "x.CR3"},
    };
    for (const Row& row : rows) EXPECT_EQ(rn::expand(row.text, row.photo, 1), row.expected) << row.name;

    struct Clean {
        const char* in;
        const char* out;
    };
    // The literal after \x7f is split, because a hex escape would otherwise take the following
    // "c1" as more digits. The bytes c2 85 are U+0085, one control character, and become one '-'.
    // In "nul .tar.gz" the space before the dot is ignored for the check but kept in the result,
    // "nul _.tar.gz".
    const std::vector<Clean> cleans{
        {"a\"b*c/d:e<f>g?h\\i|j", "a-b-c-d-e-f-g-h-i-j"},
        {"tab\there", "tab-here"},
        {"del\x7f" "c1\xc2\x85", "del-c1-"},
        {"Ünïcødé 写真", "Ünïcødé 写真"},
        {" . name . ", "name"},
        {"..", ""},
        {"con", "con_"},
        {"CON.txt", "CON_.txt"},
        {"lpt\u00B9", "lpt\u00B9_"},
        {"COM0", "COM0"},
        {"nul .tar.gz", "nul _.tar.gz"},
    };
    for (const Clean& c : cleans) EXPECT_EQ(rn::sanitize(c.in), c.out) << c.in;

    struct Reserved {
        const char* text;
        bool reserved;
    };
    // Spaces are dropped only before the dot or at the end, so " CON" with a leading space is not
    // reserved. COM and LPT need exactly one digit from 1 to 9 or a superscript 1 to 3: "COM0",
    // "LPT10" and a superscript 4 are ordinary names.
    const std::vector<Reserved> reserved{
        {"CON", true},     {"prn", true},      {"Aux.jpg", true},  {"NUL  .x", true},  {"conin$", true},
        {"CONOUT$", true}, {"COM1", true},     {"lpt9.a.b", true}, {"COM\u00B3", true}, {"COM0", false},
        {"LPT10", false},  {" CON", false},    {"CONSOLE", false}, {"", false},        {"COM\u2074", false},
    };
    for (const Reserved& r : reserved) EXPECT_EQ(rn::is_reserved_name(r.text), r.reserved) << r.text;
}

TEST(RenameTokens, TypedNamesAndFolderTemplates) {
    struct Row {
        const char* text;
        std::optional<std::string> error;
    };
    // The order of the checks decides the message: "." and ".." count as empty before the rule on
    // trailing dots is reached, and "x:y*z" names the colon, its first bad character. A typed name
    // may start with a dot, as ".hidden" does, although `sanitize` would strip it.
    const std::vector<Row> names{
        {"", "the name is empty"},
        {"  ", "the name is empty"},
        {".", "the name is empty"},
        {"..", "the name is empty"},
        {"a/b", "names can't contain '/'"},
        {"two\nlines", "names can't contain '\\n'"},
        {"a\\b", "names can't contain '\\\\'"},
        {"bell\x07", "names can't contain '\\u{7}'"},
        {"x:y*z", "names can't contain ':'"},
        {"a.", "names can't end with a dot or a space"},
        {"a ", "names can't end with a dot or a space"},
        {"COM1.txt", "COM1.txt is a reserved device name on Windows"},
        {"IMG_0001.CR3", std::nullopt},
        {".hidden", std::nullopt},
        {"写真 1.jpg", std::nullopt},
    };
    for (const Row& row : names) EXPECT_EQ(rn::file_name_error(row.text), row.error) << row.text;

    const std::string relative = "the folder template must be relative to the destination (no leading /, \\, ~ or drive)";
    const std::string dots = "the folder template may not contain . or .. folders";
    const std::vector<Row> folders{
        {"", "the folder template is empty"},
        {" \t", "the folder template is empty"},
        {"/photos", relative},
        {"\\photos", relative},
        {"~/x", relative},
        {"C:photos", relative},
        {" c:\\x", relative},
        {"a/./b", dots},
        {"a\\ .. \\b", dots},
        {"..", dots},
        {"a//b", std::nullopt},
        {"{camera}/{date:%Y}", std::nullopt},
        {"1:2", std::nullopt},
        {"x..y/.z", std::nullopt},
    };
    for (const Row& row : folders) EXPECT_EQ(rn::folder_template_error(row.text), row.error) << row.text;
}

TEST(RenameTokens, FolderNames) {
    const zm::Photo sample = rn::sample_photo();
    zm::Photo bare = sample;
    // An empty camera must still give a folder, "unknown", and the slash in the title must not
    // open a second one.
    bare.meta.camera.clear();
    bare.meta.title = "a/b";
    struct Row {
        const char* text;
        const zm::Photo& photo;
        std::vector<std::string> folders;
    };
    // The parts "." and ".." vanish without a replacement, unlike a token that expands to nothing.
    // The colon in "{date:%Y:%m}" belongs to the format, so the value is "2026:01" and is cleaned
    // to "2026-01". An empty template gives no folders at all.
    const std::vector<Row> rows{
        {"{camera}/{date:%Y}", sample, {"Canon EOS R5", "2026"}},
        {"a//b", sample, {"a", "b"}},
        {" x / . / .. \\ {date:%m} ", sample, {"x", "01"}},
        {"{camera}/{title}", bare, {"unknown", "a-b"}},
        {"{date:%Y:%m}", sample, {"2026-01"}},
        {"con", sample, {"con_"}},
        {"", sample, {}},
    };
    for (const Row& row : rows) EXPECT_EQ(rn::expand_folder(row.text, row.photo, 1), row.folders) << row.text;
}

TEST(RenameTokens, UnknownTokensAndExamples) {
    struct Row {
        const char* text;
        std::vector<std::string> unknown;
    };
    // The third row runs through other built-in names, the aliases {n} and {filename} among them;
    // none may be reported. In "{x}{y" only the closed token is listed, because the scan ends at a
    // '{' without a '}'.
    const std::vector<Row> rows{
        {"{a}{a}{name}", {"{a}"}},
        {"{typo}_{seq:3}_{Typo}", {"{typo}", "{Typo}"}},
        {"{date:%Y}{num}{n}{filename}{ext}{folder}{rating}{iso}{creator}{lens}", {}},
        {"unclosed {x", {}},
        {"{x}{y", {"{x}"}},
        {"{a{name}", {"{a{name}"}},
        {"plain", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(rn::unknown_tokens(row.text), row.unknown) << row.text;
    EXPECT_EQ(rn::token_example("{name}_{seq:3}.{ext}"), "IMG_0042_001.CR3");
    // The colon stays, because examples are raw expansions that are not sanitised as file names.
    EXPECT_EQ(rn::token_example("{title}: {creator}"), "Harbour: Maren Holt");
}

TEST(RenameTokens, HelpDocument) {
    // The raw string needs its own delimiter: the text contains )" after "(1–9)", which would end
    // a plain raw literal early. Any change to the help tables, the notes or the sample photo has
    // to be repeated here.
    const json expected = zorva::json::parse_text(R"golden({
  "dateDirectives": [
    {"directive": "%Y", "meaning": "year, 4 digits"},
    {"directive": "%y", "meaning": "year, 2 digits"},
    {"directive": "%m", "meaning": "month 01–12"},
    {"directive": "%d", "meaning": "day 01–31"},
    {"directive": "%H", "meaning": "hour 00–23"},
    {"directive": "%M", "meaning": "minute"},
    {"directive": "%S", "meaning": "second"},
    {"directive": "%%", "meaning": "a literal %"}
  ],
  "notes": [
    "The original extension is always added; {ext} only puts it inside the name as well.",
    "A blank template keeps the original names.",
    "{date} is the capture time; a photo without one uses the time it was imported.",
    "Missing metadata ({camera}, {title}…) leaves an empty gap; a name that comes out empty keeps the original name.",
    "Unknown tags stay as typed — check the preview for a {typo}.",
    "Characters not allowed in file names (/ \\ : * ? \" < > |) become -; an existing name gets -1, -2…."
  ],
  "sample": "IMG_0042.CR3, captured 2026-01-14 05:58:48",
  "tokens": [
    {"aliases": ["{filename}"], "example": "IMG_0042", "meaning": "Original file name without its extension", "tag": "{name}"},
    {"aliases": [], "example": "0042", "meaning": "The number at the end of the original name (IMG_0042 → 0042)", "tag": "{num}"},
    {"aliases": ["{n}"], "example": "1", "meaning": "Sequence number, counting from the start number", "tag": "{seq}"},
    {"aliases": ["{n:3}"], "example": "001", "meaning": "Sequence number zero-padded to N digits (1–9)", "tag": "{seq:3}"},
    {"aliases": [], "example": "20260114", "meaning": "Capture date as YYYYMMDD", "tag": "{date}"},
    {"aliases": [], "example": "20260114_055848", "meaning": "Capture date and time in your own format (directives below)", "tag": "{date:%Y%m%d_%H%M%S}"},
    {"aliases": [], "example": "DCIM", "meaning": "Name of the folder the original is in", "tag": "{folder}"},
    {"aliases": [], "example": "Canon EOS R5", "meaning": "Camera make and model", "tag": "{camera}"},
    {"aliases": [], "example": "RF24-70mm F2.8", "meaning": "Lens", "tag": "{lens}"},
    {"aliases": [], "example": "400", "meaning": "ISO speed", "tag": "{iso}"},
    {"aliases": [], "example": "4", "meaning": "Star rating (0–5)", "tag": "{rating}"},
    {"aliases": [], "example": "Harbour", "meaning": "Title metadata", "tag": "{title}"},
    {"aliases": [], "example": "Maren Holt", "meaning": "Creator metadata", "tag": "{creator}"},
    {"aliases": [], "example": "CR3", "meaning": "Original extension without the dot", "tag": "{ext}"}
  ]
})golden");
    const json help = rn::token_help_json();
    // Compares values, so the order of keys doesn't matter but the order of rows does. The dump
    // shows the actual document when they differ.
    EXPECT_EQ(help, expected) << zorva::json::dump_text(help, 2);
    // Written with its keys in this order.
    EXPECT_EQ(zorva::json::dump_text(help).substr(0, 19), R"({"dateDirectives":[)");
    // Inside a row the keys come out sorted as well, "aliases" before "example" and "meaning",
    // whatever order token_help_row lists them in.
    EXPECT_NE(zorva::json::dump_text(help).find(R"({"aliases":["{filename}"],"example":"IMG_0042","meaning":)"), std::string::npos);
}

// Templates made of random pieces always give a name the typed-name check accepts.
TEST(RenameTokens, RandomTemplatesGiveAcceptedNames) {
    // Besides whole tokens there are lone braces, which can join with their neighbours into new or
    // unclosed tokens, device names, and control characters. The byte \xff never occurs in valid
    // UTF-8 and tests the handling of broken text.
    static const std::vector<std::string> pieces{
        "{name}", "{num}", "{seq}", "{seq:3}", "{seq:x}", "{date}", "{date:%Y.%m}", "{date:%}", "{folder}", "{camera}",
        "{lens}", "{iso}", "{rating}", "{title}", "{creator}", "{ext}", "{typo}", "{", "}", ".", "..", " ", "\t",
        "/", "\\", ":", "*", "?", "\"", "<", ">", "|", "\n", "\x7f", "\xc2\x90", "con", "AUX", "com1", "lpt\u00B2",
        "nul", "a", "Z", "_", "-", "写", "é", "\xff", "~"};
    // Chosen for their difficult fallbacks: a stem that is a device name, a stem of dots only, and
    // a name without an extension, where the end of the result comes from the template or the stem
    // itself.
    std::vector<zm::Photo> photos{rn::sample_photo(), photo_named("/cards/X/DSC_0001.NEF", "DSC_0001.NEF"),
                                  photo_named("/cards/CON/con.jpg", "con.jpg"), photo_named("/a/....jpg", "....jpg"),
                                  photo_named("/a/NOEXT", "NOEXT")};
    // Starts and ends with characters that are trimmed and has forbidden ones between them:
    // cleaning gives " .--. ", trimming leaves "--".
    photos[1].meta.title = " ./:. ";
    // A device name that arrives through metadata, so it can only be noticed after expansion.
    photos[2].meta.camera = "AUX";
    // The seed is fixed and the standard defines the numbers of mt19937, so a failing round comes
    // back on the next run. Adding a piece or a photo changes the templates that are drawn.
    std::mt19937 random(20260114);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        // Zero to six pieces; zero gives the empty template, which must fall back to the photo's
        // own name.
        const int count = static_cast<int>(random() % 7);
        for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        const zm::Photo& photo = photos[random() % photos.size()];
        const std::string name = rn::expand(text, photo, random() % 1000);
        // ASSERT ends the test at the first bad name instead of repeating similar failures. The
        // brackets in the message show spaces at either end of the template or the name.
        ASSERT_EQ(rn::file_name_error(name), std::nullopt) << "template [" << text << "] for " << photo.file_name
                                                           << " gave [" << name << "]";
    }
}

}  // namespace
