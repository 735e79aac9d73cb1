// Handing photos to another editor through the typed runner: rendered copies from a stand-in
// of the engine's "photo.editExternal", originals checked on disk, over a scripted platform.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/engine_answers.h"
#include "fixtures/command_cases.h"
#include "shared_tools.h"
#include "zorva/catalog/ops/alternatives.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/menus/menus.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::CommandCase;
using testing_support::all;
namespace zm = catalog::model;

// What the scripted platform and engine were asked, and what they answer.
struct Script {
    // Comes from the fixture without a trailing slash, so "{dir}/a.tif" turns into a path with a
    // single separator.
    std::string dir;
    // Holds the editor's name just as the command passed it on, so the cases can tell a trimmed
    // path from an untrimmed setting. An empty setting is asked about too, as "".
    std::vector<std::string> checked;                         // editors asked about
    // A call with every file adds one entry here as well, with "*" in place of the path, so that
    // the editor it named can be checked.
    std::vector<std::pair<std::string, std::string>> opened;  // (path, editor), one file a call
    std::vector<std::vector<std::string>> batches;            // every file in one call
    // Only the last request is kept. It stays empty when the command stops before the engine, for
    // instance at a refused editor.
    std::optional<json> sent;                                 // what the engine was given
    std::optional<json> engine_answer;                        // none: the engine refuses
};
// The services installed below capture nothing and work on this one object. It outlives each test,
// so every test has to start by resetting it, or it would see the calls of the one before.
Script script;

// "{dir}" in a case's texts is the test's folder.
std::string in_dir(std::string text) {
    // The search starts over after each replacement until no placeholder is left; 5 is the length
    // of "{dir}". This ends only because the folder's own path doesn't contain that text.
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, script.dir);
    return text;
}

// Puts recorders in place of the editor check, the opening of one file and the engine's command.
// They read `script` when called and not when installed, so a case can still set the engine's
// answer afterwards.
void install_editor_checks(ZorvaApp& app) {
    app.services().check_editor = [](std::string_view editor) -> Outcome {
        // Noted before the verdict, so a refused editor is on the list too. Expecting an empty
        // list therefore proves that the command gave up before it came to the editor.
        script.checked.emplace_back(editor);
        if (editor == "Refused") return std::unexpected(std::string("Refused isn't an application"));
        return {};
    };
    app.services().open_with = [](std::string_view path, std::string_view editor) -> Outcome {
        // Noted before the path is looked at: a locked file appears among the opened ones although
        // its opening fails.
        script.opened.emplace_back(path, editor);
        if (path.find("locked") != std::string_view::npos) return std::unexpected(std::string("permission denied"));
        return {};
    };
    // Stands in for the rendering. No copy is made here, so the paths in an answer have to be
    // files the fixture wrote, unless a case wants them missing.
    testing_support::answer_engine(app, "photo.editExternal", [](engine::Session&, const json& params) -> engine::cmd::Outcome {
        // Kept before the refusal below, so that a failing render can still be checked for the
        // parameters it was given.
        script.sent = params;
        if (!script.engine_answer) return std::unexpected(engine::EngineError::Failed{"the render failed"});
        return *script.engine_answer;
    });
}

// The engine's answer with `copies`, paths in the test's folder.
std::function<void(ZorvaApp&)> copies(std::string answer) {
    // The text is captured and parsed only when the case runs. The case tables are built before
    // any test has a folder, so replacing "{dir}" earlier would put in an empty string.
    return [answer](ZorvaApp&) { script.engine_answer = zorva::json::parse_text(in_dir(answer)); };
}

// Adds the call that takes all files at once. The one that opens a single file stays installed, so
// a case with both shows which of them the command prefers: with two files, one batch and no
// single paths.
void batch_opening(ZorvaApp& app) {
    app.services().open_all_with = [](const std::vector<std::string>& paths, std::string_view editor) -> Outcome {
        script.batches.push_back(paths);
        script.opened.emplace_back("*", editor);
        // A single locked file fails the whole call: c.jpg and locked.jpg together give "the
        // editor quit", and the command reports neither as opened. One by one, c.jpg would have
        // counted.
        for (const auto& path : paths)
            if (path.find("locked") != std::string::npos) return std::unexpected(std::string("the editor quit"));
        return {};
    };
}

// Takes away what install_editor_checks put in, so it must run after it. The editor check remains,
// which is why these cases still expect the editor to be asked about.
void no_opening(ZorvaApp& app) { app.services().open_with = {}; }

// Demo photos 25 to 60 beside the 24 of the library: more than 50 photos to name.
void sixty_photos(ZorvaApp& app) {
    // Adds 36 photos, which makes 60. Without them 51 ids would be refused for naming more photos
    // than the library's 24, and the limit of 50 originals would never be reached.
    for (std::uint64_t id = 25; id <= 60; ++id)
        ASSERT_TRUE(app.session().apply_system(catalog::ops::AddPhoto{zm::Photo::create(
            zm::PhotoId{id}, zm::Source::demo(static_cast<std::uint32_t>(id)), "demo.jpg", "JPEG", 640, 480,
            "2026-01-01T00:00:00")}));
}

// Photos 1, 2, 3 and 5 get files: c.jpg, locked.jpg, one that is missing and d.jpg; the others
// stay demo photos.
void with_files(ZorvaApp& app) {
    // The fixture writes c.jpg, locked.jpg and d.jpg but no missing.jpg. Photo 3 thus has a file
    // as its source that isn't on disk, unlike a demo photo, which has no file at all.
    const std::pair<std::uint64_t, std::string> files[] = {
        {1, "c.jpg"}, {2, "locked.jpg"}, {3, "missing.jpg"}, {5, "d.jpg"}};
    // `script.dir` must be set by now, as the full path goes into the catalog. A failing ASSERT
    // only leaves this function; the test itself goes on.
    for (const auto& [id, name] : files)
        ASSERT_TRUE(app.session().library.catalog.apply(
            catalog::ops::SetFile{zm::PhotoId{id}, name, zm::Source::file(script.dir + "/" + name)}));
}

// What reached the editor and the engine afterwards.
struct Expect {
    std::vector<std::string> checked;
    // Paths are written with "{dir}", in the order of the calls, failed openings included.
    std::vector<std::pair<std::string, std::string>> opened;
    // JSON text, compared after parsing, so the order of keys and the spacing don't matter.
    std::optional<std::string> sent = std::nullopt;  // none: the engine was not asked
    // A copy belongs here even if it couldn't be opened, as the missing gone.tif with its id 32
    // does. A copy without an id doesn't: three copies with the ids 30, none and 34 leave {30,
    // 34}.
    std::vector<std::uint64_t> edits = {};           // photos reloaded on focus
    std::vector<std::vector<std::string>> batches = {};
};

// Makes the check that runs after the command. It owns its expectations, because the braced values
// in the tables are gone by the time a test runs.
std::function<void(ZorvaApp&)> expect(Expect e) {
    return [e](ZorvaApp& app) {
        EXPECT_EQ(script.checked, e.checked);
        // Worked on as a copy, since what a lambda captures by value is const in its body. The
        // folder is only known now, so the placeholders are replaced here.
        auto opened = e.opened;
        for (auto& [path, editor] : opened) path = in_dir(path);
        EXPECT_EQ(script.opened, opened);
        if (e.sent) {
            ASSERT_TRUE(script.sent);
            EXPECT_EQ(*script.sent, zorva::json::parse_text(*e.sent));
        } else {
            // gtest evaluates the streamed text only when the check fails, which is just when
            // `sent` holds a value to dump.
            EXPECT_FALSE(script.sent) << zorva::json::dump_text(*script.sent);
        }
        // Compares the whole list, so a case that leaves `edits` out requires that no photo is
        // waiting to be reloaded.
        EXPECT_EQ(app.state().runtime.library.external_edits, e.edits);
        auto batches = e.batches;
        for (auto& batch : batches)
            for (auto& path : batch) path = in_dir(path);
        EXPECT_EQ(script.batches, batches);
    };
}

// gtest builds a new fixture for every case, so each has a folder of its own and no case finds
// files left by another.
class EditorCommands : public testing::TestWithParam<CommandCase> {
protected:
    zorva_test::TempDir dir;

    void SetUp() override {
        // Has to come before the next line, as the reset also clears the folder.
        script = Script{};
        // Appending "" ends the path in a separator and parent_path takes it off again: /tmp/x
        // becomes /tmp/x/ and then /tmp/x.
        script.dir = (dir / "").parent_path().string();
        // The files must really exist, because the commands look on disk before handing one over.
        // gone.tif and missing.jpg aren't written, and the cases about missing files depend on
        // that.
        for (const char* name : {"a.tif", "b.tif", "c.jpg", "d.jpg", "locked.jpg", "locked.tif"})
            std::ofstream(dir / name) << "bytes";
    }
};

// Runs one row of the tables below. The recorders go in first, since the row's own set-up may
// replace one of them, as no_opening and batch_opening do.
TEST_P(EditorCommands, HandOverOrRefuseChangingNothing) {
    auto app = testing_support::demo_app();
    install_editor_checks(app);
    // A copy, as the parameter is const and shared, while the texts are about to be changed.
    CommandCase c = GetParam();
    // Covers the row's plain texts. The functions in the row, copies() and expect(), replace the
    // placeholder themselves.
    for (auto* text : {&c.params, &c.answer, &c.error}) *text = in_dir(*text);
    if (c.toast) c.toast = in_dir(*c.toast);
    testing_support::run_case(c, app);
}

// Serves in the same rows as the engine's answer and as the answer expected of the command, which
// shows that the command hands the engine's answer on unchanged.
constexpr const char* ONE_COPY = R"({"path": "{dir}/a.tif", "id": 30, "original": 1,
                                     "copies": [{"path": "{dir}/a.tif", "id": 30, "original": 1}]})";
// The first copy opens and the second, a locked file, fails. The command still succeeds with the
// engine's answer, both ids 30 and 31 are kept for reloading, and only the toast tells of the
// failure.
constexpr const char* TWO_COPIES = R"({"path": "{dir}/a.tif", "id": 30, "original": 1,
    "copies": [{"path": "{dir}/a.tif", "id": 30, "original": 1}, {"path": "{dir}/locked.tif", "id": 31, "original": 2}]})";
// What photo.editInOstrel sends when neither parameters nor settings say otherwise.
// photo.editInExternal differs only in its format, which is "tiff". Parameters win over these
// values and `ids` or `dir` are passed along, but `app` is used up by the command and isn't sent.
constexpr const char* PSD = R"({"bitDepth": 16, "colorSpace": "adobeRgb", "format": "psd"})";

// The ids 1 to 51, one above the limit. With 60 photos in the library the limit refuses them; with
// the usual 24 the same text is refused earlier, for naming more photos than there are.
const std::string FIFTY_ONE = [] {
    json ids = json::array();
    for (int i = 1; i <= 51; ++i) ids.push_back(i);
    return zorva::json::dump_text(json{{"ids", ids}});
}();
// 52 ids of which two repeat, one next to the other and one apart: 50 photos.
const std::string FIFTY_WITH_REPEATS = [] {
    // Two ids here, 49 from 5 to 53 and one more 7 make 52 entries, but only the 50 photos 4 to
    // 53. They pass the limit, and the command then fails because all of them are demo photos;
    // counting entries would have given the message about the limit.
    json ids = json::array({4, 4});
    for (int i = 5; i <= 53; ++i) ids.push_back(i);
    ids.push_back(7);
    return zorva::json::dump_text(json{{"ids", ids}});
}();

// clang-format off
INSTANTIATE_TEST_SUITE_P(EditIn, EditorCommands, testing::Values(
    CommandCase{"ostrel_with_a_blank_path_is_named_Ostrel", "photo.editInOstrel", "{}",
                R"({"settings": {"ostrelPath": " \t "}})", ONE_COPY, "", "{}", copies(ONE_COPY),
                expect({{"Ostrel"}, {{"{dir}/a.tif", "Ostrel"}}, PSD, {30}}),
                "a.tif opened for editing; it is stacked with the original"},
    CommandCase{"ostrel_path_trimmed", "photo.editInOstrel", "{}",
                R"({"settings": {"ostrelPath": "  /opt/ostrel/bin/ostrel\n"}})", ONE_COPY, "", "{}", copies(ONE_COPY),
                expect({{"/opt/ostrel/bin/ostrel"}, {{"{dir}/a.tif", "/opt/ostrel/bin/ostrel"}}, PSD, {30}}),
                "a.tif opened for editing; it is stacked with the original"},
    CommandCase{"other_editor_untrimmed_with_a_format_overriding_the_settings", "photo.editInExternal",
                R"({"format": "psd", "ids": [1]})", R"({"settings": {"externalEditor": "gimp "}})", ONE_COPY, "",
                "{}", copies(ONE_COPY),
                expect({{"gimp "}, {{"{dir}/a.tif", "gimp "}},
                        R"({"bitDepth": 16, "colorSpace": "adobeRgb", "format": "psd", "ids": [1]})", {30}}),
                "a.tif opened for editing; it is stacked with the original"},
    CommandCase{"app_parameter_chooses_and_is_not_sent", "photo.editInExternal",
                R"({"app": "krita", "bitDepth": 8, "dir": "/tmp/out"})", "{}", ONE_COPY, "", "{}", copies(ONE_COPY),
                expect({{"krita"}, {{"{dir}/a.tif", "krita"}},
                        R"({"bitDepth": 8, "colorSpace": "adobeRgb", "dir": "/tmp/out", "format": "tiff"})", {30}}),
                "a.tif opened for editing; it is stacked with the original"},
    CommandCase{"refused_editor_makes_no_copy", "photo.editInOstrel", R"({"app": "Refused"})", "{}", "",
                "Refused isn't an application", "{}", copies(ONE_COPY), expect({{"Refused"}, {}}),
                "Refused isn't an application"},
    CommandCase{"engine_failure", "photo.editInOstrel", "{}", "{}", "", "the render failed", "{}", {},
                expect({{"Ostrel"}, {}, PSD}), "the render failed"},
    CommandCase{"second_copy_failing_still_answers_the_engine", "photo.editInOstrel", "{}", "{}", TWO_COPIES, "",
                "{}", copies(TWO_COPIES),
                expect({{"Ostrel"}, {{"{dir}/a.tif", "Ostrel"}, {"{dir}/locked.tif", "Ostrel"}}, PSD, {30, 31}}),
                "Couldn't open the editor: permission denied"},
    CommandCase{"missing_copy_is_not_handed_over", "photo.editInOstrel", "{}", "{}",
                R"({"copies": [{"path": "{dir}/gone.tif", "id": 32}, {"path": "{dir}/b.tif", "id": 33}]})", "", "{}",
                copies(R"({"copies": [{"path": "{dir}/gone.tif", "id": 32}, {"path": "{dir}/b.tif", "id": 33}]})"),
                expect({{"Ostrel"}, {{"{dir}/b.tif", "Ostrel"}}, PSD, {32, 33}}),
                "Couldn't open the editor: the original is missing: {dir}/gone.tif"},
    CommandCase{"three_copies", "photo.editInExternal", "{}", "{}", "?", "", "{}",
                copies(R"({"copies": [{"path": "{dir}/a.tif", "id": 30}, {"path": "{dir}/b.tif"},
                                      {"path": "{dir}/c.jpg", "id": 34}]})"),
                expect({{""}, {{"{dir}/a.tif", ""}, {"{dir}/b.tif", ""}, {"{dir}/c.jpg", ""}},
                        R"({"bitDepth": 16, "colorSpace": "adobeRgb", "format": "tiff"})", {30, 34}}),
                "3 photos opened for editing; each is stacked with its original"},
    CommandCase{"empty_copies_open_nothing", "photo.editInOstrel", "{}", "{}", R"({"copies": []})", "", "{}",
                copies(R"({"copies": []})"), expect({{"Ostrel"}, {}, PSD}),
                "0 photos opened for editing; each is stacked with its original"},
    CommandCase{"answer_without_copies_opens_its_own_path", "photo.editInOstrel", "{}", "{}", "?", "", "{}",
                copies(R"({"path": "{dir}/b.tif", "id": 35, "original": 2})"),
                expect({{"Ostrel"}, {{"{dir}/b.tif", "Ostrel"}}, PSD, {35}}),
                "b.tif opened for editing; it is stacked with the original"},
    CommandCase{"without_a_way_of_opening_the_copies_stay", "photo.editInOstrel", "{}", "{}", ONE_COPY, "", "{}",
                all({copies(ONE_COPY), no_opening}), expect({{"Ostrel"}, {}, PSD, {30}}),
                "Couldn't open the editor: opening another application isn't available here"}),
    testing_support::case_name);

// The rows follow the order of the command's checks: the number of ids, each photo's file, the
// editor, then the opening. Whatever fails before the editor's turn expects {{}, {}}. A single
// skipped photo is refused with its own reason, several with a general one. Opened one by one, a
// failure still leaves an answer as long as one file opened: ids 2 and 1 report "permission
// denied" along with c.jpg.
INSTANTIATE_TEST_SUITE_P(OpenOriginal, EditorCommands, testing::Values(
    CommandCase{"one_original", "photo.openOriginalInExternal", R"({"id": 1})",
                R"({"settings": {"externalEditor": "darktable"}})",
                R"({"app": "darktable", "failed": null, "opened": [{"id": 1, "path": "{dir}/c.jpg"}], "skipped": []})",
                "", "{}", with_files, expect({{"darktable"}, {{"{dir}/c.jpg", "darktable"}}}),
                "c.jpg opened in the other editor"},
    CommandCase{"app_parameter_over_the_setting", "photo.openOriginalInExternal", R"({"ids": [1], "app": "rawtherapee"})",
                R"({"settings": {"externalEditor": "darktable"}})",
                R"({"app": "rawtherapee", "failed": null, "opened": [{"id": 1, "path": "{dir}/c.jpg"}], "skipped": []})",
                "", "{}", with_files, expect({{"rawtherapee"}, {{"{dir}/c.jpg", "rawtherapee"}}}),
                "c.jpg opened in the other editor"},
    CommandCase{"fifty_one_refused_before_any_check", "photo.openOriginalInExternal", FIFTY_ONE, "{}", "",
                "51 photos selected: open at most 50 originals at a time", "{}", all({with_files, sixty_photos}),
                expect({{}, {}}), "51 photos selected: open at most 50 originals at a time"},
    CommandCase{"repeats_count_once", "photo.openOriginalInExternal", FIFTY_WITH_REPEATS, "{}", "",
                "nothing to open: none of these photos has its original file (a demo photo has no original file)",
                "{}", sixty_photos, expect({{}, {}}),
                "nothing to open: none of these photos has its original file (a demo photo has no original file)"},
    CommandCase{"more_photos_than_the_library_holds", "photo.openOriginalInExternal", FIFTY_ONE, "{}", "",
                "invalid parameters for `photo.openOriginalInExternal`: `ids` names more photos than the library "
                "holds (24)",
                "{}", with_files, expect({{}, {}}), "`ids` names more photos than the library holds (24)"},
    CommandCase{"two_demo_photos_and_a_missing_file", "photo.openOriginalInExternal", R"({"ids": [4, 6, 3]})", "{}",
                "", "nothing to open: none of these photos has its original file (a demo photo has no original file)",
                "{}", with_files, expect({{}, {}}),
                "nothing to open: none of these photos has its original file (a demo photo has no original file)"},
    CommandCase{"one_photo_skipped", "photo.openOriginalInExternal", R"({"ids": [9999]})", "{}", "",
                "nothing to open: no such photo", "{}", {}, expect({{}, {}}), "nothing to open: no such photo"},
    CommandCase{"a_missing_file_names_itself", "photo.openOriginalInExternal", R"({"id": 3})", "{}", "",
                "nothing to open: the original is missing: {dir}/missing.jpg (No such file or directory)", "{}",
                with_files, expect({{}, {}}), "nothing to open: the original is missing: {dir}/missing.jpg"},
    CommandCase{"editor_refused_after_the_checks", "photo.openOriginalInExternal", R"({"id": 1, "app": "Refused"})",
                "{}", "", "Refused isn't an application", "{}", with_files, expect({{"Refused"}, {}}),
                "Refused isn't an application"},
    CommandCase{"one_call_with_every_file", "photo.openOriginalInExternal", R"({"ids": [1, 4, 5]})", "{}",
                R"({"app": "", "failed": null, "opened": [{"id": 1, "path": "{dir}/c.jpg"}, {"id": 5, "path": "{dir}/d.jpg"}],
                    "skipped": [{"id": 4, "reason": "a demo photo has no original file"}]})",
                "", "{}", all({with_files, batch_opening}),
                expect({{""}, {{"*", ""}}, std::nullopt, {}, {{"{dir}/c.jpg", "{dir}/d.jpg"}}}),
                "2 originals opened in the other editor"},
    CommandCase{"one_call_failing", "photo.openOriginalInExternal", R"({"ids": [1, 2]})", "{}", "",
                "Couldn't open the editor: the editor quit", "{}", all({with_files, batch_opening}),
                expect({{""}, {{"*", ""}}, std::nullopt, {}, {{"{dir}/c.jpg", "{dir}/locked.jpg"}}}),
                "Couldn't open the editor: the editor quit"},
    CommandCase{"one_by_one_the_last_failure_shows", "photo.openOriginalInExternal", R"({"ids": [2, 1]})", "{}",
                R"({"app": "", "failed": "permission denied", "opened": [{"id": 1, "path": "{dir}/c.jpg"}], "skipped": []})",
                "", "{}", with_files, expect({{""}, {{"{dir}/locked.jpg", ""}, {"{dir}/c.jpg", ""}}}),
                "Couldn't open the editor: permission denied"},
    CommandCase{"one_by_one_none_opened", "photo.openOriginalInExternal", R"({"ids": [2]})", "{}", "",
                "Couldn't open the editor: permission denied", "{}", with_files,
                expect({{""}, {{"{dir}/locked.jpg", ""}}}), "Couldn't open the editor: permission denied"},
    CommandCase{"no_way_of_opening", "photo.openOriginalInExternal", R"({"id": 1})", "{}", "",
                "opening another application isn't available here", "{}", all({with_files, no_opening}),
                expect({{""}, {}}), "opening another application isn't available here"}),
    testing_support::case_name);
// clang-format on

TEST(EditorCommandWords, TheResultToastsFollowTheLanguage) {
    zorva_test::TempDir dir;
    // This test doesn't use the fixture, so it repeats its steps: reset, folder, file. with_files
    // below needs the folder to be set.
    script = Script{};
    script.dir = (dir / "").parent_path().string();
    // One file is enough, as only photo 1 is opened here.
    std::ofstream(dir / "c.jpg") << "bytes";
    auto app = testing_support::demo_app();
    install_editor_checks(app);
    with_files(app);
    const std::pair<i18n::Locale, std::string> cases[] = {
        {i18n::Locale::German, "c.jpg im anderen Editor geöffnet"},
        {i18n::Locale::Japanese, "c.jpg を他のエディタで開きました"},
    };
    // One app serves both languages; each run must replace the toast of the run before, or the
    // second comparison fails.
    for (const auto& [language, text] : cases) {
        i18n::set_language(language);
        ASSERT_TRUE(app.run_typed("photo.openOriginalInExternal", json{{"id", 1}}));
        // Must hold before the toast is dereferenced on the next line.
        ASSERT_TRUE(app.state().runtime.toast);
        EXPECT_EQ(app.state().runtime.toast->text, text);
    }
    // The refusals stay English.
    auto refused = app.run_typed("photo.openOriginalInExternal", json{{"id", 9999}});
    // The language is still Japanese from the last round of the loop, which is what makes the
    // English message below worth checking.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "nothing to open: no such photo");
    // The language is set for the whole process and not for this app, so later tests would
    // otherwise get Japanese texts.
    i18n::set_language(i18n::Locale::English);
}

}  // namespace
}  // namespace zorva::ui
