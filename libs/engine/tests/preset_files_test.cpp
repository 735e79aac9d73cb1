// Preset files written and read back (checked by Python's json module), every shape and
// refusal of the reader in one table, and the candidate files of folders given to an import.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/presets/files.h"
#include "zorva/json/value_dump.h"

namespace preset_files {
namespace {

namespace fs = std::filesystem;
namespace presets = zorva::engine::presets;
using nlohmann::json;
using zorva::develop::presets::Preset;

// The text of a value tells 7200 from 7200.0, which nlohmann's == does not.
std::string text_of(const json& value) { return zorva::json::dump_text(value); }

// Leaves `builtin` at its default, which is what separates these presets from the ones
// `presets::builtin()` returns.
Preset user_preset(std::string id, std::string name, std::string group, json settings, bool favorite) {
    Preset p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.group = std::move(group);
    p.settings = std::move(settings);
    p.favorite = favorite;
    return p;
}

// A list that strains the writer: built-in presets, one of them a favourite, followed by three
// user presets with awkward names and settings. Two of its flags are therefore set at the front,
// and the written file must show neither.
std::vector<Preset> builtins_and_users() {
    std::vector<Preset> list = presets::builtin();
    list.front().favorite = true;
    // Accented Latin text in name and group, and a whole number next to a fraction, which must
    // keep their own forms in the text.
    list.push_back(user_preset("user.creme", "Crème brûlée", "Süße Töne",
                               json{{"light", {{"exposure", 0.25}, {"contrast", -7}}}, {"treatment", "bw"}}, true));
    // Characters of three and four bytes in UTF-8, the emoji lying beyond the 16-bit range, where
    // an escaping writer would need a surrogate pair. The empty array must survive as an array.
    list.push_back(user_preset("user.yuyake", "夕焼け 🌅", "写真",
                               json{{"wb", {{"mode", "custom"}, {"temp", 6100.5}}}, {"curve", {{"master", json::array()}}}},
                               false));
    // Quotes and a backslash need escaping in the name. nlohmann's json keeps object keys sorted,
    // so "alpha" comes before "zeta" in the stored settings whatever order is given here.
    list.push_back(user_preset("user.quoted", "Say \"cheese\" \\ now", "Ελληνικά",
                               json{{"zeta", json::object()}, {"alpha", {{"b", 1}, {"a", {1.5, 2, -0.125}}}}}, false));
    return list;
}

TEST(PresetFiles, WrittenTextIsPythonsOwnIndentedFormAndReadsBack) {
    const std::vector<Preset> list = builtins_and_users();
    // 41 built-in presets and the three above. Adding or removing a built-in preset changes this
    // count.
    ASSERT_EQ(list.size(), 44u);
    const std::string text = presets::to_bnpreset(list);
    // The text ends with the closing brace, as Python's `json.dumps` leaves it.
    EXPECT_NE(text.back(), '\n');
    // The header keys come in a fixed order. Sorted keys, as in a plain nlohmann object, would put
    // "presets" before "version".
    EXPECT_TRUE(text.starts_with("{\n  \"format\": \"brennil.preset\",\n  \"version\": 1,\n  \"presets\": [\n    {\n"))
        << text.substr(0, 120);

    zorva_test::TempDir tmp;
    const fs::path file = tmp / "all.bnpreset";
    zorva_test::write_text(file, text);
    std::string out;
    // The script loads the file and reports its text, its keys and its flags, so the format is
    // checked by a parser other than the program's own.
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/preset_file_dump.py",
                                       zorva_test::shell_quote(file), out));
    const json python = zorva::json::parse_text(out);
    EXPECT_EQ(python["text"].get<std::string>(), text);
    // Python keeps keys in file order and JSON arrays compare by position, so this and the loop
    // below check the order of the keys as well as their names.
    EXPECT_EQ(python["keys"], json({"format", "version", "presets"}));
    ASSERT_EQ(python["preset_keys"].size(), list.size());
    for (const json& keys : python["preset_keys"])
        EXPECT_EQ(keys, json({"id", "name", "group", "settings", "favorite", "builtin"}));
    // The front preset is both built in and a favourite in the list, so these values are false
    // because the writer clears them, not because they were false to begin with.
    for (const json& flags : python["flags"]) EXPECT_EQ(flags, json({false, false}));

    const auto read = presets::parse_preset_file(file, text);
    ASSERT_TRUE(read) << read.error();
    // Must stop the test on a mismatch, because the loop indexes both lists with the same counter.
    ASSERT_EQ(read->size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].id);
        EXPECT_EQ((*read)[i].id, list[i].id);
        EXPECT_EQ((*read)[i].name, list[i].name);
        EXPECT_EQ((*read)[i].group, list[i].group);
        EXPECT_EQ(text_of((*read)[i].settings), text_of(list[i].settings));
        // Holds for the favourites in the list too: a preset read from a file starts with neither
        // flag.
        EXPECT_FALSE((*read)[i].favorite);
        EXPECT_FALSE((*read)[i].builtin);
    }
}

TEST(PresetFiles, AnEmptyListAndTheSessionsFlagsLeftUntouched) {
    // An empty list stays on one line as `[]`, without a line break between the brackets.
    EXPECT_EQ(presets::to_bnpreset({}), "{\n  \"format\": \"brennil.preset\",\n  \"version\": 1,\n  \"presets\": []\n}");
    const std::vector<Preset> list = builtins_and_users();
    (void)presets::to_bnpreset(list);
    // The flags are cleared in the written text alone. An export must not cost the session its
    // favourites.
    EXPECT_TRUE(list.front().favorite);
    EXPECT_TRUE(list.front().builtin);
}

// A small XMP preset with one setting and neither name, group nor UUID.
const std::string XMP_PRESET =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" "
    "crs:Exposure2012=\"+0.50\"/></rdf:RDF></x:xmpmeta>";

// The three bytes of a UTF-8 byte order mark, kept as a string so that rows can put several in
// front of a file.
const std::string BOM = "\xEF\xBB\xBF";

// What a row expects of one preset. The settings are held as dumped text, so `1.0` and `1` count
// as different.
struct Read {
    std::string id, name, group, settings;
};

// One case of the reader. With `error` empty the file must read, and an empty `presets` then means
// zero presets, not "unchecked". The row "broken_json" is the exception, which the test picks out
// by its name. `kind` is compared only when reading fails.
struct Row {
    const char* what;
    fs::path path;
    std::string bytes;
    std::vector<Read> presets;  // when it reads
    std::string error;          // when it fails
    // A file that is no preset file is malformed; one of another program's format is one this
    // program does not read.
    zorva::base::ErrorKind kind = zorva::base::ErrorKind::Malformed;
};

// The table also marks the limits of the envelope: versions 1, 7 and 4294967295 are read, while
// -1, 4294967296 and 1.5 do not fit an unsigned 32-bit number and are refused. The format name
// must match exactly, including case, and repeated keys are errors. A bare list or a lone preset
// needs no envelope.
std::vector<Row> reader_rows() {
    // Leaves out `favorite` and `builtin`, so the rows using it also show that a preset reads
    // without them.
    const std::string file_of_one = R"({"format": "brennil.preset", "version": 1, "presets": [)"
                                    R"({"id": "user.a", "name": "A", "group": "G", "settings": {"light": {"exposure": 1.0}}}]})";
    const Read one{"user.a", "A", "G", R"({"light":{"exposure":1.0}})"};
    // The packet has no name, group or UUID, so the name is the file's stem, the group the
    // default, and the id is built from both: "Imported Presets" and "a" give
    // `user.xmp.imported-presets-a`. The three rows that share it thus need a path with the stem
    // "a".
    const Read from_xmp_a{"user.xmp.imported-presets-a", "a", "Imported Presets", R"({"light":{"exposure":0.5}})"};
    // The extension is looked at before the content. `.bnpreset` means JSON even if the text
    // starts with a tag, and `.xmp` in any case means XMP even if it holds JSON. For the other
    // names here, the first character after byte order marks and Unicode white space decides, `<`
    // meaning XMP. Names or groups made of blanks count as missing: the name falls back to the
    // stem, then to "Preset", and the group to "Imported Presets".
    return {
        {"bnpreset_starting_with_a_tag", "a.bnpreset", XMP_PRESET, {},
         "not a preset file: malformed JSON (The JSON document has an improper structure: missing or superfluous "
         "commas, braces, missing keys, etc.) at line 1 column 0"},
        {"text_file_starting_with_a_tag", "a.txt", XMP_PRESET, {from_xmp_a}, ""},
        {"no_extension_starting_with_a_tag", "a", XMP_PRESET, {from_xmp_a}, ""},
        {"tag_after_unicode_white_space", "a.json", "\u3000\u00a0\n\t " + XMP_PRESET, {from_xmp_a}, ""},
        {"capital_xmp_holding_json", "A.XMP", file_of_one, {}, "no develop settings in this XMP file"},
        {"xmp_extension_holding_nothing", "p.xmp", "", {}, "no develop settings in this XMP file"},
        {"one_byte_order_mark", "p.bnpreset", BOM + file_of_one, {one}, ""},
        {"three_byte_order_marks", "p.bnpreset", BOM + BOM + BOM + file_of_one, {one}, ""},
        {"byte_order_marks_before_a_tag", "a.txt", BOM + BOM + XMP_PRESET, {from_xmp_a}, ""},
        {"bare_list", "l.json",
         R"([{"id": "x", "name": "X", "group": "G", "settings": {}}, ["y", "Y", "H", {"a": 2}]])",
         {{"x", "X", "G", "{}"}, {"y", "Y", "H", R"({"a":2})"}}, ""},
        {"lone_preset", "dusk.bnpreset", R"({"id": "", "name": "Dusk", "group": "", "settings": {}})",
         {{"", "Dusk", "Imported Presets", "{}"}}, ""},
        {"flags_and_other_keys", "f.bnpreset",
         R"({"format": "brennil.preset", "version": 7, "extra": [1], "presets": [)"
         R"({"id": "i", "name": "N", "group": "G", "settings": {}, "favorite": true, "builtin": true, "x": 1}]})",
         {{"i", "N", "G", "{}"}}, ""},
        {"no_format", "p.bnpreset", R"({"version": 1, "presets": []})", {}, "missing field `format`"},
        {"no_version", "p.bnpreset", R"({"format": "brennil.preset", "presets": []})", {}, "missing field `version`"},
        {"version_below_zero", "p.bnpreset", R"({"format": "brennil.preset", "version": -1, "presets": []})", {},
         "invalid value: integer `-1`, expected u32"},
        {"version_past_32_bits", "p.bnpreset", R"({"format": "brennil.preset", "version": 4294967296, "presets": []})",
         {}, "invalid value: integer `4294967296`, expected u32"},
        {"version_not_whole", "p.bnpreset", R"({"format": "brennil.preset", "version": 1.5, "presets": []})", {},
         "invalid type: floating point `1.5`, expected u32"},
        {"largest_version", "p.bnpreset", R"({"format": "brennil.preset", "version": 4294967295, "presets": []})", {},
         ""},
        {"format_of_another_case", "p.bnpreset", R"({"format": "Brennil.preset", "version": 1, "presets": []})", {},
         "unknown preset format `Brennil.preset`", zorva::base::ErrorKind::Unsupported},
        {"format_of_another_program", "p.bnpreset", R"({"format": "other", "version": 1, "presets": []})", {},
         "unknown preset format `other`", zorva::base::ErrorKind::Unsupported},
        {"format_not_a_string", "p.bnpreset", R"({"format": 1, "version": 1, "presets": []})", {},
         "invalid type: integer `1`, expected a string"},
        {"format_twice", "p.bnpreset",
         R"({"format": "brennil.preset", "format": "brennil.preset", "version": 1, "presets": []})", {},
         "duplicate field `format`"},
        {"settings_an_array", "p.bnpreset",
         R"([{"id": "a", "name": "Fine", "group": "", "settings": {}}, {"id": "b", "name": "Arr", "group": "", "settings": [1]}])",
         {}, "preset `Arr` has no settings object"},
        {"settings_a_string_without_a_name", "p.bnpreset", R"({"id": "b", "name": "", "group": "", "settings": "x"})",
         {}, "preset `` has no settings object"},
        {"settings_null", "p.bnpreset", R"({"id": "b", "name": "N", "group": "", "settings": null})", {},
         "preset `N` has no settings object"},
        {"element_without_settings", "p.bnpreset", R"([{"id": "b", "name": "N", "group": ""}])", {},
         "missing field `settings`"},
        {"preset_key_twice", "p.bnpreset", R"({"id": "b", "id": "c", "name": "N", "group": "", "settings": {}})", {},
         "duplicate field `id`"},
        {"a_number", "p.bnpreset", "42", {}, "invalid type: integer `42`, expected struct Preset"},
        {"broken_json", "p.bnpreset", "{\"format\": ", {}, ""},
        {"blank_name_takes_the_stem", "Warm Looks.bnpreset", R"([{"id": "w", "name": "   ", "group": " \t", "settings": {}}])",
         {{"w", "Warm Looks", "Imported Presets", "{}"}}, ""},
        {"name_of_unicode_blanks", "Nuit.v2.bnpreset", R"([{"id": "w", "name": "\u2003\u00a0", "group": "G", "settings": {}}])",
         {{"w", "Nuit.v2", "G", "{}"}}, ""},
        {"no_stem_in_the_path", "", R"([{"id": "w", "name": "", "group": "G", "settings": {}}])", {{"w", "Preset", "G", "{}"}},
         ""},
        {"a_folder_path", "/tmp/", R"([{"id": "w", "name": "", "group": "G", "settings": {}}])",
         {{"w", "Preset", "G", "{}"}}, ""},
        {"stem_not_utf8", "caf\xE9.bnpreset", R"([{"id": "w", "name": "", "group": "G", "settings": {}}])",
         {{"w", "caf\uFFFD", "G", "{}"}}, ""},
        {"content_not_utf8", "p.bnpreset", "[{\"id\": \"w\", \"name\": \"a\xFF\", \"group\": \"G\", \"settings\": {}}]",
         {{"w", "a\uFFFD", "G", "{}"}}, ""},
        {"empty_presets_array", "p.bnpreset", R"({"format": "brennil.preset", "version": 1, "presets": []})", {}, ""},
        {"empty_top_level_array", "p.bnpreset", " [ ] ", {}, ""},
    };
}

TEST(PresetFiles, ReaderShapesAndRefusals) {
    for (const Row& row : reader_rows()) {
        SCOPED_TRACE(row.what);
        // The content comes from the row, not from disk. The path serves for its extension and
        // stem, so it need not exist.
        const auto read = presets::parse_preset_file(row.path, row.bytes);
        // Has to come before the check for an empty error, since this row leaves `error` empty and
        // would otherwise be expected to read. Only the fixed parts of the message are checked,
        // leaving the parser's own words and the column open.
        if (std::string_view(row.what) == "broken_json") {
            ASSERT_FALSE(read);
            EXPECT_TRUE(read.error().message.starts_with("not a preset file: ")) << read.error();
            EXPECT_NE(read.error().message.find(" at line 1 column "), std::string::npos) << read.error();
            EXPECT_EQ(read.error().kind, row.kind);
            continue;
        }
        if (!row.error.empty()) {
            // On an unexpected success the count of presets is printed, as there is no error to
            // show.
            ASSERT_FALSE(read) << "read " << read->size() << " presets";
            EXPECT_EQ(read.error().message, row.error);
            // Tells a damaged file from one of an unknown format: the two rows with a foreign
            // format name expect `Unsupported`, the others keep the default.
            EXPECT_EQ(read.error().kind, row.kind);
            continue;
        }
        ASSERT_TRUE(read) << read.error();
        // Guards the indexing below. Like the other ASSERTs in this loop it ends the whole test,
        // so rows after a failing one are not run.
        ASSERT_EQ(read->size(), row.presets.size());
        for (std::size_t i = 0; i < read->size(); ++i) {
            const Preset& got = (*read)[i];
            EXPECT_EQ(got.id, row.presets[i].id);
            EXPECT_EQ(got.name, row.presets[i].name);
            EXPECT_EQ(got.group, row.presets[i].group);
            EXPECT_EQ(text_of(got.settings), row.presets[i].settings);
            // The row "flags_and_other_keys" sets both to true in its file, and they must still
            // come out false.
            EXPECT_FALSE(got.favorite);
            EXPECT_FALSE(got.builtin);
        }
    }
}

// --- the paths of an import

void touch(const fs::path& file) {
    // The content is no valid preset. That is enough here, because the walk picks files by name
    // and leaves reading them to the import.
    fs::create_directories(file.parent_path());
    zorva_test::write_text(file, "x");
}

// Full paths in the order given, so the names must be listed in the walk order a test expects.
std::vector<std::string> below(const fs::path& root, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back((root / n).string());
    return out;
}

TEST(PresetFiles, AFolderExpandsToItsPresetFilesInWalkOrder) {
    zorva_test::TempDir tmp;
    const fs::path root = tmp / "in";
    // Created out of order to show that the walk sorts. Files and folders are sorted together by
    // byte value: "A.ZIP" comes before "a", and the content of "a" before "b.xmp". The hidden file
    // and the text file drop out.
    for (const char* name : {"b.xmp", ".hidden.xmp", "c.txt", "A.ZIP", "a/z.lrtemplate"}) touch(root / name);
    EXPECT_EQ(presets::expand_preset_paths(std::vector<std::string>{root.string()}),
              below(root, {"A.ZIP", "a/z.lrtemplate", "b.xmp"}));

    // Every kind the import reads, in any case; hidden folders and other files left out.
    const fs::path kinds = tmp / "kinds";
    // The near misses: "9.xmp.bak" ends in another extension, and "xmp" has none at all. "d.xmp"
    // is a folder despite its name, so it is walked and its file listed, not the folder itself.
    for (const char* name : {"1.Xmp", "2.lmp", "3.BNPRESET", "4.bneffect", "5.mplumpack", "6.LrTemplate", "7.zip",
                             "8.cube", "9.xmp.bak", "xmp", ".h/in-hidden.xmp", "d.xmp/inner.bnpreset"})
        touch(kinds / name);
    EXPECT_EQ(presets::expand_preset_paths(std::vector<std::string>{kinds.string()}),
              below(kinds, {"1.Xmp", "2.lmp", "3.BNPRESET", "4.bneffect", "5.mplumpack", "6.LrTemplate", "7.zip",
                            "d.xmp/inner.bnpreset"}));
}

TEST(PresetFiles, PathsThatAreNoFolderPassUnchangedInTheirOrder) {
    zorva_test::TempDir tmp;
    touch(tmp / ".secret.xmp");
    touch(tmp / "notes.txt");
    touch(tmp / "dir" / "x.xmp");
    // A hidden file, a text file, a missing file and an empty string, none of which a folder walk
    // would yield. Given directly they must pass through, so that the import can report on them
    // instead of dropping them silently.
    const std::vector<std::string> given{(tmp / "notes.txt").string(), (tmp / "nothing-here.xmp").string(),
                                         (tmp / "dir").string(), (tmp / ".secret.xmp").string(), "", "relative/gone"};
    // The folder at index 2 is replaced in its own place by the one file it holds, and the entries
    // after it keep their order.
    EXPECT_EQ(presets::expand_preset_paths(given),
              (std::vector<std::string>{given[0], given[1], (tmp / "dir" / "x.xmp").string(), given[3], "", given[5]}));
    EXPECT_TRUE(presets::expand_preset_paths({}).empty());
}

// Links inside a chosen folder are followed once per folder they lead to; a link out of it
// is not followed (a link to a file is a file, wherever it points).
TEST(PresetFiles, LinksInAFolderAreFollowedOncePerFolderAndNeverOutOfIt) {
    zorva_test::TempDir tmp;
    // `outside` lies beside the root, not below it, so links to it lead out of the chosen folder.
    const fs::path root = tmp / "in", outside = tmp / "outside";
    touch(root / "a" / "p.xmp");
    touch(outside / "o.bnpreset");
    // Leads from a subfolder back to the root. Followed without a record of the folders reached,
    // it would be walked round and round; here it adds no path at all.
    fs::create_directory_symlink(root, root / "a" / "loop");
    fs::create_directory_symlink(outside, root / "l1");
    fs::create_directory_symlink(outside, root / "l2");
    // Both lead to "a", inside the root. The first in sorted order is followed and lists
    // `m1/p.xmp`, although "a" was walked as a real folder before it. The second leads to a folder
    // already reached through a link and adds nothing.
    fs::create_directory_symlink(root / "a", root / "m1");
    fs::create_directory_symlink(root / "a", root / "m2");
    // Listed under the link's own name, so it is the link's extension `.xmp` that counts, not the
    // `.bnpreset` of its target.
    fs::create_symlink(outside / "o.bnpreset", root / "file-link.xmp");
    // A link given directly is walked as the folder it names.
    fs::create_directory_symlink(outside, tmp / "given-link");
    // Paths keep the names they were reached by: `m1` and `given-link` stay in the results instead
    // of being resolved. The file in `outside` appears through the link given directly, and not
    // through `l1` or `l2`.
    EXPECT_EQ(presets::expand_preset_paths(std::vector<std::string>{root.string(), (tmp / "given-link").string()}),
              (std::vector<std::string>{(root / "a" / "p.xmp").string(), (root / "file-link.xmp").string(),
                                        (root / "m1" / "p.xmp").string(),
                                        (tmp / "given-link" / "o.bnpreset").string()}));
}

TEST(PresetFiles, FilesThirtyTwoLevelsDownAreFoundAndThirtyThreeNot) {
    zorva_test::TempDir tmp;
    fs::path folder = tmp / "in";
    std::vector<std::string> expected;
    // Level 1 is the file in the chosen folder itself, so level 32 lies 31 subfolders down and
    // level 33 lies 32 down. The file of level 33 is created as well, which makes its absence from
    // the result the work of the depth limit.
    for (int level = 1; level <= 33; ++level) {
        const fs::path file = folder / ("at-" + std::to_string(level) + ".xmp");
        touch(file);
        if (level <= 32) expected.push_back(file.string());
        // Moves down one folder for the next round, after this level's path has been used.
        folder /= "d";
    }
    // Each folder's file sorts before its subfolder "d", so the walk meets them top down.
    EXPECT_EQ(presets::expand_preset_paths(std::vector<std::string>{(tmp / "in").string()}), expected);
}

}  // namespace
}  // namespace preset_files
