// The file and photo commands whose paths are asked for: the answer comes back as the same
// command with them, a cancelled one runs nothing; and the track log's toasts in every language.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/engine_answers.h"
#include "fixtures/answered_picker.h"
#include "fixtures/command_cases.h"
#include "shared_tools.h"
#include "wait_until.h"
#include "zorva/engine/import/devices.h"
#include "zorva/engine/import/import.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui::file_asked_paths {
namespace {

using nlohmann::json;
using testing_support::demo_app;
namespace kinds = state::dialogs;

// What the track log's stand-in answers.
const char* const TAGGED = R"({"tagged": 5, "skipped": {"outside": 2, "hasGps": 1}})";

// The answer is captured by value, so each run of the command returns its own copy of the same
// JSON, whatever parameters it gets.
void stand_in(ZorvaApp& app, const std::string& id, json answer) {
    testing_support::answer_engine(app, id, [answer](engine::Session&, const json&) -> engine::cmd::Outcome { return answer; });
}

TEST(FileCommandsText, TracklogToastsInEveryLanguage) {
    using L = i18n::Locale;
    // One call of tracklog_text with its three counts and the exact text expected. A skip count of
    // 0 leaves its clause out of the text, as the first row shows, while the last row has both
    // clauses.
    struct Row {
        L language;
        std::uint64_t tagged, outside, has_gps;
        std::string text;
    };
    // The counts are picked for their plural forms. Russian 21 takes the singular form, 12 the
    // form for many although it ends in 2, and 3 the form for a few. Polish agrees with Russian on
    // 22-like numbers but not on 21, which takes the form for many, so one rule cannot serve both.
    const Row rows[] = {
        {L::English, 2, 0, 0, "Tagged 2 photos from the tracklog"},
        {L::English, 1, 1, 0, "Tagged 1 photo from the tracklog; 1 outside its time range"},
        {L::German, 1, 0, 4, "1 Foto aus dem Tracklog getaggt; 4 hatten bereits einen Ort"},
        {L::Russian, 21, 0, 0, "Из трека отмечена 21 фотография"},
        {L::Russian, 12, 0, 0, "Из трека отмечено 12 фотографий"},
        {L::Russian, 3, 0, 0, "Из трека отмечены 3 фотографии"},
        {L::Polish, 22, 0, 0, "Oznaczono 22 zdjęcia z dziennika trasy"},
        {L::Polish, 21, 0, 0, "Oznaczono 21 zdjęć z dziennika trasy"},
        {L::Czech, 5, 0, 0, "Z tracklogu označeno 5 fotek"},
        {L::Japanese, 1, 2, 3,
         "トラックログから 1 枚の写真に位置情報を付けました、2 枚は記録の時間範囲外、3 枚は位置情報が設定済み"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(menus::tracklog_text(row.language, row.tagged, row.outside, row.has_gps), row.text)
            << row.language.code() << " " << row.tagged;
    // Every language counts both skips.
    for (const auto language : L::ALL) {
        // Three different digits, so that each one found can come only from its own count. A
        // translation that drops a placeholder, or uses one of them twice, fails here.
        const auto text = menus::tracklog_text(language, 7, 8, 9);
        EXPECT_NE(text.find('7'), std::string::npos) << language.code();
        EXPECT_NE(text.find('8'), std::string::npos) << language.code();
        EXPECT_NE(text.find('9'), std::string::npos) << language.code();
    }
}

using Picker = testing_support::AnsweredPicker;

// The picker is shared between the app and the test, because the test reads what was asked and
// sends the answers through its own pointer afterwards.
ZorvaApp with_picker(const std::shared_ptr<Picker>& picker) {
    auto app = demo_app();
    Picker::install(app, picker);
    return app;
}

// One round trip: `id` runs with `params`, the picker must be asked for `request`, `answer` is
// sent back, and the command must then run again with exactly `rerun`.
struct AskCase {
    std::string name, id, params;
    PickRequest request;
    PathList answer;
    std::string rerun;  // the parameters the command runs again with
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing case, in place of
// a dump of the struct's bytes.
void PrintTo(const AskCase& c, std::ostream* out) { *out << c.id << " " << c.params; }

std::vector<std::string> photo_extensions() {
    return {engine::import::PHOTO_EXTENSIONS.begin(), engine::import::PHOTO_EXTENSIONS.end()};
}

// The same filter name and extensions as for adding photos, but for a single file.
PickRequest photo_file(std::string title) {
    return PickRequest::file(std::move(title), "Photos", photo_extensions());
}

class AskedPaths : public testing::TestWithParam<AskCase> {};

// Follows a command through both halves. The first run only asks and returns null at once; the
// second comes from the poll that finds the answer.
TEST_P(AskedPaths, TheAnswerRunsTheCommandAgainWithIt) {
    const auto& c = GetParam();
    auto picker = std::make_shared<Picker>();
    auto app = with_picker(picker);
    stand_in(app, "photo.relink", json::object());
    stand_in(app, "photo.autoTagTracklog", zorva::json::parse_text(TAGGED));
    // A dialog put up beforehand as a marker: if asking replaced or closed it, the comparison
    // below would show it.
    app.state().dialog = state::Dialog(kinds::About{});
    auto asked = app.run_typed(c.id, zorva::json::parse_text(c.params));
    ASSERT_TRUE(asked) << asked.error().message;
    EXPECT_EQ(*asked, json(nullptr));
    ASSERT_EQ(picker->asked.size(), 1u);
    const auto& request = picker->asked[0];
    EXPECT_EQ(request.kind, c.request.kind);
    EXPECT_EQ(request.title, c.request.title);
    EXPECT_EQ(request.filter_name, c.request.filter_name);
    EXPECT_EQ(request.extensions, c.request.extensions);
    EXPECT_FALSE(app.app_tasks().imports.scan);
    EXPECT_TRUE(*app.state().dialog == state::Dialog(kinds::About{})) << "asking opens no dialog of ours";

    std::vector<json> ran;
    // Recording starts after the ask, so the first run is not in the list and a size of 1 means
    // the rerun alone. The check on the id leaves out other commands that the rerun sets off.
    testing_support::record_commands(app, [&](std::string_view id, const json& params) {
        if (id == c.id) ran.push_back(params);
    });
    picker->answers[0].send(c.answer);
    // Sending only puts the answer in its channel. The command runs again here, when the poll
    // takes it out.
    pick::poll(app, app.kit());
    ASSERT_EQ(ran.size(), 1u);
    // The whole object is compared, so the first parameters must survive and nothing else may be
    // added: {"album": 3} with two files becomes album 3 plus a "paths" list. For the Lightroom
    // case the "path" of 1 is overwritten, and of the two paths answered only the first is used.
    EXPECT_EQ(ran[0], zorva::json::parse_text(c.rerun));
    EXPECT_TRUE(app.app_tasks().picks.empty());
    // A rerun that started a task (the search for missing files) ends before the app does:
    // its thread must not outlive the process's statics.
    for (const auto& name : app.app_tasks().tasks.labels())
        EXPECT_TRUE(tasks::wait_for(app, app.kit(), name, std::chrono::seconds(20))) << name;
}

TEST_P(AskedPaths, ACancelledAnswerRunsNothing) {
    const auto& c = GetParam();
    auto picker = std::make_shared<Picker>();
    auto app = with_picker(picker);
    ASSERT_TRUE(app.run_typed(c.id, zorva::json::parse_text(c.params)));
    std::vector<std::string> ran;
    testing_support::record_commands(app, [&](std::string_view id, const json&) { ran.emplace_back(id); });
    // Taken after the ask, so a difference found later can come only from the cancelled answer.
    const json before = app.state().to_value();
    // A cancelled dialog is an empty list that is sent, not a sender that goes away.
    picker->answers.at(0).send({});
    pick::poll(app, app.kit());
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(app.app_tasks().picks.empty());
    EXPECT_EQ(app.state().to_value(), before);
    EXPECT_FALSE(app.state().runtime.toast);
    EXPECT_FALSE(app.app_tasks().imports.scan);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(FileAndPhoto, AskedPaths, testing::Values(
    AskCase{"add_photos", "file.addPhotos", R"({"album": 3})",
            PickRequest::files(std::nullopt, "Photos", photo_extensions()), {"/in/a.jpg", "/in/b.jpg"},
            R"({"album": 3, "paths": ["/in/a.jpg", "/in/b.jpg"]})"},
    AskCase{"add_folder", "file.addFolder", "{}", PickRequest::folder("Import from Folder…"), {"/in/trip"},
            R"({"path": "/in/trip"})"},
    AskCase{"import_lightroom", "file.importLightroom", R"({"path": 1})",
            PickRequest::file("Import Lightroom Catalog", "Lightroom Classic Catalog", {"lrcat"}), {"/lr/a.lrcat", "/lr/b.lrcat"},
            R"({"path": "/lr/a.lrcat"})"},
    AskCase{"find_missing", "file.findMissing", R"({"wait": false})", PickRequest::folder("Find Missing Photos…"),
            {"/backup"}, R"({"wait": false, "folder": "/backup"})"},
    AskCase{"find_missing_within", "file.findMissing", R"({"within": "/photos"})", PickRequest::folder("Locate Missing Files…"),
            {"/backup"}, R"({"within": "/photos", "folder": "/backup"})"},
    AskCase{"locate", "photo.locate", "{}", photo_file("Locate Missing File…"), {"/new/a.jpg"}, R"({"path": "/new/a.jpg"})"},
    AskCase{"tracklog", "photo.tagFromTracklog", R"({"offset": "+02:00"})",
            PickRequest::file("Auto-Tag from Tracklog", "GPS Track Log", {"gpx"}), {"/gps/day.gpx"},
            R"({"offset": "+02:00", "path": "/gps/day.gpx"})"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST(AskedPathsErrors, AnErrorAfterThePickShowsAsAToast) {
    // The engine's refusal comes during the rerun, when no caller is left to receive the error, so
    // it has to reach the user as a toast.
    auto picker = std::make_shared<Picker>();
    auto app = with_picker(picker);
    testing_support::answer_engine(app, "photo.relink", [](engine::Session&, const json&) -> engine::cmd::Outcome {
        return std::unexpected(engine::EngineError(engine::EngineError::Message{"the file is not a photo"}));
    });
    ASSERT_TRUE(app.run_typed("photo.locate", json::object()));
    // A second ask while the first waits shows no second dialog.
    ASSERT_TRUE(app.run_typed("photo.locate", json::object()));
    // The second run also succeeded; it simply added no request while the first was waiting.
    ASSERT_EQ(picker->asked.size(), 1u);
    picker->answers[0].send({"/new/readme.txt"});
    pick::poll(app, app.kit());
    ASSERT_TRUE(app.state().runtime.toast);
    EXPECT_EQ(app.state().runtime.toast->text, "the file is not a photo");
    EXPECT_DOUBLE_EQ(app.state().runtime.toast->until, app.input_time() + 6.0);
}

// This command takes two steps after the ask: the picked path opens a prompt for the time zone,
// and only confirming the prompt reaches the engine.
TEST(AskedPathsErrors, TheTracklogPromptsOKRunsItWithTheTimeZone) {
    auto picker = std::make_shared<Picker>();
    auto app = with_picker(picker);
    std::vector<json> tagged;
    testing_support::answer_engine(app, "photo.autoTagTracklog", [&tagged](engine::Session&, const json& p) -> engine::cmd::Outcome {
        tagged.push_back(p);
        return json{{"tagged", 2}};
    });
    ASSERT_TRUE(app.run_typed("photo.tagFromTracklog", json{{"ids", {4}}}));
    picker->answers.at(0).send({"/gps/day.gpx"});
    pick::poll(app, app.kit());
    EXPECT_TRUE(tagged.empty()) << "nothing is tagged before the time zone is known";
    ASSERT_TRUE(app.state().dialog);
    ASSERT_TRUE(app.state().dialog->as<kinds::Prompt>());
    // OK with an empty field: UTC.
    auto confirmed = panels::dialogs::confirm_dialog(app, *app.state().dialog);
    ASSERT_TRUE(confirmed) << confirmed.error();
    ASSERT_EQ(tagged.size(), 1u);
    // The parameters come from three places: the ids from the first run, the path from the picker
    // and the offset from the prompt's empty field. Losing the ids on the way would tag other
    // photos than the ones asked for.
    EXPECT_EQ(tagged[0], (json{{"ids", {4}}, {"path", "/gps/day.gpx"}, {"offset", ""}}));
    ASSERT_TRUE(app.state().runtime.toast);
    EXPECT_EQ(app.state().runtime.toast->text, "Tagged 2 photos from the tracklog");
}

// No picker is installed here, so the command falls back to the app's file dialog service. It then
// answers {"dialog": "open"} instead of null, and the result is collected by file_dialogs::poll
// instead of pick::poll.
TEST(AskedPathsErrors, AFolderWithoutAPickerGoesThroughTheFolderDialog) {
    auto app = demo_app();
    std::vector<FileDialogKind> shown;
    std::vector<PathSender> answers;
    app.services().show_file_dialog = [&](FileDialogKind kind, PathSender answer) {
        shown.push_back(kind);
        // The sender is kept, since dropping it would end the channel before the test has
        // answered.
        answers.push_back(std::move(answer));
    };
    auto opened = app.run_typed("file.addFolder", json{{"album", 6}});
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(*opened, json({{"dialog", "open"}}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, FileDialogKind::Kind::folder);
    answers[0].send({"/in/trip"});
    file_dialogs::poll(app, app.kit());
    // The chosen folder goes to the scan, into album 6.
    ASSERT_TRUE(app.app_tasks().imports.scan);
    EXPECT_EQ(app.app_tasks().imports.scan->paths, std::vector<std::string>{"/in/trip"});
    EXPECT_EQ(app.app_tasks().imports.scan->album, std::optional<std::uint64_t>(6));
    // Its thread ends before the test does: a scan still at work when the process ends runs
    // into the thread pool's teardown.
    app.app_tasks().imports.scan.reset();
    EXPECT_TRUE(zorva_test::wait_until([&] { return app.app_tasks().tasks.gate.held() == 0; }));
}


}  // namespace
}  // namespace zorva::ui::file_asked_paths
