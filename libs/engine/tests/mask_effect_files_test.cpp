// Mask-effect files: the export read by ExifTool and Python's json, its filters and places,
// never over a photo or the library's own files, a failed write keeping the earlier file;
// reading files back; and the presets kept in prefs.json across a reopening.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"

namespace {

namespace fs = std::filesystem;
namespace fx = zorva::engine::cmd::mask_effects;
namespace effect_files = zorva::engine::cmd::mask_effect_files;
namespace zm = zorva::catalog::model;
using nlohmann::json;
using zorva::engine::Session;

// Makes a small valid preset with a single slider, so that tests can tell presets apart by name
// and group alone.
fx::MaskEffect effect_named(std::string name, std::string group = "") {
    fx::MaskEffect e;
    e.name = std::move(name);
    e.group = std::move(group);
    e.adjust.exposure = 0.25;
    e.fields = {"exposure"};
    return e;
}

// Reads in binary mode, so comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives "ok" for a success, so a command that wrongly succeeds shows up as a plain text mismatch
// and no error is asked of a result that has none.
std::string error_of(const zorva::engine::cmd::Outcome& r) { return r ? "ok" : r.error().message(); }

std::string invalid_export(std::string_view message) {
    return "invalid parameters for `mask.exportEffects`: " + std::string(message);
}

TEST(MaskEffectExport, FiltersByNamesAndGroup) {
    const zorva_test::TempDir tmp;
    Session s;
    s.library.prefs.mask_effects = {effect_named("A", "Portrait"), effect_named("B"), effect_named("C", "portrait")};
    struct Case {
        json params;
        std::vector<std::string> names;  // empty: refused
    };
    // `group` is trimmed and matched without case, and "" picks the ungrouped presets. `names`
    // ignores case but is not trimmed, so ` a` finds nothing. A filter of the wrong type, like 5
    // or the text "A", counts as not given, whereas an empty array is a filter that picks nothing.
    // With both filters a preset must pass each: A and B within `portrait` leaves A.
    const std::vector<Case> cases{
        {json::object(), {"A", "B", "C"}},
        {{{"group", "Portrait"}}, {"A", "C"}},
        {{{"group", " Portrait "}}, {"A", "C"}},
        {{{"group", ""}}, {"B"}},
        {{{"group", 5}}, {"A", "B", "C"}},
        {{{"names", {"a", 7, "C"}}}, {"A", "C"}},
        {{{"names", {" a"}}}, {}},
        {{{"names", json::array()}}, {}},
        {{{"names", "A"}}, {"A", "B", "C"}},
        {{{"group", "Sky"}}, {}},
        {{{"names", {"A", "B"}}, {"group", "portrait"}}, {"A"}},
    };
    for (const auto& c : cases) {
        json params = c.params;
        params["path"] = (tmp / "fx.bneffect").string();
        const auto r = s.execute("mask.exportEffects", params);
        // A refused case must not go on to read the file, since the one written by an earlier case
        // is still there.
        if (c.names.empty()) {
            EXPECT_EQ(error_of(r), invalid_export("no effect presets to export")) << zorva::json::dump_text(c.params);
            continue;
        }
        ASSERT_TRUE(r) << error_of(r);
        EXPECT_EQ((*r)["count"], c.names.size());
        // Reading the names back from the written file checks its contents and order, which the
        // count in the reply does not show.
        auto read = effect_files::parse_file(file_text(tmp / "fx.bneffect"));
        ASSERT_TRUE(read) << read.error();
        std::vector<std::string> got;
        for (const auto& e : *read) got.push_back(e.name);
        EXPECT_EQ(got, c.names) << zorva::json::dump_text(c.params);
    }
    // Blank text, null and a number are refused just like a path that was left out.
    for (const json& path : {json("  "), json(nullptr), json(3)})
        EXPECT_EQ(error_of(s.execute("mask.exportEffects", {{"path", path}})), invalid_export("missing `path`"));
    EXPECT_EQ(error_of(s.execute("mask.exportEffects", json::object())), invalid_export("missing `path`"));
}

TEST(MaskEffectExport, TheFileAsExifToolAndPythonReadIt) {
    const zorva_test::TempDir tmp;
    Session s;
    // This preset fills the optional parts (star, amount, brush, extra data) and has a name beyond
    // ASCII; `Plain` beside it leaves them at their defaults, so both forms go through the file.
    auto full = effect_named("Wärme", "Haut");
    full.favorite = true;
    full.with_amount = true;
    full.adjust.amount = 60;
    full.brush = fx::BrushSettings{0.1, 30, 80, 90, true};
    full.extra = {{"Lightroom", json{{"Dodge", 1}}}};
    full.fields = {"exposure", "color_hue", "color_sat"};
    s.library.prefs.mask_effects = {full, effect_named("Plain")};
    // The folder `out` does not exist yet and is made by the export. The path has no extension, so
    // `.bneffect` is added, and the reply gives the path really written.
    const auto r = s.execute("mask.exportEffects", {{"path", (tmp / "out" / "fx").string()}});
    ASSERT_TRUE(r) << error_of(r);
    EXPECT_EQ(*r, (json{{"count", 2}, {"path", (tmp / "out" / "fx.bneffect").string()}}));
    const std::string text = file_text(tmp / "out" / "fx.bneffect");
    EXPECT_TRUE(text.starts_with("{\n  \"effects\": [\n")) << text;
    EXPECT_NE(text.back(), '\n');
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/mask_effect_file_check.py",
                                       "'" + (tmp / "out" / "fx.bneffect").string() + "'", out));
    EXPECT_EQ(out, "ok\n");
    // Read back: the same presets.
    const auto read = effect_files::parse_file(text);
    ASSERT_TRUE(read) << read.error();
    // The whole presets are compared, so a field lost in writing or reading fails here even if the
    // names agree.
    EXPECT_EQ(*read, s.library.prefs.mask_effects);
    // A path with another extension is used as it is.
    ASSERT_TRUE(s.execute("mask.exportEffects", {{"path", (tmp / "Looks.json").string()}}));
    EXPECT_TRUE(fs::is_regular_file(tmp / "Looks.json"));
}

TEST(MaskEffectExport, NeverOverAPhotoOrTheLibraryAndAFailedWriteKeepsTheEarlierFile) {
    zorva_test::TempDir tmp;
    const fs::path lib = tmp / "lib", photos = tmp / "photos";
    fs::create_directories(photos);
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(lib, false));
    const fs::path original = photos / "photo.jpg";
    zorva_test::write_file(original, {'j', 'p', 'g'});
    auto p = samples::photo(1);
    // The photo's source is what ties the file to the library; without it `photo.jpg` would be
    // just another file on disk.
    p.source = zm::Source::file(original.string());
    samples::add(s, std::move(p));
    s.library.prefs.mask_effects = {effect_named("A")};
    // Puts a real `prefs.json` on disk, so the loop below has contents to compare before and
    // after.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.save_prefs());
    for (const fs::path& target : {original, lib / "prefs.json"}) {
        SCOPED_TRACE(target.string());
        const std::string before = file_text(target);
        const auto r = s.execute("mask.exportEffects", {{"path", target.string()}});
        ASSERT_FALSE(r);
        // The expected text comes from the shared write check itself, so this test holds the
        // command to that check and not to one wording.
        EXPECT_EQ(error_of(r), *zorva::engine::WriteChecks{s}.check_write_target(target.string()));
        EXPECT_EQ(file_text(target), before);
    }

    const fs::path shelf = tmp / "shelf";
    fs::create_directories(shelf);
    ASSERT_TRUE(s.execute("mask.exportEffects", {{"path", (shelf / "fx").string()}}));
    const std::string earlier = file_text(shelf / "fx.bneffect");
    // A second preset makes the next export differ from the first, so finding the earlier text
    // afterwards shows that the file was not replaced.
    s.library.prefs.mask_effects.edit().push_back(effect_named("B"));
    // Files may not grow beyond 64 bytes for the moment (root-proof, unlike a read-only folder).
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error instead, and the command can report it.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without special rights.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the handler are restored. A failing
    // ASSERT returns from the test at once and would leave the limit in force for whatever runs
    // next in this process.
    const auto r = s.execute("mask.exportEffects", {{"path", (shelf / "fx").string()}});
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(r);
    // The message may begin with the target file or with its folder, so either is accepted.
    EXPECT_TRUE(error_of(r).starts_with((shelf / "fx.bneffect").string()) || error_of(r).starts_with(shelf.string()))
        << error_of(r);
    EXPECT_EQ(file_text(shelf / "fx.bneffect"), earlier);
}

TEST(MaskEffectFile, ReadsTheThreeShapesAndRefusesTheRest) {
    const std::string preset = R"({"name": "Warm", "adjust": {"exposure": 0.5}, "fields": ["exposure"]})";
    struct Case {
        std::string text;
        std::vector<std::string> names;
        std::string error;
    };
    // A file may hold one preset, an array of them, or an object with `effects`. Names are
    // trimmed, and a preset with a blank name is skipped: the second case has three entries and
    // yields two. If skipping leaves nothing, the file is refused. A foreign `format` or `version`
    // does not stop the reading.
    const std::vector<Case> cases{
        {preset, {"Warm"}, ""},
        {"[" + preset + R"(, {"name": "   "}, {"name": " Cool "}])", {"Warm", "Cool"}, ""},
        {R"({"effects": [)" + preset + "]}", {"Warm"}, ""},
        {R"({"format": "other", "version": 99, "effects": [)" + preset + "]}", {"Warm"}, ""},
        {R"({"format": "zorva.maskEffects", "version": 1, "effects": [)" + preset + "]}", {"Warm"}, ""},
        {"\"text\"", {}, "not an effect preset file"},
        {"12", {}, "not an effect preset file"},
        {"null", {}, "not an effect preset file"},
        {"[]", {}, "no effect presets in the file"},
        {R"([{"name": " "}])", {}, "no effect presets in the file"},
    };
    for (const auto& c : cases) {
        const auto read = effect_files::parse_file(c.text);
        if (!c.error.empty()) {
            // On an unexpected success the word "read" takes the place of the message, so the
            // comparison fails with the input shown. The space in "no " below matters: without it
            // "not an effect preset file" would match as well.
            EXPECT_EQ(read ? std::string("read") : read.error().message, c.error) << c.text;
            // A file with nothing to import is told apart from a damaged one.
            if (!read)
                EXPECT_EQ(read.error().kind, c.error.starts_with("no ") ? zorva::base::ErrorKind::NotFound
                                                                         : zorva::base::ErrorKind::Malformed)
                    << c.text;
            continue;
        }
        ASSERT_TRUE(read) << c.text << ": " << read.error();
        std::vector<std::string> got;
        for (const auto& e : *read) got.push_back(e.name);
        EXPECT_EQ(got, c.names) << c.text;
    }
    // One entry of the wrong type refuses the whole file, unlike a blank name, which is merely
    // skipped. The message must go on after the prefix, so the reason for the failure reaches the
    // user.
    for (const std::string bad : {"{not json", R"({"effects": "x"})", R"([1, 2])", R"({"effects": [{"name": 3}]})"}) {
        const auto read = effect_files::parse_file(bad);
        ASSERT_FALSE(read) << bad;
        EXPECT_TRUE(read.error().message.starts_with("not an effect preset file: ")) << read.error();
        EXPECT_GT(read.error().message.size(), std::string("not an effect preset file: ").size()) << read.error();
        EXPECT_EQ(read.error().kind, zorva::base::ErrorKind::Malformed) << bad;
    }
}

TEST(MaskEffectPrefsFile, ChangesAreSavedAndAnUnwritablePrefsKeepsThemInMemory) {
    zorva_test::TempDir tmp;
    const fs::path lib = tmp / "lib";
    {
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(lib, false));
        // Assigning the list here saves nothing by itself; it reaches the disk with the commands
        // that follow.
        s.library.prefs.mask_effects = {effect_named("A", "G")};
        ASSERT_TRUE(s.execute("mask.duplicateEffect", {{"name", "A"}}));
        ASSERT_TRUE(s.execute("mask.toolEffect", {{"tool", "radial"}, {"name", "A copy"}}));
        ASSERT_TRUE(s.execute("mask.favoriteEffect", {{"name", "A"}}));
    }
    {
        // A new session knows only what is on disk, so the listing below proves the saves. `A
        // copy` appears in group `G` because a copy takes over its source's group.
        Session again;
        ASSERT_TRUE(zorva::engine::LibraryFiles{again}.open_library(lib, false));
        const auto listed = again.execute("mask.effects", json::object());
        ASSERT_TRUE(listed);
        EXPECT_EQ((*listed)["groups"], (json::array({{{"name", "G"}, {"effects", {"A", "A copy"}}}})));
        EXPECT_EQ((*listed)["toolEffects"], (json{{"radial", "A copy"}}));
        EXPECT_EQ((*listed)["effects"][0]["favorite"], true);
    }

    // A prefs.json that could not be read at opening is never written over: the command fails
    // with the save's refusal and the change stays in memory.
    fs::remove(lib / "prefs.json");
    // A folder in place of the file cannot be read as JSON, whatever rights the test runs with.
    // Opening the library still succeeds.
    fs::create_directory(lib / "prefs.json");
    Session unreadable;
    const auto opened = zorva::engine::LibraryFiles{unreadable}.open_library(lib, false);
    ASSERT_TRUE(opened) << opened.error().message();
    unreadable.library.prefs.mask_effects = {effect_named("A")};
    const auto r = unreadable.execute("mask.renameEffect", {{"name", "A"}, {"to", "B"}});
    ASSERT_FALSE(r);
    // The command fails and yet the name has changed: the rename is made in memory before the save
    // is tried and is not taken back.
    EXPECT_EQ(unreadable.library.prefs.mask_effects[0].name, "B");
    // Saving again gives the same refusal, which shows that the command passes the save's own
    // message on unchanged.
    EXPECT_EQ(error_of(r), zorva::engine::LibraryFiles{unreadable}.save_prefs().error().message());
    EXPECT_TRUE(fs::is_directory(lib / "prefs.json"));
}

}  // namespace
