// Template files: the reader's checks in their order, the canonical writer, files read from
// anywhere on disk, and the five built-in templates.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/slideshow/template.h"
#include "zorva/json/value_dump.h"

namespace slide_template_files {
namespace {

using nlohmann::json;
namespace st = zorva::slideshow::templates;
namespace fs = std::filesystem;

// Two members without the outer braces, so that file can append more of them.
const std::string HEAD = R"("format": "zorva.slideshowTemplate", "version": 1)";

// Builds a template text around the required members. The comma is added only when something
// follows, since JSON allows none before the closing brace; file("") is therefore the smallest
// valid template.
std::string file(const std::string& rest) { return "{" + HEAD + (rest.empty() ? "" : ", " + rest) + "}"; }

// Binary mode keeps the bytes exactly as given, which the size limit test relies on. The temporary
// stream closes at the end of the statement, so the file is complete when the next line reads it.
// The parent folder must already exist.
void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A text with several faults must give one predictable message. Unknown keys are reported before a
// bad name, the first of them in byte order, so "Zulu" comes before "alpha"; sections are checked
// in a fixed order, so a bad playback is reported before a bad titles that was written first.
TEST(SlideTemplateFiles, ReaderRefusesInOrder) {
    const std::string unknown = " (format, version, name, description, playback, layout, overlays, titles)";
    // The rejected value follows as JSON. A number with a fraction or exponent is a floating-point
    // value once parsed, so 1e0 is refused and shown as 1.0, although it equals 1.
    const std::string whole = "`version` must be a whole number from 1, not ";
    struct Case {
        std::string name, text, message;
    };
    // A whole number above 1 gets a message of its own that asks for an update; the other bad
    // versions share one wording. A name that is too long or holds control characters is refused,
    // unlike a description, which is cleaned and cut.
    const Case cases[] = {
        {"not_utf8", "{\"format\": \"\xFF\"}", "not a slideshow template (not UTF-8 text)"},
        {"array", "[]", "not a slideshow template (not a JSON object)"},
        {"string", "\"text\"", "not a slideshow template (not a JSON object)"},
        {"no_format", R"({"version": 1})", "not a slideshow template (no `format`: \"zorva.slideshowTemplate\")"},
        {"format_number", R"({"format": 5, "version": 1})",
         "not a slideshow template (no `format`: \"zorva.slideshowTemplate\")"},
        {"other_format", R"({"format": "zorva.printTemplate", "version": 1})",
         "not a slideshow template (format `zorva.printTemplate`, expected `zorva.slideshowTemplate`)"},
        {"format_case", R"({"format": "Zorva.SlideshowTemplate", "version": 1})",
         "not a slideshow template (format `Zorva.SlideshowTemplate`, expected `zorva.slideshowTemplate`)"},
        {"no_version", R"({"format": "zorva.slideshowTemplate"})", "no `version`"},
        {"newer", R"({"format": "zorva.slideshowTemplate", "version": 2})",
         "made by a newer Kelvara Zorva (template version 2; this one reads version 1): update Kelvara Zorva to use it"},
        {"fraction", R"({"format": "zorva.slideshowTemplate", "version": 1.0})", whole + "1.0"},
        {"exponent", R"({"format": "zorva.slideshowTemplate", "version": 1e0})", whole + "1.0"},
        {"text_version", R"({"format": "zorva.slideshowTemplate", "version": "1"})", whole + "\"1\""},
        {"zero", R"({"format": "zorva.slideshowTemplate", "version": 0})", whole + "0"},
        {"negative", R"({"format": "zorva.slideshowTemplate", "version": -1})", whole + "-1"},
        {"boolean", R"({"format": "zorva.slideshowTemplate", "version": true})", whole + "true"},
        {"null_version", R"({"format": "zorva.slideshowTemplate", "version": null})", whole + "null"},
        {"object_version", R"({"format": "zorva.slideshowTemplate", "version": {"a": [1, 2]}})", whole + R"({"a":[1,2]})"},
        {"unknown_before_bad_name", file(R"("Name": "x", "name": 5)"), "unknown key `Name`" + unknown},
        {"first_unknown_in_byte_order", file(R"("zeta": 1, "alpha": 2, "Zulu": 3)"), "unknown key `Zulu`" + unknown},
        {"name_number", file(R"("name": 5)"), "`name` must be text, not 5"},
        {"name_array", file(R"("name": ["a"])"), "`name` must be text, not [\"a\"]"},
        {"name_control", file(R"("name": "two\nlines")"),
         "a template name can't contain control characters (line breaks, tabs\u2026)"},
        {"name_long", file("\"name\": \"" + std::string(81, 'n') + "\""), "a template name has at most 80 characters"},
        {"description_number", file(R"("description": 5)"), "`description` must be text, not 5"},
        {"layout_array", file(R"("layout": [])"), "`layout` must be an object, not []"},
        {"titles_text", file(R"("titles": "none")"), "`titles` must be an object, not \"none\""},
        {"first_bad_section_in_order", file(R"("titles": 1, "playback": 2)"), "`playback` must be an object, not 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = st::parse(c.text);
        // ASSERT ends the test here, because there is no error to read from a parse that
        // succeeded.
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message, c.message);
    }
    // The section's own message names the section first; the JSON reader's names the place.
    const auto merge = st::parse(file(R"("layout": {"strokeBorder": "yes"})"));
    ASSERT_FALSE(merge);
    EXPECT_TRUE(merge.error().message.starts_with("layout: ")) << merge.error().message;
    // A text cut short, one with something after the object, and an empty one. Only the start is
    // compared, as the rest is the JSON reader's own wording.
    for (const std::string& text : {std::string("{\"format\": "), file("") + " trailing", std::string("")}) {
        const auto bad = st::parse(text);
        ASSERT_FALSE(bad) << text;
        EXPECT_TRUE(bad.error().message.starts_with("not a slideshow template: ")) << bad.error().message;
    }
    // The stray comma stands on the second line, so the reader's position must come through into
    // the template's message.
    EXPECT_NE(st::parse("{\n  \"format\": ,\n}").error().message.find("line 2"), std::string::npos);
}

// The counterpart of the refusals: what is left out, null or merely untidy is accepted, and the
// look stays at its defaults.
TEST(SlideTemplateFiles, ReaderTakesDefaultsNamesAndDescriptions) {
    const auto bare = st::parse(file(""));
    ASSERT_TRUE(bare) << bare.error().message;
    EXPECT_EQ(bare->look, st::SlideLook{});
    // A missing name and a missing description differ: the name is an empty optional, so that a
    // caller can supply another, while the description is plain empty text.
    EXPECT_FALSE(bare->name);
    EXPECT_EQ(bare->description, "");
    EXPECT_EQ(bare->look.overlays.identity_plate.text, "Kelvara Zorva");

    struct Case {
        std::string name, text;
        std::optional<std::string> template_name;
        std::string description;
    };
    // Null counts as absent. A name of spaces and a tab is trimmed to nothing and gives no name,
    // where a line break inside a name is refused. In a description control characters are dropped
    // without a space in their place, so "two" and "lines" join, and 600 characters are cut to
    // 500.
    const Case cases[] = {
        {"three_byte_order_marks", "\uFEFF\uFEFF\uFEFF" + file(R"("name": "Marked")"), "Marked", ""},
        {"null_sections", file(R"("name": null, "layout": null, "playback": null, "overlays": null, "titles": null)"),
         std::nullopt, ""},
        {"blank_name", file(R"("name": " \t ")"), std::nullopt, ""},
        {"trimmed_name", file(R"("name": "  Trip  ")"), "Trip", ""},
        {"null_description", file(R"("description": null)"), std::nullopt, ""},
        {"cleaned_description", file(R"("description": "  two\nlines\t ")"), std::nullopt, "twolines"},
        {"long_description", file("\"description\": \"" + std::string(600, 'd') + "\""), std::nullopt,
         std::string(500, 'd')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = st::parse(c.text);
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(got->name, c.template_name);
        EXPECT_EQ(got->description, c.description);
        // None of these rows sets anything in a section, so name and description must leave the
        // look alone.
        EXPECT_EQ(got->look, st::SlideLook{});
    }

    // Sections merge into the defaults; a look always prepares its previews.
    const auto merged = st::parse(file(R"("playback": {"slideDuration": 9, "preparePreviews": false},
                                          "layout": {"zoomToFill": true})"));
    ASSERT_TRUE(merged) << merged.error().message;
    EXPECT_EQ(merged->look.playback.slide_duration, 9.0);
    // The text asks for false and is overruled without an error.
    EXPECT_TRUE(merged->look.playback.prepare_previews);
    EXPECT_TRUE(merged->look.layout.zoom_to_fill);
    EXPECT_EQ(merged->look.overlays, st::SlideLook{}.overlays);
}

// The limit is inclusive and the same for text in memory and for files. 256 KB here means 256 *
// 1024 = 262144 bytes, so one more makes the 262145 in the message.
TEST(SlideTemplateFiles, SizeLimitInTheReaderAndFromDisk) {
    zorva_test::TempDir dir;
    const std::string body = file("");
    // Padded with spaces, which JSON allows after the object, so that the two texts differ in
    // length alone and a failure can't come from their content.
    const std::string at_limit = body + std::string(st::MAX_FILE_BYTES - body.size(), ' ');
    EXPECT_TRUE(st::parse(at_limit));
    EXPECT_EQ(st::parse(at_limit + " ").error().message, "262145 bytes is too large for a slideshow template (at most 256 KB)");
    put(dir / "limit.json", at_limit);
    put(dir / "over.json", at_limit + " ");
    EXPECT_TRUE(st::read_file(dir / "limit.json"));
    // From disk the same message appears with the path in front of it.
    EXPECT_EQ(st::read_file(dir / "over.json").error().message,
              (dir / "over.json").string() + ": 262145 bytes is too large for a slideshow template (at most 256 KB)");
}

// A file without a name of its own takes one from its file name, minus the extension; a name
// inside the file wins over that.
TEST(SlideTemplateFiles, ReadFileNamesPathsAndTakesNamesFromThem) {
    zorva_test::TempDir dir;
    put(dir / "Trip Notes.json", file(""));
    put(dir / "named.json", file(R"("name": "Inside")"));
    put(dir / "!!!.json", file(""));
    put(dir / "broken.json", file(R"("version": 2)"));
    // 70 + 2 + 30 = 102 characters. A name taken from the path is cut to 80 where one in the file
    // would be refused, leaving 70 + 2 + 8; the two spaces inside it are kept.
    const std::string long_stem = std::string(70, 'a') + "  " + std::string(30, 'b');
    put(dir / (long_stem + ".json"), file(""));
    put(dir / "line\nbreak.json", file(""));
    // Opening a FIFO for reading normally blocks until something writes to it, so the kind of file
    // has to be tested before it is opened, or this test would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.json");

    struct Case {
        std::string file;
        std::optional<std::string> name;
    };
    const Case named[] = {
        {"Trip Notes.json", "Trip Notes"},
        {"named.json", "Inside"},
        {"!!!.json", "!!!"},
        {long_stem + ".json", std::string(70, 'a') + "  " + std::string(8, 'b')},
        {"line\nbreak.json", "linebreak"},  // cleaned of its control character
    };
    for (const Case& c : named) {
        SCOPED_TRACE(c.file);
        const auto got = st::read_file(dir / c.file);
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(got->name, c.name);
    }
    // The messages are expected to carry the full path as given, so the comparisons below need the
    // folder in front.
    const std::string base = dir.path().string() + "/";
    EXPECT_EQ(st::read_file(dir / "fifo.json").error().message, base + "fifo.json: not a file");
    EXPECT_EQ(st::read_file(dir / "folder.json").error().message, base + "folder.json: not a file");
    // Compared up to the colon only; the reason after it is left open.
    EXPECT_TRUE(st::read_file(dir / "missing.json").error().message.starts_with(base + "missing.json: "));
    // The text in this file gives `version` twice, as file already supplies one. The expected
    // message is taken from parse itself, so the test pins just the path in front of it and not
    // how the repeated key is judged.
    EXPECT_EQ(st::read_file(dir / "broken.json").error().message,
              base + "broken.json: " + st::parse(file(R"("version": 2)")).error().message);
}

// Each built-in must come through writing and reading unchanged, and a Python script then checks
// the files on disk. Order matters, since the later checks pick templates by index.
TEST(SlideTemplateFiles, BuiltinsParseAndWriteTheirCanonicalForm) {
    const auto list = st::builtins();
    struct Want {
        std::string id, name;
    };
    const Want want[] = {{"builtin:plain-black", "Plain Black"},
                         {"builtin:gallery-wall", "Gallery Wall"},
                         {"builtin:edge-to-edge", "Edge to Edge"},
                         {"builtin:cinema-wide", "Cinema Wide"},
                         {"builtin:shooting-data", "Shooting Data"}};
    // Must stop the test on a mismatch, because the loop and the checks after it index both lists.
    ASSERT_EQ(list.size(), std::size(want));
    // Declared outside the loop, because the folder and its files have to last until the Python
    // script has run.
    zorva_test::TempDir dir;
    std::string paths;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& t = *list[i];
        SCOPED_TRACE(t.id);
        EXPECT_EQ(t.id, want[i].id);
        EXPECT_EQ(t.name, want[i].name);
        EXPECT_TRUE(t.builtin);
        EXPECT_FALSE(t.path);
        EXPECT_FALSE(t.description.empty());
        // Goes through text and not straight from the document, so that what is compared is what a
        // reader would get from a file.
        const std::string text = st::text_of(st::doc(t.name, t.description, t.look));
        const auto again = st::parse(text);
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(again->look, t.look);
        EXPECT_EQ(again->name, t.name);
        EXPECT_EQ(again->description, t.description);
        const fs::path path = dir / (std::to_string(i) + ".json");
        ASSERT_TRUE(st::write_json(path, st::doc(t.name, t.description, t.look)));
        // Quoted one by one and joined with spaces, since the script receives them as one line of
        // arguments. It prints a line per file, so its output follows the order of this loop.
        paths += " '" + path.string() + "'";
    }
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/template_canonical.py", paths, out));
    EXPECT_EQ(out, "ok Plain Black\nok Gallery Wall\nok Edge to Edge\nok Cinema Wide\nok Shooting Data\n");

    // What the table gives them, beyond the defaults.
    const auto& cinema = list[3]->look;
    // The parentheses keep the comma of the array type from splitting the macro's arguments.
    EXPECT_EQ(cinema.playback.fade_color, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_FALSE(cinema.playback.repeat);
    EXPECT_TRUE(cinema.titles.ending.enabled);
    EXPECT_EQ(cinema.titles.ending.duration, 3.0);
    // Stops the test if the count is off, since the next line reads the first text.
    ASSERT_EQ(list[4]->look.overlays.texts.size(), 2u);
    EXPECT_EQ(list[4]->look.overlays.texts[0].text, "{exposure}   ISO {iso}   {focal}");
    EXPECT_TRUE(list[1]->look.overlays.rating_stars.enabled);
    // The first built-in is the defaults under a name, so a changed default changes this template
    // as well.
    EXPECT_EQ(list[0]->look, st::SlideLook{});
}

TEST(SlideTemplateFiles, WrittenFilesHaveSortedKeysAndNoDescriptionWhenEmpty) {
    zorva_test::TempDir dir;
    // Neither folder exists yet, so write_json has to create both on the way.
    const fs::path path = dir / "made" / "deeper" / "Mine.json";
    ASSERT_TRUE(st::write_json(path, st::doc("Mine", "", st::SlideLook{})));
    // Binary mode, so that the bytes are seen as written and the check for a final line break
    // means something on platforms that translate them.
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_FALSE(text.ends_with("\n"));
    const json value = zorva::json::parse_text(text);
    EXPECT_FALSE(value.contains("description"));
    // A look prepares its previews whatever a file says, so the key is left out when writing.
    EXPECT_FALSE(value["playback"].contains("preparePreviews"));
    std::vector<std::string> keys;
    // nlohmann::json returns its keys sorted, so this list settles which keys there are. Their
    // order in the file, and the indent of two spaces, is what the check on the raw text below
    // looks at.
    for (const auto& [k, _] : value.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "layout", "name", "overlays", "playback", "titles", "version"}));
    EXPECT_TRUE(text.starts_with("{\n  \"format\": \"zorva.slideshowTemplate\",\n  \"layout\": {\n    \"")) << text;

    // A folder that can't be made is named in the message.
    put(dir / "plain", "a file");
    // "plain" is a file, so no folder of that name can be made for x.json. The message must start
    // with the path of that folder, not with that of the file to be written.
    const auto refused = st::write_json(dir / "plain" / "x.json", st::doc("x", "", st::SlideLook{}));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with((dir / "plain").string() + ": ")) << refused.error().message;
}

}  // namespace
}  // namespace slide_template_files
