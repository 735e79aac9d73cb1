// "preset.import" and "preset.export" through the command table on a library on disk: presets
// of every kind read from a folder tree and an archive Python's zipfile wrote, the local ones
// routed to the mask effects, dry runs and duplicates; and the export's choice of presets,
// its file as the reader and Python's json read it, and the files it must never replace.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "library_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/presets/files.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/presets/develop_presets.h"

namespace preset_file_cmds {
namespace {

using zorva::engine::DevelopPresets;

namespace fs = std::filesystem;
namespace zp = zorva::engine::presets;
using nlohmann::json;
using zorva::develop::presets::Preset;
using zorva::engine::Session;

// Builds a one-Description XMP packet. `attrs` lands inside the opening tag and `body` between the
// tags, both inserted as they are, so callers must pass well-formed, quoted XML. The `crs` prefix
// is declared here, which is why attributes such as `crs:Exposure2012` can be used without a
// declaration of their own.
std::string pf_xmp(const std::string& attrs, const std::string& body = "") {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" " +
           attrs + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// A plist with a single exposure effect and no name in it, so the import has to name the preset
// after the file: `d.lmp` comes back as "d".
const std::string LOOK = "<plist><dict><key>AdjustmentLayers</key><array><dict><key>Effects</key><array><dict>"
                         "<key>Identifier</key><string>MIPLExposureEffect</string><key>Parameters</key><dict>"
                         "<key>Exposure</key><real>25</real></dict></dict></array></dict></array></dict></plist>";
// The title is a localisation key with its default text after the equals sign. The import test
// expects the name "Soft" from `$$$/T=Soft`, and the group from the folder, since the template
// gives none.
const std::string DEVELOP_TEMPLATE = "s = { title = '$$$/T=Soft', value = { settings = { Exposure2012 = 1 } } }";
// The `type` is what sends this template to the mask effects instead of the presets.
// `Exposure2012` can be carried over, while `grain` cannot and must come back in the row's
// `unmapped` list.
const std::string LOCAL_TEMPLATE =
    "s = { title = \"Dodge\", type = \"LocalizedAdjustmentPreset\", value = { Exposure2012 = 0.25, grain = 3 } }";
// A mask effect without a group. Its rows are expected with an empty group rather than a folder
// name, unlike the effects made from lrtemplate files.
const std::string EFFECT_FILE = R"({"effects": [{"name": "Glow", "adjust": {"exposure": 0.5}}]})";

// Makes the parent folders first, so a test can name a nested file such as `Warm/a.xmp` in one
// step.
void pf_put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    zorva_test::write_text(p, text);
}

// Turns either outcome into text. A command that succeeds where a refusal is expected then shows
// up as "ok" against the expected message, and `error()` is not touched on a success.
std::string pf_error(const zorva::engine::cmd::Outcome& r) { return r ? "ok" : r.error().message(); }

// [file, name, group] of each imported preset.
json pf_rows(const json& list) {
    // The rows are read through a const reference, where nlohmann's `[]` does not add a missing
    // key, so each row must hold all three keys. The random parts of a row, such as new ids, stay
    // out of the comparison.
    json out = json::array();
    for (const auto& row : list) out.push_back(json::array({row["file"], row["name"], row["group"]}));
    return out;
}

// Ids of the presets that are not built in, in library order. Comparing this list with the
// import's rows therefore checks the order of the additions as well as their presence.
std::vector<std::string> user_ids(const Session& s) {
    std::vector<std::string> out;
    for (const auto& p : s.library.presets.presets)
        if (!p.builtin) out.push_back(p.id);
    return out;
}

// Opens a fresh library and lays out one source pack beside it, plus loose files that must fail.
// The pack holds five presets and four mask effects, two of the effects and one of the presets
// inside an archive. The tests count on these numbers.
class PresetImport : public ::testing::Test {
protected:
    // A failed ASSERT here ends the setup, and GoogleTest then skips the test body, so no test
    // runs on a half-built pack.
    void SetUp() override {
        // The library sits next to the pack, not in it, so walking the pack does not meet the
        // library's own files.
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(lib, false));
        const fs::path pack = tmp / "Film Pack";
        pf_put(pack / "Warm" / "a.xmp", pf_xmp(R"(crs:Name="Warm Glow" crs:Exposure2012="+0.5")"));
        // Written with the program's own writer, so the file carries a fixed id and a group. The
        // dry run looks for "user.own", and the group "Street" must win over the folder name.
        const Preset own{"user.own", "Own", "Street", json{{"light", {{"exposure", 2}}}}};
        pf_put(pack / "b.bnpreset", zp::to_bnpreset(std::vector{own}));
        pf_put(pack / "c.lrtemplate", DEVELOP_TEMPLATE);
        pf_put(pack / "d.lmp", LOOK);
        pf_put(pack / "e.bneffect", EFFECT_FILE);
        pf_put(pack / "f.lrtemplate", LOCAL_TEMPLATE);
        // Maps an archive name to its entries as [path, text] pairs. The inner lists need an
        // explicit `json::array`, because nlohmann turns a braced list of pairs that start with a
        // string into an object, which would lose the pair form the script is given.
        const json spec{{"g.zip", json::array({json::array({"Inside/h.xmp", pf_xmp(R"(crs:Exposure2012="-1")")}),
                                               json::array({"Local/i.lrtemplate", LOCAL_TEMPLATE}),
                                               json::array({"j.bneffect", EFFECT_FILE})})}};
        zorva_test::write_text(tmp / "spec.json", zorva::json::dump_text(spec));
        std::string out;
        // The script gets the spec and the pack folder, and `g.zip` must end up inside the pack
        // for the folder walk to find it. Both paths are quoted because "Film Pack" contains a
        // space.
        ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/mask_effect_zips.py",
                                           zorva_test::shell_quote(tmp / "spec.json") + " " + zorva_test::shell_quote(pack),
                                           out));
        pf_put(tmp / "notes.txt", "not a preset");
        zorva_test::write_text(tmp / "big.xmp", "");
        // One byte past the limit: 64 << 20 is 67108864, so the file is 67108865 bytes long.
        // Resizing sets the length without writing that much text, and the length alone must be
        // enough for the refusal.
        fs::resize_file(tmp / "big.xmp", (std::uintmax_t{64} << 20) + 1);
        // Opening a pipe for reading blocks until a writer appears, and none does here. The import
        // has to check the file type before opening, or this test would hang instead of failing.
        ASSERT_EQ(mkfifo((tmp / "pipe.xmp").c_str(), 0600), 0);
    }
    std::string at(const std::string& rel) const { return (tmp / rel).string(); }
    // An absent file gives nullopt rather than empty text, so a before and after comparison also
    // notices a file that was created in between.
    std::optional<std::string> lib_file(const std::string& name) const {
        if (!fs::is_regular_file(lib / name)) return std::nullopt;
        return zorva_test::read_text(lib / name);
    }
    // One folder, three files that must fail, one name that was never created, and a number. The
    // number is dropped without an entry among the failures, because it is no string.
    json all_paths() const {
        return json{at("Film Pack"), at("notes.txt"), at("big.xmp"), at("pipe.xmp"), at("nothing.xmp"), 5};
    }

    zorva_test::TempDir tmp;
    // Built from `tmp`, so it must stay declared after it: members are initialised in declaration
    // order. The session comes last and is thus destroyed before the folder its library lives in.
    fs::path lib = tmp / "lib";
    Session s;
};

TEST_F(PresetImport, EveryKindFromAFolderTreeAndAnArchive) {
    // Taken before the import and compared afterwards, since importing presets must not add an
    // undo step.
    const std::size_t steps = s.library.stacks.undo.size();
    const auto r = s.execute("preset.import", {{"paths", all_paths()}});
    ASSERT_TRUE(r) << pf_error(r);
    // Walk order is byte order, so "Warm" comes before "b.bnpreset". A group in the file wins
    // ("Street"), and otherwise the containing folder gives it, also within an archive ("Inside").
    // For a preset from an archive, `file` is the archive itself, not the entry.
    EXPECT_EQ(pf_rows((*r)["imported"]),
              zorva::json::parse_text(R"([[")" + at("Film Pack/Warm/a.xmp") + R"(","Warm Glow","Warm"],
                              [")" + at("Film Pack/b.bnpreset") + R"(","Own","Street"],
                              [")" + at("Film Pack/c.lrtemplate") + R"(","Soft","Film Pack"],
                              [")" + at("Film Pack/d.lmp") + R"(","d","Film Pack"],
                              [")" + at("Film Pack/g.zip") + R"(","h","Inside"]])"))
        << zorva::json::dump_text(*r, 1);
    EXPECT_EQ((*r)["skipped"], 0);
    // Reading failures in order, then the mask effects' own.
    ASSERT_EQ((*r)["failed"].size(), 4u) << zorva::json::dump_text((*r)["failed"]);
    // The failures follow the order of the given paths. For `notes.txt` only the path is compared,
    // while the next three also pin the reason.
    EXPECT_EQ((*r)["failed"][0][0], at("notes.txt"));
    EXPECT_EQ((*r)["failed"][1], json::array({at("big.xmp"), "too large for a preset file (64 MB)"}));
    EXPECT_EQ((*r)["failed"][2], json::array({at("pipe.xmp"), "not a regular file"}));
    // The system's text for ENOENT is asked for rather than spelled out, because its wording
    // depends on the C library.
    EXPECT_EQ((*r)["failed"][3], json::array({at("nothing.xmp"), std::generic_category().message(ENOENT)}));
    // Effect rows from an archive do name the entry after the archive's path. The template in
    // `Local/` gets the group "g" from the archive's stem, not from its folder, and the two Glow
    // effects keep an empty group.
    EXPECT_EQ(pf_rows((*r)["effects"]),
              zorva::json::parse_text(R"([[")" + at("Film Pack/e.bneffect") + R"(","Glow",""],
                              [")" + at("Film Pack/f.lrtemplate") + R"(","Dodge","Film Pack"],
                              [")" + at("Film Pack/g.zip/Local/i.lrtemplate") + R"(","Dodge","g"],
                              [")" + at("Film Pack/g.zip/j.bneffect") + R"(","Glow",""]])"))
        << zorva::json::dump_text((*r)["effects"], 1);
    EXPECT_EQ((*r)["effects"][1]["unmapped"], json::array({"Grain"}));
    EXPECT_EQ((*r)["effectDividers"], json::array());

    std::vector<std::string> ids;
    for (const auto& row : (*r)["imported"]) ids.push_back(row["id"].get<std::string>());
    // The rows carry the ids the presets really got in the session, in the same order.
    EXPECT_EQ(user_ids(s), ids);
    ASSERT_EQ(s.library.prefs.mask_effects.size(), 2u);  // same names: the later ones in place
    EXPECT_EQ(s.library.prefs.mask_effects[1].name, "Dodge");
    // Four effects went in under two names. Glow from `j.bneffect` replaced the one from
    // `e.bneffect`, and the archive's Dodge replaced the one from `f.lrtemplate`, so the second
    // slot moves from group "Film Pack" to "g".
    EXPECT_EQ(s.library.prefs.mask_effects[1].group, "g");
    EXPECT_EQ(s.library.stacks.undo.size(), steps);
    // The import must have reached the disk, not just the session. If the file is missing, the
    // text "null" is parsed, and `value` throws on a null, so the test fails there.
    const json saved = zorva::json::parse_text(lib_file("presets.json").value_or("null"));
    std::vector<std::string> saved_ids;
    for (const auto& p : saved.value("user", json::array())) saved_ids.push_back(p.value("id", ""));
    EXPECT_EQ(saved_ids, ids) << zorva::json::dump_text(saved);
}

TEST_F(PresetImport, EdgeCases) {
    EXPECT_EQ(pf_error(s.execute("preset.import", {{"paths", json::array()}})),
              "invalid parameters for `preset.import`: no paths");
    // Numbers are dropped before the check for an empty list, so a list of nothing but numbers is
    // refused like an empty one.
    EXPECT_EQ(pf_error(s.execute("preset.import", {{"paths", {1, 2}}})), "invalid parameters for `preset.import`: no paths");
    // A lone string is not taken as a list of one path.
    EXPECT_EQ(pf_error(s.execute("preset.import", {{"paths", at("notes.txt")}})),
              "invalid parameters for `preset.import`: no paths");
    // An empty string still counts as a path. The command itself succeeds, and the entry is
    // reported among the failures.
    const auto blank = s.execute("preset.import", {{"paths", {""}}});
    ASSERT_TRUE(blank) << pf_error(blank);
    ASSERT_EQ((*blank)["failed"].size(), 1u);
    EXPECT_EQ((*blank)["failed"][0][0], "");

    // A dry run reports the files' own ids and changes nothing.
    const auto presets_before = s.library.presets.presets;
    const auto file_before = lib_file("presets.json");
    const auto prefs_before = lib_file("prefs.json");
    const auto dry = s.execute("preset.import", {{"paths", {at("Film Pack")}}, {"dryRun", true}});
    ASSERT_TRUE(dry) << pf_error(dry);
    // Index 1 is `b.bnpreset`, after `Warm/a.xmp` in walk order.
    EXPECT_EQ((*dry)["imported"][1]["id"], "user.own");
    // Mask effects are reported in a dry run too, two from loose files and two from the archive,
    // before any merging by name.
    EXPECT_EQ((*dry)["effects"].size(), 4u);
    EXPECT_EQ(s.library.presets.presets, presets_before);
    EXPECT_TRUE(s.library.prefs.mask_effects.empty());
    EXPECT_EQ(lib_file("presets.json"), file_before);
    EXPECT_EQ(lib_file("prefs.json"), prefs_before);

    // A forced group, trimmed, for presets and mask effects alike; blanks force nothing.
    const auto travel = s.execute("preset.import", {{"paths", {at("Film Pack")}}, {"group", "  Travel  "}, {"dryRun", true}});
    ASSERT_TRUE(travel) << pf_error(travel);
    // The forced group replaces a group the file gives ("Street") and fills the empty one of the
    // Glow effects.
    for (const auto& list : {(*travel)["imported"], (*travel)["effects"]})
        for (const auto& row : list) EXPECT_EQ(row["group"], "Travel") << zorva::json::dump_text(row);
    const auto blanks = s.execute("preset.import", {{"paths", {at("Film Pack")}}, {"group", "   "}, {"dryRun", true}});
    ASSERT_TRUE(blanks) << pf_error(blanks);
    // Whole rows can be compared, ids included, because both runs are dry and read the same files.
    EXPECT_EQ((*blanks)["imported"], (*dry)["imported"]);

    // Twice: everything the second time is a duplicate.
    const auto first = s.execute("preset.import", {{"paths", {at("Film Pack")}}});
    // The first real import of this test. The dry runs above left the library without user
    // presets, so nothing is a duplicate yet.
    ASSERT_TRUE(first) << pf_error(first);
    EXPECT_EQ((*first)["imported"].size(), 5u);
    const auto again = s.execute("preset.import", {{"paths", {at("Film Pack")}}});
    ASSERT_TRUE(again) << pf_error(again);
    EXPECT_EQ((*again)["imported"], json::array());
    // Counts the presets alone; the four mask effects of the pack are not part of it.
    EXPECT_EQ((*again)["skipped"], 5);
}

TEST_F(PresetImport, EffectsAloneAndProfileNotes) {
    const auto effect = s.execute("preset.import", {{"paths", {at("Film Pack/e.bneffect")}}});
    ASSERT_TRUE(effect) << pf_error(effect);
    EXPECT_EQ((*effect)["imported"], json::array());
    // A file that holds mask effects but no preset is not a failure.
    EXPECT_EQ((*effect)["failed"], json::array());
    EXPECT_EQ((*effect)["effects"].size(), 1u);

    // The preset name gets the suffix " Look" while the inner `crs:Look` holds the bare profile
    // name, so a mix-up of the two would show in the results.
    const auto look = [](const std::string& name) {
        return pf_xmp("crs:Name=\"" + name + " Look\" crs:Exposure2012=\"0.5\"",
                      "<crs:Look><rdf:Description crs:Name=\"" + name + "\" crs:Amount=\"1\"/></crs:Look>");
    };
    pf_put(tmp / "looks" / "own.xmp", look("Adobe Standard"));
    pf_put(tmp / "looks" / "later.xmp", look("Kodachrome Someday"));
    const auto r = s.execute("preset.import", {{"paths", {at("looks/own.xmp"), at("looks/later.xmp")}}});
    ASSERT_TRUE(r) << pf_error(r);
    ASSERT_EQ((*r)["imported"].size(), 2u) << zorva::json::dump_text(*r, 1);
    const json& own = (*r)["imported"][0];
    EXPECT_EQ(own["profile"], (json{{"id", nullptr}, {"name", "Adobe Standard"}}));
    // A profile of Lightroom's own has no id here, and a note in `unmapped` tells the user so. A
    // profile with an unfamiliar name, as in the second file, gets a different note.
    EXPECT_EQ(own["unmapped"], json::array({"Profile \u201cAdobe Standard\u201d (Lightroom's own)"}));
    const json& later = (*r)["imported"][1];
    EXPECT_EQ(later["profile"]["name"], "Kodachrome Someday");
    EXPECT_EQ(later["unmapped"], json::array({"Profile \u201cKodachrome Someday\u201d (not imported yet)"}));
}

// --- export

class PresetExport : public ::testing::Test {
protected:
    // The settings folder is pointed into `tmp` before the library is opened, so the session works
    // with that folder rather than the user's own. The last test relies on this when it exports
    // onto `ui.json`.
    void SetUp() override {
        config.emplace("ZORVA_CONFIG_DIR", (tmp / "settings").string());
        fs::create_directories(tmp / "settings");
        dir.open(s);
    }
    std::string at_file(const std::string& name) const { return (tmp / name).string(); }
    // Reads an export back as [id, builtin] pairs. A file that cannot be read records a failure
    // and yields an empty list, so the caller's comparison still runs.
    json exported(const fs::path& file) const {
        const auto read = zp::parse_preset_file(file, zorva_test::read_text(file));
        EXPECT_TRUE(read) << read.error();
        json out = json::array();
        if (read)
            for (const auto& p : *read) out.push_back(json::array({p.id, p.builtin}));
        return out;
    }

    zorva_test::TempDir tmp;
    std::optional<samples::EnvVar> config;
    samples::LibraryDir dir;
    Session s;
};

TEST_F(PresetExport, ChoosesPresetsAndNamesTheFile) {
    const std::string none = "invalid parameters for `preset.export`: no presets to export (create one first, or pass ids/group)";
    // A new library already holds built-in presets, yet an export without ids or group takes user
    // presets only, so there is nothing to write.
    EXPECT_EQ(pf_error(s.execute("preset.export", {{"path", at_file("x")}})), none);
    // Blank, null and non-string paths all count as missing. The library still has no user presets
    // at this point, so the message also shows that the path is checked before the presets are
    // chosen.
    for (const json& path : {json("   "), json(nullptr), json(3)})
        EXPECT_EQ(pf_error(s.execute("preset.export", {{"path", path}})), "invalid parameters for `preset.export`: missing path");
    EXPECT_EQ(pf_error(s.execute("preset.export", json::object())), "invalid parameters for `preset.export`: missing path");

    DevelopPresets{s}.add_presets({Preset{"user.a", "A", "Mine", json{{"light", {{"exposure", 1}}}}},
                   Preset{"user.b", "B", "Other", json{{"light", {{"exposure", 2}}}}}});
    // An empty `ids` list is a choice of nothing, not the same as leaving `ids` out: it is refused
    // although two user presets now exist.
    EXPECT_EQ(pf_error(s.execute("preset.export", {{"path", at_file("x")}, {"ids", json::array()}})), none);
    const auto all = s.execute("preset.export", {{"path", at_file("mine")}});
    ASSERT_TRUE(all) << pf_error(all);
    // A path without an extension gets `.bnpreset`, and the result names the file really written.
    // An extension already there, like `.json` below, is kept.
    EXPECT_EQ(*all, (json{{"count", 2}, {"path", at_file("mine.bnpreset")}}));
    EXPECT_EQ(exported(tmp / "mine.bnpreset"), zorva::json::parse_text(R"([["user.a",false],["user.b",false]])"));

    // The number among the ids is ignored, and the one matching preset is written.
    const auto by_ids = s.execute("preset.export", {{"path", at_file("two.json")}, {"ids", {"user.b", 4}}});
    ASSERT_TRUE(by_ids) << pf_error(by_ids);
    EXPECT_EQ((*by_ids)["path"], at_file("two.json"));
    EXPECT_EQ(exported(tmp / "two.json"), zorva::json::parse_text(R"([["user.b",false]])"));

    // A built-in group: its built-in presets, written as not built in.
    const Preset& builtin = s.library.presets.presets.front();
    ASSERT_TRUE(builtin.builtin);
    const auto group = s.execute("preset.export", {{"path", at_file("builtin")}, {"group", builtin.group}});
    ASSERT_TRUE(group) << pf_error(group);
    const json rows = exported(tmp / "builtin.bnpreset");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], json::array({builtin.id, false}));
    std::string out;
    // The reader clears both flags itself, so reading the file back cannot show what was written.
    // Python's json module looks at the raw values instead.
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/preset_file_dump.py",
                                       zorva_test::shell_quote(tmp / "builtin.bnpreset"), out));
    const json report = zorva::json::parse_text(out);
    for (const auto& flags : report["flags"]) EXPECT_EQ(flags, json::array({false, false}));
    // Without this count the loop over the flags would also pass on an empty report.
    EXPECT_EQ(report["flags"].size(), rows.size());
}

TEST_F(PresetExport, NeverOverThePhotosTheLibraryOrTheSettings) {
    // Gives the export something to write; otherwise it would stop at "no presets to export" and
    // the target check would not be what is tested.
    DevelopPresets{s}.add_presets({Preset{"user.a", "A", "Mine", json{{"light", {{"exposure", 1}}}}}});
    const fs::path original = tmp / "photos" / "IMG_1.jpg";
    fs::create_directories(original.parent_path());
    zorva_test::write_text(original, "jpeg");
    // The photo must be part of the catalog with this file as its source, since that is what makes
    // the path a protected original.
    auto p = samples::photo(1);
    p.source = zorva::catalog::model::Source::file(original.string());
    samples::add(s, std::move(p));
    zorva_test::write_text(tmp / "settings" / "ui.json", "{}");
    // Every target must exist beforehand, because its content is compared after the refused
    // export. A snapshot the library already made is left as it is.
    if (!fs::exists(dir / "catalog.snap")) zorva_test::write_text(dir / "catalog.snap", "snap");
    for (const fs::path& target : {original, dir / "catalog.snap", tmp / "settings" / "ui.json"}) {
        SCOPED_TRACE(target.string());
        const std::string before = zorva_test::read_text(target);
        const auto r = s.execute("preset.export", {{"path", target.string()}});
        ASSERT_FALSE(r);
        // The reason is asked of `WriteChecks` itself, so the test ties the command to that check
        // without fixing its wording.
        EXPECT_EQ(pf_error(r), "invalid parameters for `preset.export`: " + *zorva::engine::WriteChecks{s}.check_write_target(target.string()));
        EXPECT_EQ(zorva_test::read_text(target), before);
    }
    // A folder that cannot be made (a regular file stands in its place, which stops root too).
    zorva_test::write_text(tmp / "plain", "file");
    const auto r = s.execute("preset.export", {{"path", (tmp / "plain" / "sub" / "x.bnpreset").string()}});
    ASSERT_FALSE(r);
    EXPECT_NE(pf_error(r).find("plain"), std::string::npos) << pf_error(r);
    // A failed export must not leave a temporary file behind in the top level of `tmp`.
    for (const auto& e : fs::directory_iterator(tmp.path())) EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos);
}

}  // namespace
}  // namespace preset_file_cmds
