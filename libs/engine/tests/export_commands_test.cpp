/*
 * Runs export commands against a session and compares their JSON answers, covering saved presets,
 * the check of an output path and the contact sheet. Most calls go through run_text(), which folds
 * a failure into an `error` object so that success and refusal can be compared the same way.
 * Presets live in the session's preferences, so within a test the order of saves and deletes
 * matters and the expected list sizes build on each other. The contact sheet is tested below the
 * command layer, with a substitute for the step that prepares the photos.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "export_samples.h"
#include "library_samples.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/export/export.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/raster/image.h"
#include "zorva/raster/shared_picture.h"

namespace {

namespace fs = std::filesystem;
namespace ze = zorva::engine;
using nlohmann::json;

// The answer, or the displayed error.
json run_text(ze::Session& s, std::string_view id, std::string_view params) {
    auto out = s.execute(id, samples::params(params));
    // Errors become data here, so a test that expects success has to check for the `error` key or
    // compare the whole answer; nothing fails by itself.
    if (!out) return json{{"error", out.error().message()}};
    return *out;
}

// Rebuilds the sentence a bad-parameters error displays, so the rows below only spell out the
// reason.
std::string invalid_params(std::string_view id, std::string_view message) {
    return "invalid parameters for `" + std::string(id) + "`: " + std::string(message);
}

// `name` labels a failure through SCOPED_TRACE, `params` is JSON text, and `answer` is the
// complete expected answer, including the `error` object for refusals.
struct Case {
    const char* name;
    const char* params;
    json answer;
};

// ---- presets ----

TEST(ExportCommands, PresetsListBuiltInsFirst) {
    ze::Session s;
    const json list = run_text(s, "export.presets", "{}");
    // Asserted before indexing, since the checks below read entries 0 and 3 directly. The other
    // tests count on these four built-ins too.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].at("name"), "JPEG (Small)");
    EXPECT_EQ(list[3].at("name"), "DNG");
    for (const auto& p : list) {
        EXPECT_EQ(p.at("builtin"), true);
        EXPECT_TRUE(p.at("params").is_object());
    }
}

TEST(ExportCommands, SaveAndDeletePresetCases) {
    ze::Session s;
    // Plants a previous export directly in the preferences instead of running one. Of its keys
    // only `format` describes how to export; the other three belong to that one run and must not
    // reach a preset.
    s.library.prefs.last_export =
        zorva::json::Boxed(json{{"format", "png"}, {"dir", "/out"}, {"ids", {1, 2}}, {"path", "/x.png"}});
    const std::string SAVE = "export.savePreset", DEL = "export.deletePreset";
    // Names are trimmed before they are judged: "  " counts as missing, and " jpeg (large) " is
    // quoted without its blanks and still recognised as a built-in despite the small letters. An
    // explicit `"params":null` is refused as a non-object; it does not fall back to the last
    // export the way leaving the key out does.
    const Case saves[] = {
        {"no_name", R"({})", json{{"error", invalid_params(SAVE, "missing `name`")}}},
        {"blank_name", R"({"name":"  "})", json{{"error", invalid_params(SAVE, "missing `name`")}}},
        {"built_in", R"({"name":" jpeg (large) "})",
         json{{"error", invalid_params(SAVE, "`jpeg (large)` is a built-in preset; choose another name")}}},
        {"params_not_object", R"({"name":"Web","params":[1]})",
         json{{"error", invalid_params(SAVE, "`params` must be an object of app.export params")}}},
        {"params_null", R"({"name":"Web","params":null})",
         json{{"error", invalid_params(SAVE, "`params` must be an object of app.export params")}}},
    };
    for (const Case& c : saves) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_text(s, SAVE, c.params), c.answer);
    }
    // The options checker names the first bad key.
    const json bad = run_text(s, SAVE, R"({"name":"Web","params":{"quality":0}})");
    EXPECT_TRUE(bad.at("error").get<std::string>().starts_with(invalid_params(SAVE, "`quality`"))) << zorva::json::dump_text(bad);
    // None of the refused saves may have stored anything, so only the four built-ins are left.
    EXPECT_EQ(run_text(s, "export.presets", "{}").size(), 4u);
    // Saved without params: the last export without dir, ids, path and preset.
    json list = run_text(s, SAVE, R"({"name":"  Web  "})");
    ASSERT_EQ(list.size(), 5u) << zorva::json::dump_text(list);
    EXPECT_EQ(list[4], (json{{"builtin", false}, {"name", "Web"}, {"params", {{"format", "png"}}}}));
    // Again in other capitals: replaced in place with the new spelling.
    list = run_text(s, SAVE, R"({"name":"WEB","params":{"format":"jpeg","quality":70,"dir":"/d","preset":"DNG"}})");
    ASSERT_EQ(list.size(), 5u);
    // `dir` and `preset` are dropped from params given explicitly as well, not just from those
    // taken from the last export.
    EXPECT_EQ(list[4], (json{{"builtin", false}, {"name", "WEB"}, {"params", {{"format", "jpeg"}, {"quality", 70}}}}));

    // Delete searches the user's presets only, so `DNG` is reported as not found rather than as
    // protected. An empty name gets that same answer here, whereas a save calls a blank name
    // missing; a name that is not a string counts as missing in both.
    const Case deletes[] = {
        {"number", R"({"name":5})", json{{"error", invalid_params(DEL, "missing `name`")}}},
        {"built_in", R"({"name":"DNG"})", json{{"error", invalid_params(DEL, "no user export preset `DNG`")}}},
        {"empty", R"({"name":""})", json{{"error", invalid_params(DEL, "no user export preset ``")}}},
    };
    for (const Case& c : deletes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_text(s, DEL, c.params), c.answer);
    }
    // Matches the stored "WEB" after trimming and without regard to case, which brings the list
    // back to the four built-ins.
    EXPECT_EQ(run_text(s, DEL, R"({"name":" web "})").size(), 4u);
    // A new session has no last export, so a save without params has nothing to take them from.
    ze::Session fresh;
    EXPECT_EQ(run_text(fresh, SAVE, R"({"name":"Web"})"),
              (json{{"error", invalid_params(SAVE, "no `params` and no previous export to save")}}));
}

TEST(ExportCommands, PresetsSurviveReopeningTheLibrary) {
    samples::LibraryDir dir;
    {
        // Scoped so that this session is gone before the next one opens the folder; what the
        // second one lists must then have come from disk.
        ze::Session s;
        dir.open(s);
        ASSERT_FALSE(run_text(s, "export.savePreset", R"({"name":"Keep","params":{"format":"png"}})").contains("error"));
        ASSERT_FALSE(run_text(s, "export.savePreset", R"({"name":"Drop","params":{"format":"tiff"}})").contains("error"));
        ASSERT_FALSE(run_text(s, "export.deletePreset", R"({"name":"drop"})").contains("error"));
    }
    ze::Session again;
    dir.open(again);
    const json list = run_text(again, "export.presets", "{}");
    // Four built-ins plus "Keep"; "Drop" was deleted under the name "drop" and must stay gone
    // after reopening.
    ASSERT_EQ(list.size(), 5u) << zorva::json::dump_text(list);
    EXPECT_EQ(list[4].at("name"), "Keep");

    // A folder where prefs.json goes: the save fails, the list keeps the change.
    fs::remove(dir / "prefs.json");
    fs::create_directory(dir / "prefs.json");
    const json failed = run_text(again, "export.savePreset", R"({"name":"Late","params":{"format":"webp"}})");
    ASSERT_TRUE(failed.contains("error")) << zorva::json::dump_text(failed);
    EXPECT_TRUE(failed.at("error").get<std::string>().starts_with("prefs: ")) << zorva::json::dump_text(failed);
    // Four built-ins, "Keep" and "Late": the error reports the failed write, but the new preset is
    // not rolled back in memory.
    EXPECT_EQ(run_text(again, "export.presets", "{}").size(), 6u);
}

// ---- output paths ----

TEST(ExportCommands, CheckTargetRefusesOriginalsAndTheirSidecars) {
    zorva_test::TempDir tmp;
    const fs::path photo = tmp / "IMG_1.JPG";
    zorva_test::write_text(photo, "jpeg");
    zorva_test::write_text(tmp / "IMG_1.xmp", "<x/>");
    // A symlink and a hard link give the same photo two more names, so comparing path strings with
    // the catalog's entry would not be enough to recognise it.
    fs::create_symlink(photo, tmp / "link.jpg");
    // Another case of the name that is the same file (this file system tells case apart).
    fs::create_hard_link(photo, tmp / "img_1.jpg");
    ze::Session s;
    // Only this path is in the catalog. The link names and the sidecar, which shares the stem
    // `IMG_1`, have to be traced back to it.
    samples::add(s, zorva::catalog::model::Photo::create(zorva::catalog::model::PhotoId{1},
                                                         zorva::catalog::model::Source::file(photo.string()),
                                                         "IMG_1.JPG", "JPG", 10, 10, "2026-01-01T00:00:00"));
    for (const fs::path& p : {photo, tmp / "img_1.jpg", tmp / "link.jpg", tmp / "IMG_1.xmp"}) {
        SCOPED_TRACE(p.string());
        // The path goes through a JSON dump rather than string concatenation, so that characters
        // such as quotes or backslashes are escaped.
        const json out = run_text(s, "export.checkTarget", zorva::json::dump_text(json{{"path", p.string()}}));
        ASSERT_TRUE(out.contains("error")) << zorva::json::dump_text(out);
        EXPECT_NE(out.at("error").get<std::string>().find("never writes over an original"), std::string::npos);
    }
    // An empty path is accepted and echoed, while a value that is not a string, tested last,
    // counts as missing.
    EXPECT_EQ(run_text(s, "export.checkTarget", R"({"path":""})"), (json{{"path", ""}}));
    // The same name in another case that is another file may be written.
    const fs::path other_case = tmp / "sub" / "Img_1.jpg";
    fs::create_directory(tmp / "sub");
    zorva_test::write_text(other_case, "another file");
    EXPECT_EQ(run_text(s, "export.checkTarget", zorva::json::dump_text(json{{"path", other_case.string()}})), (json{{"path", other_case.string()}}));
    const std::string free = (tmp / "other.jpg").string();
    EXPECT_EQ(run_text(s, "export.checkTarget", zorva::json::dump_text(json{{"path", free}})), (json{{"path", free}}));
    EXPECT_EQ(run_text(s, "export.checkTarget", R"({"path":3})"),
              (json{{"error", invalid_params("export.checkTarget", "missing `path`")}}));
}

TEST(ExportCommands, ContactSheetStepsWithAStandInSheet) {
    zorva_test::TempDir tmp;
    ze::Session s;
    const std::string out = (tmp / "sheet.pdf").string();
    // Counts how often the picture is really asked for; checked at the very end, after the refused
    // calls.
    int renders = 0;
    // Takes the place of the step that prepares the photos, so the test needs no catalog entry. It
    // hands over a function that makes the picture, not the picture itself, so rendering happens
    // when the sheet asks for it.
    const ze::contact_sheet::Preparer stand_in = [&](ze::Session&, const json&) {
        ze::contact_sheet::Prepared prepared;
        prepared.photos.push_back({"a.jpg", [&]() -> zorva::print::PrintResult<zorva::raster::SharedPicture> {
                                       ++renders;
                                       return zorva::raster::SharedPicture(zorva::raster::Rgba8Image::filled(
                                           12, 9, zorva::raster::Rgba8{200, 10, 10, 255}));
                                   }});
        return zorva::print::PrintResult<ze::contact_sheet::Prepared>(std::move(prepared));
    };
    const auto answer = zorva::engine::cmd::export_::contact_sheet_with(s, json{{"path", out}}, stand_in);
    ASSERT_TRUE(answer) << answer.error().message();
    const std::string written = zorva_test::read_text(out);
    EXPECT_TRUE(written.starts_with("%PDF-1.4\n")) << written.substr(0, 16);
    // `bytes` must be the size of the file on disk, so the answer can't be right unless the whole
    // sheet was written.
    EXPECT_EQ(*answer, (json{{"bytes", written.size()}, {"pages", 1}, {"path", out}, {"photos", 1}}));
    for (const char* blank : {R"({"path":"   "})", R"({})"}) {
        const auto refused = zorva::engine::cmd::export_::contact_sheet_with(s, samples::params(blank), stand_in);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), invalid_params("export.contactSheet", "missing path"));
    }
    // One photo drawn once by the successful call; the two calls refused for a blank or absent
    // path must not have rendered anything.
    EXPECT_EQ(renders, 1);
}

}  // namespace
