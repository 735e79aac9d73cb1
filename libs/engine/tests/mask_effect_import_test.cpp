// Importing mask-effect presets: folder trees, archives written by Python's zipfile, the
// groups folders and divider presets give, dry runs, what is stored and saved, and files
// that must not hang or grow the walk (FIFOs, devices, folders linking to themselves).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "in_child.h"
#include "library_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"

namespace mask_import {
namespace {

namespace fs = std::filesystem;
namespace fx = zorva::engine::cmd::mask_effects;
namespace files = zorva::engine::cmd::mask_effect_files;
using nlohmann::json;
using zorva::engine::Session;

// Expected for a path given by name that holds no preset: the plain text loose.txt, and big.zip,
// whose one member is past the size budget. A text file met while walking a folder gets no such
// row.
constexpr const char* NOT_LOCAL = "not a local adjustment preset";

// A Lightroom local template; without values it is empty, as divider presets are.
std::string mi_template(const std::string& title, const std::string& values = "") {
    // The title sits behind a translation key, so templates written here also exercise the
    // stripping of that key. The key ends at the first equals sign: "$$$/Presets/T=20 === Color
    // ===" is expected back as "20 === Color ===", with its own equals signs whole.
    return "s = {\n\ttitle = ZSTR \"$$$/Presets/T=" + title + "\",\n\ttype = \"LocalizedAdjustmentPreset\",\n\tvalue = {" +
           values + "},\n\tversion = 0,\n}\n";
}

// Settings go in as attributes of one self-closing rdf:Description. Nothing is escaped, so attrs
// must already be well-formed name="value" pairs using the crs prefix.
std::string mi_xmp(const std::string& attrs) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" " +
           attrs + "/></rdf:RDF></x:xmpmeta>";
}

// The nested braces make "effects" an array holding one object; with one brace pair fewer,
// nlohmann::json would build an object there instead of a list.
std::string mi_effect_file(const std::string& name, const std::string& group) {
    return zorva::json::dump_text(json{{"effects", {{{"name", name}, {"adjust", {{"exposure", 0.5}}}, {"group", group}}}}});
}

// Parent folders are made first, so one call can plant a file at any depth and the tests can list
// a whole tree line by line.
void mi_put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    zorva_test::write_text(p, text);
}

// Failure pairs as the reply writes them.
json mi_failures(const std::vector<std::pair<std::string, std::string>>& rows) {
    // Starts as an empty array rather than null, so that an empty list of rows equals a reply's
    // [].
    json out = json::array();
    for (const auto& [file, message] : rows) out.push_back(json::array({file, message}));
    return out;
}

// An archive member for the zip writer: [name, content].
json mi_member(const std::string& name, const json& content) { return json::array({name, content}); }

// Gives "ok" for a success, so it can be called on either outcome: streamed behind an ASSERT_TRUE,
// or compared with an expected message, where an unexpected success then shows as "ok".
std::string mi_error(const zorva::engine::cmd::Outcome& r) { return r ? "ok" : r.error().message(); }

// [name, group] of each imported preset, in order.
json mi_named(const json& reply) {
    json out = json::array();
    // Because out is an array, the two-item list is appended as one [name, group] pair; on an
    // object the same push_back would add a key.
    for (const auto& row : reply["imported"]) out.push_back({row["name"], row["group"]});
    return out;
}

// Checks the three rules behind grouping as plain functions, without a session or files: which
// names are dividers, which number a name starts with, and which group a folder path gives.
TEST(MaskEffectImport, DividerTitlesLeadingNumbersAndFolderGroups) {
    // The default exposure of 0 leaves the effect without settings, which a divider needs to be;
    // passing another value turns the same name into an ordinary preset.
    const auto titled = [](std::string name, double exposure = 0) {
        fx::MaskEffect e;
        e.name = std::move(name);
        e.adjust.exposure = exposure;
        return files::divider_title(e);
    };
    const std::vector<std::pair<std::string, std::optional<std::string>>> dividers{
        {"10 ----- DETAIL ----- 10", "Detail"},
        {"20 === Color & Tone ===", "Color & Tone"},
        {"05 --- 2024 Looks ---", "Looks"},
        {"-- Skin --", std::nullopt},
        {"\u2014\u2014\u2014\u2014", std::nullopt},
        {"### \u00c9T\u00c9   NUIT ###", "\u00c9t\u00e9 Nuit"},
        {"\u2022\u2022\u2022 caf\u00e9 BAR \u2022\u2022\u2022", "caf\u00e9 BAR"},
        {"~~~12~~~", std::nullopt},
        {"x...y", "x y"},
        {"X...Y 2", "X Y"},
        {"Plain", std::nullopt},
    };
    for (const auto& [name, title] : dividers) EXPECT_EQ(titled(name), title) << name;
    // The name alone doesn't make a divider: with exposure 0.5 the same title belongs to a real
    // preset, which must be imported and not used as a heading.
    EXPECT_EQ(titled("10 ----- DETAIL ----- 10", 0.5), std::nullopt);

    // Leading spaces are skipped and zeros read as usual, so "007 Film" is 7, but a sign or a
    // letter in front means no number. A long run is cut to its first 18 digits, which fit in 64
    // bits whatever they are, so the 20-digit name yields 123456789012345678 and can't overflow.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> numbers{
        {"007 Film", 7}, {"  42 x", 42}, {"+5 Up", std::nullopt}, {"A1", std::nullopt}, {"", std::nullopt},
        {"12345678901234567890 Long", 123456789012345678ULL},
    };
    for (const auto& [name, n] : numbers) EXPECT_EQ(files::leading_number(name), n) << name;

    // The last folder name that says something wins. Generic names such as "Local Adjustment
    // Presets" or "Camera Raw" are passed over for their parent, so "Kits/Local Adjustment
    // Presets" gives "Kits"; if nothing else is left there is no group. The whole name must be
    // generic, so "My Brushes" stays. Both slash directions, doubled slashes and a trailing one
    // are accepted.
    const std::vector<std::pair<std::string, std::optional<std::string>>> folders{
        {"Kits/Local Adjustment Presets/Portrait", "Portrait"},
        {"Kits/Local Adjustment Presets", "Kits"},
        {"Brush Effects", std::nullopt},
        {"Travel/Brush Effects", "Travel"},
        {"My Brushes", "My Brushes"},
        {"Camera Raw", std::nullopt},
        {"Portrait\\Camera Raw\\", "Portrait"},
        {"Soft//Local Corrections", "Soft"},
        {"Skin Pack", "Skin Pack"},
        {"Lightroom Presets", std::nullopt},
        {"Masks/\u2014", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [dir, group] : folders) EXPECT_EQ(files::effect_group_from_dir(dir), group) << dir;
}

// A chosen folder of Lightroom templates with dividers, an own file, a Camera Raw preset with
// its group, things to skip and a refused template, beside a named text file and a path that
// names nothing.
class ImportTree : public ::testing::Test {
protected:
    // Runs afresh for each test, so a test may add or erase keys in params without affecting the
    // next one.
    void SetUp() override {
        const fs::path kits = tmp / "Kits";
        // The generic folder in the middle is not used; the group is "Portrait". Texture has a
        // mapping, grain has none and must come back under "unmapped" while its value is kept.
        mi_put(kits / "Local Adjustment Presets" / "Portrait" / "a.lrtemplate", mi_template("Smooth", "texture = -0.3, grain = 5"));
        const fs::path d = kits / "Dividers";
        // Number 5 comes before the first divider, 10, so this preset keeps the folder's group,
        // "Dividers".
        mi_put(d / "05 intro.lrtemplate", mi_template("05 Intro", "clarity = 0.1"));
        // Heads the numbers from 10 up to the next divider, 20: 11 and 15 land in "Detail", 21 in
        // "Color".
        mi_put(d / "10 detail.lrtemplate", mi_template("10 ----- DETAIL ----- 10"));
        mi_put(d / "11 sharpen.lrtemplate", mi_template("11 Sharpen", "sharpness = 0.2"));
        mi_put(d / "15 soft.lrtemplate", mi_template("15 Soft", "clarity = -0.2"));
        mi_put(d / "20 color.lrtemplate", mi_template("20 === Color ===", ""));
        // The extension in capitals must be recognised as well.
        mi_put(d / "21 warm.LRTEMPLATE", mi_template("21 Warm", "temperature = 0.1"));
        // Without a leading number a preset falls under no divider, even though it is read after
        // both of them.
        mi_put(d / "plain.lrtemplate", mi_template("Plain", "exposure = 0.1"));
        // A divider reaches no further than its own folder: 30 is above 20, yet this one gets
        // "Other", not "Color".
        mi_put(kits / "Other" / "30 late.lrtemplate", mi_template("30 Late", "exposure = -0.1"));
        // A group written in the file wins over the folder it lies in.
        mi_put(kits / "Own.bneffect", mi_effect_file("Fx", "Own Group"));
        // Declares itself a local preset but has no table of values, so it is reported as failed
        // rather than passed over.
        mi_put(kits / "bad.lrtemplate", "s = { type = \"LocalizedAdjustmentPreset\", value = 5 }");
        // Well-formed XMP with a develop setting and no local one. Met in a folder walk, it must
        // appear in none of the reply's lists.
        mi_put(kits / "broken.xmp", mi_xmp("crs:Exposure2012=\"1\""));
        mi_put(kits / "grouped.xmp", mi_xmp("crs:Name=\"Brought\" crs:Group=\"Carried\" crs:LocalDehaze=\"0.3\""));
        // The same content as loose.txt below. Inside a walked folder it is ignored; named
        // directly it becomes a failure, since someone asked for that very file.
        mi_put(kits / "notes.txt", "not a preset");
        mi_put(tmp / "loose.txt", "not a preset");
        // The 7 is no string and is skipped without an error. "path" and "paths" may be given
        // together, and the single path is read after the list, which the order of the failures
        // shows.
        params = {{"paths", {(tmp / "Kits").string(), 7, (tmp / "loose.txt").string()}},
                  {"path", (tmp / "nothing.xmp").string()}};
    }
    // Full path as text, the form in which the reply's "file" values are compared.
    std::string at(const std::string& rel) const { return (tmp / rel).string(); }

    zorva_test::TempDir tmp;
    json params;
};

// Runs the whole tree through the command once and checks the reply row by row, then what the
// session holds afterwards.
TEST_F(ImportTree, GroupsByFoldersAndDividersAndReportsInReadingOrder) {
    Session s;
    const auto r = s.execute("mask.importEffects", params);
    ASSERT_TRUE(r) << mi_error(r);
    // nlohmann::json hands out keys in sorted order, so this proves that the reply has exactly
    // these three keys and says nothing about the order they were set in.
    std::vector<std::string> keys;
    for (const auto& [k, v] : r->items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"dividers", "failed", "imported"}));
    // Subfolders come in name order, and the files lying directly in Kits follow them, which puts
    // "Fx" and "Brought" last.
    EXPECT_EQ(mi_named(*r), zorva::json::parse_text(R"([["05 Intro","Dividers"],["11 Sharpen","Detail"],["15 Soft","Detail"],
        ["21 Warm","Color"],["Plain","Dividers"],["Smooth","Portrait"],["30 Late","Other"],["Fx","Own Group"],
        ["Brought","Carried"]])"));
    // Compares a complete row: the label "Grain" is listed, while texture, which was mapped, is
    // not.
    EXPECT_EQ((*r)["imported"][5],
              (json{{"file", at("Kits/Local Adjustment Presets/Portrait/a.lrtemplate")}, {"group", "Portrait"},
                    {"name", "Smooth"}, {"unmapped", {"Grain"}}}));
    // Dividers are reported apart from the imported presets, each with the group title it gave and
    // its name unchanged.
    EXPECT_EQ((*r)["dividers"], (json{{{"file", at("Kits/Dividers/10 detail.lrtemplate")}, {"group", "Detail"},
                                       {"name", "10 ----- DETAIL ----- 10"}},
                                      {{"file", at("Kits/Dividers/20 color.lrtemplate")}, {"group", "Color"},
                                       {"name", "20 === Color ==="}}}));
    // Rows follow reading order: first the one from the folder walk, then the two paths given by
    // name. A missing file is reported with the system's own text for ENOENT.
    EXPECT_EQ((*r)["failed"], mi_failures({{at("Kits/bad.lrtemplate"), "no adjustments in this local preset"},
                                           {at("loose.txt"), NOT_LOCAL},
                                           {at("nothing.xmp"), std::generic_category().message(ENOENT)}}));
    // Stored in import order under the groups given; dividers are never stored.
    std::vector<std::pair<std::string, std::string>> stored;
    for (const auto& e : s.library.prefs.mask_effects) stored.emplace_back(e.name, e.group);
    // Nine stored presets match the nine imported rows, so neither the two dividers nor the failed
    // files got in.
    ASSERT_EQ(stored.size(), 9u);
    EXPECT_EQ(stored[1], (std::pair<std::string, std::string>{"11 Sharpen", "Detail"}));
    EXPECT_EQ(stored[8], (std::pair<std::string, std::string>{"Brought", "Carried"}));
    // Grain has no mapping, so its value is kept under the template's own lower-case key, as the
    // raw 5 and not scaled.
    EXPECT_EQ(*s.library.prefs.mask_effects[5].extra.at("grain"), json(5.0));
}

// Covers the two options of the command. Cases that store presets use sessions of their own,
// because an import adds to what the session already holds.
TEST_F(ImportTree, AnExplicitGroupAndDryRuns) {
    {
        Session s;
        // The surrounding spaces must be trimmed. An explicit group overrides folders, dividers
        // and even the groups written inside Own.bneffect and grouped.xmp.
        params["group"] = "  Portrait  ";
        const auto r = s.execute("mask.importEffects", params);
        ASSERT_TRUE(r) << mi_error(r);
        for (const auto& row : (*r)["imported"]) EXPECT_EQ(row["group"], "Portrait") << zorva::json::dump_text(row);
        // Dividers are still recognised and kept out of the import when their titles aren't needed
        // for grouping.
        EXPECT_EQ((*r)["dividers"].size(), 2u);
        for (const auto& e : s.library.prefs.mask_effects) EXPECT_EQ(e.group, "Portrait") << e.name;
    }
    // A blank text or a value that is no text counts as no group given. Row 1 is "11 Sharpen",
    // which then gets "Detail" from its divider again.
    for (const json& group : {json("   "), json(5)}) {
        Session s;
        params["group"] = group;
        const auto r = s.execute("mask.importEffects", params);
        ASSERT_TRUE(r) << mi_error(r);
        EXPECT_EQ((*r)["imported"][1]["group"], "Detail") << zorva::json::dump_text(group);
    }
    // Back to grouping by folders, so that the real and the dry reply below are compared over the
    // full set of rules.
    params.erase("group");

    samples::LibraryDir dir;
    // The real run needs no library folder, as just its reply is used. The dry one gets a folder
    // so that its prefs.json can be watched.
    Session real, dry;
    const auto real_r = real.execute("mask.importEffects", params);
    ASSERT_TRUE(real_r) << mi_error(real_r);
    dir.open(dry);
    // Shares its name with a preset in the tree. A real import would replace it, so a dry run that
    // stored anything would show here.
    fx::MaskEffect held;
    held.name = "15 Soft";
    dry.library.prefs.mask_effects = {held};
    // Saved beforehand so that prefs.json has known content to compare with after the dry run.
    ASSERT_TRUE(zorva::engine::LibraryFiles{dry}.save_prefs());
    const auto before = dir.text("prefs.json");
    params["dryRun"] = true;
    const auto dry_r = dry.execute("mask.importEffects", params);
    ASSERT_TRUE(dry_r) << mi_error(dry_r);
    // A dry run must answer exactly as the real import does, although this session already holds a
    // preset of the same name.
    EXPECT_EQ(*dry_r, *real_r);
    EXPECT_EQ(dir.text("prefs.json"), before);
    EXPECT_EQ(dry.library.prefs.mask_effects, std::vector<fx::MaskEffect>{held});
    // Only the boolean true is a dry run.
    params["dryRun"] = "true";
    ASSERT_TRUE(dry.execute("mask.importEffects", params));
    // Nine and not ten: the held "15 Soft" was replaced by the imported one.
    EXPECT_EQ(dry.library.prefs.mask_effects.size(), 9u);
}

// Follows one import into a list that already has entries: what is replaced, what is removed, and
// how often the preferences are written.
TEST(MaskEffectImport, ReplacesRemovesOldDividersSavesOnceAndMakesNoUndoStep) {
    zorva_test::TempDir tmp;
    mi_put(tmp / "p" / "10 d.lrtemplate", mi_template("10 ----- DETAIL ----- 10"));
    // The file name starts with 11 but the preset's title is plain "Soft". Numbers are taken from
    // the preset's name, so the divider doesn't claim it and it gets the folder group "p".
    mi_put(tmp / "p" / "11 a.lrtemplate", mi_template("Soft", "clarity = 0.5"));
    // Differs from "Soft" and the stored "SOFT" in case alone, so all three count as the same
    // preset.
    mi_put(tmp / "q" / "b.xmp", mi_xmp("crs:Name=\"soft\" crs:LocalClarity2012=\"-0.5\""));
    samples::LibraryDir dir;
    Session s;
    dir.open(s);
    const auto effect = [](std::string name, double exposure, bool favorite) {
        fx::MaskEffect e;
        e.name = std::move(name);
        e.adjust.exposure = exposure;
        e.favorite = favorite;
        return e;
    };
    // Left by an earlier import: the empty divider preset goes, one with settings stays.
    s.library.prefs.mask_effects = {effect("First", 1, false), effect("10 ----- Detail ----- 10", 0, false),
                                    effect("SOFT", 0.2, true), effect("10 ----- detail ----- 10", 0.3, false)};
    // Both counts are taken once the library is open and the list is filled, so the checks below
    // measure the import alone.
    const std::size_t steps = s.library.stacks.undo.size();
    const int writes = dir.writes("prefs.json");
    const auto r = s.execute("mask.importEffects", {{"paths", {(tmp / "p").string(), (tmp / "q" / "b.xmp").string()}}});
    ASSERT_TRUE(r) << mi_error(r);
    EXPECT_EQ(mi_named(*r), zorva::json::parse_text(R"([["Soft","p"],["soft",""]])"));  // a named file has no folder group
    EXPECT_EQ(dir.writes("prefs.json"), writes + 1);
    EXPECT_EQ(s.library.stacks.undo.size(), steps);
    // Four were stored; the empty divider goes, leaving three, and both imported files land in the
    // place of "SOFT" without adding an entry.
    ASSERT_EQ(s.library.prefs.mask_effects.size(), 3u);
    EXPECT_EQ(s.library.prefs.mask_effects[0].name, "First");
    const auto& soft = s.library.prefs.mask_effects[1];
    EXPECT_EQ(soft.name, "soft");  // the later file's, in the old one's place
    EXPECT_EQ(soft.group, "");
    // Clarity is scaled by 100: -0.5 from b.xmp gives -50. The earlier file's 0.5 would have left
    // 50.
    EXPECT_DOUBLE_EQ(soft.adjust.clarity, -50);
    // The mark belonged to the stored "SOFT". Replacing a preset must carry it over, since the
    // imported file doesn't have one.
    EXPECT_TRUE(soft.favorite);
    EXPECT_EQ(s.library.prefs.mask_effects[2].name, "10 ----- detail ----- 10");
    // Reads the file back, so the removal is known to have reached the disk and not just the
    // session.
    const json saved = zorva::json::parse_text(*dir.text("prefs.json"));
    EXPECT_EQ(saved["maskEffects"].size(), 3u);

    // An import that finds nothing saves nothing.
    const auto none = s.execute("mask.importEffects", {{"path", (tmp / "p" / "nothing").string()}});
    // A path that doesn't exist is no error of the command itself; it still answers.
    ASSERT_TRUE(none) << mi_error(none);
    EXPECT_EQ(dir.writes("prefs.json"), writes + 1);
    // A list without a single text is treated like no list at all and refused with the same
    // message.
    EXPECT_EQ(mi_error(s.execute("mask.importEffects", {{"paths", {1, 2}}})),
              "invalid parameters for `mask.importEffects`: missing `path` / `paths`");
    EXPECT_EQ(mi_error(s.execute("mask.importEffects", json::object())),
              "invalid parameters for `mask.importEffects`: missing `path` / `paths`");
}

TEST(MaskEffectImport, AFailedSaveKeepsThePresetsInMemory) {
    zorva_test::TempDir tmp;
    mi_put(tmp / "a.lrtemplate", mi_template("Kept", "clarity = 0.5"));
    samples::LibraryDir dir;
    fs::create_directory(dir / "prefs.json");  // unreadable when the library opens
    Session s;
    dir.open(s);
    const auto r = s.execute("mask.importEffects", {{"path", (tmp / "a.lrtemplate").string()}});
    EXPECT_EQ(mi_error(r),
              "prefs: prefs.json couldn't be read when the library opened, so it isn't overwritten; reopen the library "
              "to save preferences");
    // The command answers with the save's error, yet the preset was added before the save and
    // isn't taken back.
    ASSERT_EQ(s.library.prefs.mask_effects.size(), 1u);
    EXPECT_EQ(s.library.prefs.mask_effects[0].name, "Kept");
}

// Archives must behave like folders: members are grouped by their folder inside, or by the
// archive's name at its top level.
TEST(MaskEffectImport, ArchivesMadeByZipfile) {
    zorva_test::TempDir tmp;
    // Handed to the Python script as JSON. The json::array calls are needed: a brace list made up
    // of pairs that start with a text would become an object in nlohmann::json, which is wanted
    // for the outer level and wrong for the member lists.
    const json spec{
        {"Skin Pack.zip",
         json::array({mi_member("Soft/1.xmp", mi_xmp("crs:LocalTexture=\"-0.4\"")),
                      mi_member("2.xmp", mi_xmp("crs:LocalTexture=\"-0.2\"")),
                      mi_member("Deep/Er/Local Effects/3.lrtemplate", mi_template("Three", "exposure = 0.1")),
                      mi_member("10 ----- ROOT ----- 10.lrtemplate", mi_template("10 ----- ROOT ----- 10")),
                      mi_member("12 under.lrtemplate", mi_template("12 Under", "exposure = 0.2")),
                      mi_member("Own.bneffect", mi_effect_file("Packed", "Own")),
                      mi_member("Bad.bneffect", "[1]"),
                      mi_member("__MACOSX/Soft/._1.xmp", mi_xmp("crs:LocalTexture=\"1\"")),
                      mi_member(".hidden.xmp", mi_xmp("crs:LocalTexture=\"1\"")),
                      mi_member("../../x.xmp", mi_xmp("crs:LocalTexture=\"1\"")),
                      mi_member("readme.txt", "hello"),
                      mi_member("inner.zip", {{"zip", json::array({mi_member("a.xmp", mi_xmp("crs:LocalTexture=\"1\""))})}})})},
        {"Presets.zip", json::array({mi_member("Soft/4.xmp", mi_xmp("crs:LocalTexture=\"0.1\""))})},
        {"nothing.zip", json::array({mi_member("readme.txt", "hello")})},
        // Past the zip reader's budget for one member, from a small file.
        {"big.zip", json::array({mi_member("big.xmp", {{"zeros", (std::int64_t{256} << 20) + 1}})})},
    };
    zorva_test::write_text(tmp / "spec.json", zorva::json::dump_text(spec));
    fs::create_directories(tmp / "shelf" / "Bundles");
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/mask_effect_zips.py",
                                       zorva_test::shell_quote(tmp / "spec.json") + " " +
                                           zorva_test::shell_quote(tmp / "shelf" / "Bundles"),
                                       out));
    const fs::path bundles = tmp / "shelf" / "Bundles";
    // Moved out of the folder so that it is given by name, where an archive without a usable
    // preset has to be reported.
    fs::rename(bundles / "big.zip", tmp / "big.zip");
    // Its number 12 would fall under the divider 10 inside Skin Pack.zip next to it, but dividers
    // in an archive don't reach the folder around it.
    mi_put(bundles / "12 outside.lrtemplate", mi_template("12 Outside", "exposure = 0.3"));
    fs::create_directories(tmp / "elsewhere");
    // Alone in a walked folder, an archive holding no presets must add no failure.
    fs::copy_file(bundles / "nothing.zip", tmp / "elsewhere" / "nothing.zip");

    Session s;
    // This archive is read twice, once by name and once inside shelf. Nothing merges the two
    // readings, so its rows and its failure appear twice in the reply.
    const std::string pack = (bundles / "Skin Pack.zip").string();
    const auto r = s.execute("mask.importEffects", {{"paths",
                                                     {pack, (tmp / "shelf").string(), (tmp / "big.zip").string(),
                                                      (tmp / "elsewhere").string()}}});
    ASSERT_TRUE(r) << mi_error(r);
    // Names come from the member's file name where the preset has none ("1", "2"). "2" takes the
    // archive's name as its group, "Three" passes over the generic "Local Effects" for "Er", and
    // "12 Under" gets "Root" from its divider. The hidden, __MACOSX, upward-pointing and
    // nested-archive members give no rows.
    EXPECT_EQ(mi_named(*r), zorva::json::parse_text(R"([["1","Soft"],["2","Skin Pack"],["Three","Er"],["12 Under","Root"],
        ["Packed","Own"],["12 Outside","Bundles"],["4","Soft"],["1","Soft"],["2","Skin Pack"],["Three","Er"],
        ["12 Under","Root"],["Packed","Own"]])"))
        << zorva::json::dump_text(*r);
    // A member is reported as the archive's path followed by its path inside; no such file exists
    // on disk.
    EXPECT_EQ((*r)["imported"][0]["file"], pack + "/Soft/1.xmp");
    EXPECT_EQ((*r)["imported"][5]["name"], "12 Outside");
    EXPECT_EQ((*r)["dividers"][0], (json{{"file", pack + "/10 ----- ROOT ----- 10.lrtemplate"}, {"group", "Root"},
                                         {"name", "10 ----- ROOT ----- 10"}}));
    // The expected text is taken from parse_file on the same bytes, so the test holds the two to
    // each other and not to one wording.
    EXPECT_EQ((*r)["failed"], mi_failures({{pack + "/Bad.bneffect", files::parse_file("[1]").error().message},
                                           {pack + "/Bad.bneffect", files::parse_file("[1]").error().message},
                                           {(tmp / "big.zip").string(), NOT_LOCAL}}));
    // Member names never became paths.
    EXPECT_FALSE(fs::exists(tmp / "x.xmp"));
    // "../../x.xmp" taken from the Bundles folder would land in tmp, and taken from shelf one
    // level above it; both places are checked.
    EXPECT_FALSE(fs::exists(tmp.path().parent_path() / "x.xmp"));
}

// Each path here could stall or multiply a careless reader, so the import must judge a file's type
// before it opens it.
TEST(MaskEffectImport, FifosDevicesAndLoopsAnswerInABoundedRun) {
    zorva_test::TempDir tmp;
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here. The .xmp
    // extension keeps it from being passed over by name.
    ASSERT_EQ(mkfifo((tmp / "pipe.xmp").c_str(), 0600), 0);
    const fs::path loop = tmp / "loop";
    mi_put(loop / "a.lrtemplate", mi_template("Once", "clarity = 0.5"));
    ASSERT_EQ(mkfifo((loop / "walked.xmp").c_str(), 0600), 0);
    // A walk that followed these links would find ten more ways down at each level, a thousand
    // paths after three.
    for (int i = 0; i < 10; ++i) fs::create_directory_symlink(loop, loop / ("self" + std::to_string(i)));
    // A link itself is no FIFO, so the type has to be checked on what it points to.
    fs::create_symlink(tmp / "pipe.xmp", tmp / "link.xmp");
    // Runs in a child process so that the alarm can end a hang without taking the test program
    // along; the reply comes back as text.
    const std::string answer = zorva_test::in_child([&](std::string& out) {
        alarm(20);  // a hang ends the child, and the test fails
        Session s;
        const auto r = s.execute("mask.importEffects",
                                 {{"paths", {(tmp / "pipe.xmp").string(), (tmp / "link.xmp").string(), "/dev/null",
                                             loop.string()}}});
        out = r ? zorva::json::dump_text(*r) : r.error().message();
    });
    // An error message isn't JSON, so the parse must not throw; the failing assertion then prints
    // what the child answered.
    const json reply = zorva::json::parse_text_or_discarded(answer);
    ASSERT_FALSE(reply.is_discarded()) << answer;
    // "Once" is listed a single time, so none of the ten links was followed.
    EXPECT_EQ(mi_named(reply), zorva::json::parse_text(R"([["Once","loop"]])"));
    // Unlike a text file, a FIFO with a preset's extension is reported even when it is met during
    // a folder walk.
    EXPECT_EQ(reply["failed"], mi_failures({{(tmp / "pipe.xmp").string(), "not a regular file"},
                                            {(tmp / "link.xmp").string(), "not a regular file"},
                                            {"/dev/null", "not a regular file"},
                                            {(loop / "walked.xmp").string(), "not a regular file"}}));
}

TEST(MaskEffectImport, ReadsUpToSixtyFourMebibytes) {
    zorva_test::TempDir tmp;
    // Setting the length with resize_file gives a file of the wanted size without building 64 MiB
    // of content in the test first.
    const auto sized = [&](const std::string& name, std::uintmax_t size) {
        zorva_test::write_text(tmp / name, "");
        fs::resize_file(tmp / name, size);
        return tmp / name;
    };
    // The cap is inclusive: a file of exactly READ_CAP bytes is read in full.
    const auto exact = files::read_capped(sized("exact.xmp", files::READ_CAP));
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(exact->size(), files::READ_CAP);
    using zorva::base::ErrorCause, zorva::base::ErrorKind;
    // The message gives whole mebibytes, so a file one byte over the cap still reads "64 MB".
    EXPECT_EQ(files::read_capped(sized("over.xmp", files::READ_CAP + 1)).error(),
              (ErrorCause{ErrorKind::TooLarge, "too large for a preset file (64 MB)"}));
    EXPECT_EQ(files::read_capped(sized("far.xmp", (std::uintmax_t{65} << 20) + 5)).error(),
              (ErrorCause{ErrorKind::TooLarge, "too large for a preset file (65 MB)"}));
    EXPECT_EQ(files::read_capped(tmp / "none.xmp").error(),
              (ErrorCause{ErrorKind::NotFound, std::generic_category().message(ENOENT)}));
    // A folder is refused by its type, with the same message as the FIFOs get.
    EXPECT_EQ(files::read_capped(tmp.path()).error(), (ErrorCause{ErrorKind::Unsupported, "not a regular file"}));
    // An empty file is a successful read of no bytes, not an error; whether it is a preset is
    // decided later.
    const auto empty = files::read_capped(sized("empty.xmp", 0));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(ImportTree, FoundInAndAddFoundAsTheDevelopPresetImportCallsThem) {
    // The same tree goes through the command in one session and through its building blocks in the
    // other; replies and stored presets must match.
    Session by_command, by_parts;
    const auto r = by_command.execute("mask.importEffects", params);
    ASSERT_TRUE(r) << mi_error(r);

    // The develop-preset import reads its own files and hands each one over.
    std::vector<files::effect_files::Entry> entries;
    files::effect_files::walk(tmp / "Kits", tmp.path(), entries);
    std::vector<files::Found> found;
    std::vector<files::Failure> failed;
    for (auto& e : entries) {
        auto bytes = files::read_capped(e.file);
        ASSERT_TRUE(bytes) << bytes.error();
        // found and failed grow over the whole loop, and add_found runs once after it, as it needs
        // the full set to give both the imported rows and the dividers.
        files::found_in(e.path, *bytes, e.group, found, failed);
    }
    // Returns false for content that is no mask effect and adds no failure, so the caller stays
    // free to treat the file as something else. The count of one failure below depends on it.
    EXPECT_FALSE(files::found_in(at("loose.txt"), "text", std::nullopt, found, failed));
    const auto lists = files::add_found(by_parts, std::move(found), std::nullopt, false);
    ASSERT_TRUE(lists) << lists.error().message();
    EXPECT_EQ(lists->first, (*r)["imported"]);
    EXPECT_EQ(lists->second, (*r)["dividers"]);
    ASSERT_EQ(failed.size(), 1u);
    // Compared with the first failure of the command alone, since its other two come from paths
    // outside Kits.
    EXPECT_EQ(json::array({failed[0].first, failed[0].second}), (*r)["failed"][0]);
    EXPECT_EQ(by_parts.library.prefs.mask_effects, by_command.library.prefs.mask_effects);
}

}  // namespace
}  // namespace mask_import
