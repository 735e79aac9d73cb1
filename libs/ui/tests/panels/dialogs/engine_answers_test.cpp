// The dialogs whose state comes from the engine's answer (all metadata, the face model's file)
// and the Delete key.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/engine_answers.h"
#include "fixtures/command_cases.h"
#include "fixtures/dialog_checks.h"
#include "zorva/catalog/ops/alternatives.h"
#include "zorva/engine/export/request.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::add_album;
using testing_support::demo_app;
using testing_support::open_about;
using testing_support::opens;
using testing_support::still_about;
namespace kinds = state::dialogs;
namespace zm = catalog::model;

// ---- the engine's answers stand in for features not built yet ----

struct Asked {
    // The parameters of each call in order, so tests can check both how often the engine was asked
    // and with what.
    std::vector<json> params;
};

// Registers a handler for one engine command that records its parameters and gives the same answer
// on each call. The record is held by shared pointer because both the handler kept by the app and
// the test use it. An error text becomes a failed engine outcome, so the command under test sees
// it as it would a real failure.
void stand_in(ZorvaApp& app, std::string id, std::shared_ptr<Asked> asked, std::expected<json, std::string> answer) {
    testing_support::answer_engine(app, id, [asked, answer](engine::Session&, const json& params) -> engine::cmd::Outcome {
        asked->params.push_back(params);
        if (!answer) return std::unexpected(engine::EngineError::Failed{answer.error()});
        return *answer;
    });
}

TEST(AllMetadata, OpensWithTheEnginesAnswerForTheActivePhoto) {
    auto app = demo_app();
    auto asked = std::make_shared<Asked>();
    // The fields are arbitrary: the dialog is expected to carry the engine's answer as it is.
    const json fields{{"EXIF", {{"Make", "Kelvara"}}}};
    stand_in(app, "photo.allMetadata", asked, fields);
    const json params{{"id", 5}};
    auto opened = app.run_typed("dialog.allMetadata", params);
    ASSERT_TRUE(opened) << opened.error().message;
    // The command's own answer is null; its result is the dialog it opens.
    EXPECT_EQ(*opened, json(nullptr));
    ASSERT_EQ(asked->params.size(), 1u);
    EXPECT_EQ(asked->params[0], params) << "handed on unchanged";
    // The heading comes from the active photo, looked up in the catalog, while the id in the
    // parameters goes to the engine.
    const auto* active = app.session().library.catalog.find_photo(*app.session().active());
    ASSERT_TRUE(active);
    ASSERT_TRUE(app.state().dialog);
    EXPECT_TRUE(*app.state().dialog == state::Dialog(kinds::AllMetadata{active->file_name, "", fields}));

    // The active photo and the selection are cleared together so that no photo is left to take a
    // file name from.
    app.session().library.view.active.reset();
    app.session().library.view.selection.clear();
    ASSERT_TRUE(app.run_typed("dialog.allMetadata", json::object()));
    EXPECT_EQ(app.state().dialog->as<kinds::AllMetadata>()->heading, "") << "no active photo, no file name";
}

TEST(AllMetadata, AFailureOpensNothing) {
    auto app = demo_app();
    // An open About makes a stray change visible: a failing command must neither replace it nor
    // close it.
    open_about(app);
    const json before = app.state().to_value();
    auto refused = app.run_typed("dialog.allMetadata", json{{"id", 999999}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "invalid parameters for `photo.allMetadata`: no such photo 999999");
    EXPECT_EQ(app.state().to_value(), before);
    EXPECT_TRUE(app.state().dialog->as<kinds::About>());
}

// One run of the command: what it is given, what the chooser and the engine answer, and what must
// follow. An empty list in "picked" is a cancelled chooser, while nullopt leaves the chooser
// service untouched.
struct FaceModelCase {
    std::string name;
    json params;
    std::optional<PathList> picked;  // none: no chooser on this platform
    std::expected<json, std::string> inspected;
    std::vector<std::string> inspects;  // the paths asked about
    std::string error;                  // empty when it succeeds
    bool opens = false;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of the type. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const FaceModelCase& c, std::ostream* out) { *out << c.name; }

class FaceModel : public testing::TestWithParam<FaceModelCase> {};

TEST(FaceModelPicker, IsAskedInTheBackgroundWhereThePlatformCan) {
    auto app = demo_app();
    open_about(app);
    // Both kinds of chooser are offered, and this counts the blocking one, so the test fails if it
    // is preferred.
    int modal = 0;
    app.services().pick_face_model = [&] {
        ++modal;
        return PathList{};
    };
    std::vector<PickRequest> asked;
    app.services().pick = [&](PickRequest request) -> std::expected<PathReceiver, std::string> {
        asked.push_back(std::move(request));
        // Only the receiving half is returned. No path ever arrives, which is enough here because
        // the test stops at the point where the request is pending.
        return path_channel().second;
    };
    auto answer = app.run_typed("dialog.faceModel", json::object());
    ASSERT_TRUE(answer) << answer.error().message;
    // The answer comes back before anything is chosen, so it can only be null.
    EXPECT_EQ(*answer, json(nullptr));
    EXPECT_EQ(modal, 0) << "the window's thread never waits for the chooser";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].extensions, std::vector<std::string>{"onnx"});
    // The pending request remembers the command and the parameter name that a chosen path is meant
    // for.
    ASSERT_EQ(app.app_tasks().picks.size(), 1u);
    EXPECT_EQ(app.app_tasks().picks[0].command, "dialog.faceModel");
    EXPECT_EQ(app.app_tasks().picks[0].key, "path");
}

TEST_P(FaceModel, InspectsTheGivenOrChosenFile) {
    const auto& c = GetParam();
    auto app = demo_app();
    open_about(app);
    auto asked = std::make_shared<Asked>();
    stand_in(app, "faces.models.inspect", asked, c.inspected);
    int choosers = 0;
    // The lambda takes c and the counter by reference; both live to the end of the test body, and
    // the command runs within it.
    if (c.picked)
        app.services().pick_face_model = [&] {
            ++choosers;
            return *c.picked;
        };
    auto answer = app.run_typed("dialog.faceModel", c.params);
    // Only text counts as a path. With {"path": 4} the key is there but the chooser must still be
    // asked.
    const bool path_given = c.params.contains("path") && c.params["path"].is_string();
    EXPECT_EQ(choosers, c.picked && !path_given ? 1 : 0);
    std::vector<std::string> inspects;
    // at() throws when the key is missing, so a call without a path fails the test instead of
    // passing unseen.
    for (const auto& p : asked->params) inspects.push_back(p.at("path").get<std::string>());
    EXPECT_EQ(inspects, c.inspects);
    if (!c.error.empty()) {
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message, c.error);
    } else {
        ASSERT_TRUE(answer) << answer.error().message;
        // Success with a dialog returns the engine's inspection. A cancelled chooser is a success
        // as well, with null as its answer.
        EXPECT_EQ(*answer, c.opens ? *c.inspected : json(nullptr));
    }
    ASSERT_TRUE(app.state().dialog);
    if (c.opens) {
        // The dialog must hold the path that was inspected, which for several chosen files is the
        // first.
        EXPECT_TRUE(*app.state().dialog == state::Dialog(kinds::FaceModel{c.inspects.front(), *c.inspected, false}));
    } else {
        EXPECT_TRUE(app.state().dialog->as<kinds::About>()) << "nothing opened";
    }
}

// Sample content only: the same object must come back as the answer and inside the dialog.
const json MODEL{{"name", "ArcFace"}, {"size", 1024}};

// "given_path" offers a chooser with another file to prove that it is not asked, and
// "chosen_first_path" offers two files of which one is inspected. The lambda at the end turns each
// name into part of a test name, so names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, FaceModel,
    testing::Values(
        FaceModelCase{"given_path", json{{"path", "/m/arcface.onnx"}}, PathList{"/ignored.onnx"}, MODEL,
                      {"/m/arcface.onnx"}, "", true},
        FaceModelCase{"chosen_first_path", json::object(), PathList{"/m/a.onnx", "/m/b.onnx"}, MODEL, {"/m/a.onnx"}, "",
                      true},
        FaceModelCase{"path_not_text_asks", json{{"path", 4}}, PathList{"/m/a.onnx"}, MODEL, {"/m/a.onnx"}, "", true},
        FaceModelCase{"chooser_cancelled", json::object(), PathList{}, MODEL, {}, "", false},
        FaceModelCase{"no_chooser", json::object(), std::nullopt, MODEL, {}, "", false},
        FaceModelCase{"inspection_failing", json{{"path", "/m/broken.onnx"}}, std::nullopt,
                      std::unexpected(std::string("not an ONNX model")), {"/m/broken.onnx"}, "not an ONNX model",
                      false}),
    [](const auto& info) { return info.param.name; });

// ---- the Delete key ----

TEST(DeleteKey, RemovedFromAlbumInTheLanguagesWords) {
    using L = i18n::Locale;
    struct Case {
        L language;
        std::uint64_t count;
        std::string text;
    };
    // English uses the singular for 1 alone, so 0 takes the plural. The Italian rows keep one
    // wording for 1 and 3.
    for (const auto& c : {Case{L::English, 1, "Removed 1 photo from Trip"}, Case{L::English, 3, "Removed 3 photos from Trip"},
                          Case{L::English, 0, "Removed 0 photos from Trip"}, Case{L::Italian, 1, "Rimosso da Trip: 1 foto"},
                          Case{L::Italian, 3, "Rimosso da Trip: 3 foto"}, Case{L::Japanese, 2, "2枚をTripから除去しました"},
                          Case{L::German, 2, "2 Fotos aus Trip entfernt"}, Case{L::Russian, 2, "Фото: 2: удалено из Trip"},
                          Case{L::SimplifiedChinese, 2, "已从 Trip 移除2 张照片"}})
        EXPECT_EQ(menus::removed_from_album_text(c.language, c.count, "Trip"), c.text) << c.language.code();
}

// The defaults describe the plain situation: two photos selected in an ordinary album and an
// engine that succeeds. Cases name only what differs, and designated initializers must follow the
// order of these members. An empty "toast" means that none may appear.
struct DeleteKeyCase {
    std::string name;
    bool in_album = true, smart = false, selected = true;
    std::expected<json, std::string> removed = json{{"removed", 2}, {"album", "Trip"}};
    bool handled = true;
    std::optional<std::string> toast;
    bool asks_engine = false;
};

void PrintTo(const DeleteKeyCase& c, std::ostream* out) { *out << c.name; }

class DeleteKey : public testing::TestWithParam<DeleteKeyCase> {};

TEST_P(DeleteKey, InAnAlbumTakesPhotosOutOfIt) {
    const auto& c = GetParam();
    // The expected toasts are in English and the language is shared between tests, so it is set
    // before anything runs.
    i18n::set_language(i18n::Locale::English);
    auto app = demo_app();
    // A filter is what makes the album smart; without one it is an ordinary album.
    add_album(app, 901, "Trip", c.smart ? std::optional(catalog::query::Filter{}) : std::nullopt);
    if (c.in_album) app.session().library.view.source = engine::view::LibrarySource::of_album(zm::AlbumId{901});
    if (c.selected) {
        app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}};
    } else {
        // Clearing the selection alone is not enough, because the active photo can stand in for
        // it.
        app.session().library.view.selection.clear();
        app.session().library.view.active.reset();
    }
    auto asked = std::make_shared<Asked>();
    stand_in(app, "album.removePhotos", asked, c.removed);
    // The return value tells whether the key was dealt with. It is true even when nothing is
    // selected or only a hint is shown; only outside an album is it false.
    EXPECT_EQ(menus::delete_in_album(app), c.handled);
    // The engine gets the album's id alone, without the photos. Smart albums and an empty
    // selection must not reach it at all.
    const std::vector<json> expected_asks = c.asks_engine ? std::vector<json>{json{{"id", 901}}} : std::vector<json>{};
    EXPECT_EQ(asked->params, expected_asks);
    if (c.toast) {
        ASSERT_TRUE(app.state().runtime.toast);
        EXPECT_EQ(app.state().runtime.toast->text, *c.toast);
        // The end time is counted from the app's input time: 1.4 seconds for an answer or the
        // smart album hint, 6 seconds for a failure.
        EXPECT_DOUBLE_EQ(app.state().runtime.toast->until, app.input_time() + (c.removed ? 1.4 : 6.0))
            << "an answer shortly, a failure as the error toast";
    } else {
        EXPECT_FALSE(app.state().runtime.toast);
    }
    // Taking photos out of an album asks no question.
    EXPECT_FALSE(app.state().dialog);
}

// In "odd_answer_reads_as_none" a count of -1 reads as 0 and an album of 5 as empty text, so the
// toast ends in "from " with nothing after it.
INSTANTIATE_TEST_SUITE_P(
    Menus, DeleteKey,
    testing::Values(
        DeleteKeyCase{.name = "outside_an_album", .in_album = false, .handled = false},
        DeleteKeyCase{.name = "smart_album_only_hints",
                      .smart = true,
                      .toast = "Smart albums update automatically: change their rules, or use Photo ▸ Delete Photo"},
        DeleteKeyCase{.name = "nothing_selected_does_nothing", .selected = false},
        DeleteKeyCase{.name = "removes_the_selection", .toast = "Removed 2 photos from Trip", .asks_engine = true},
        DeleteKeyCase{.name = "odd_answer_reads_as_none",
                      .removed = json{{"removed", -1}, {"album", 5}},
                      .toast = "Removed 0 photos from ",
                      .asks_engine = true},
        DeleteKeyCase{.name = "failure_shows_its_message",
                      .removed = std::unexpected(std::string("the album is locked")),
                      .toast = "the album is locked",
                      .asks_engine = true}),
    [](const auto& info) { return info.param.name; });

TEST(DeleteKey, AsksFirstWithTheNumberOfPhotos) {
    auto app = demo_app();
    app.state().settings.ask_before_delete = false;
    app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
    // False means that no question was opened, which leaves the deletion itself to the caller.
    EXPECT_FALSE(menus::confirm_delete(app)) << "not asked when the setting is off";
    EXPECT_FALSE(app.state().dialog);

    app.state().settings.ask_before_delete = true;
    EXPECT_TRUE(menus::confirm_delete(app));
    EXPECT_TRUE(*app.state().dialog == state::Dialog(kinds::DeletePhotos{3}));

    // Only the selection goes; the active photo remains and counts as one.
    app.session().library.view.selection.clear();
    ASSERT_TRUE(app.session().active());
    EXPECT_TRUE(menus::confirm_delete(app));
    EXPECT_TRUE(*app.state().dialog == state::Dialog(kinds::DeletePhotos{1})) << "the active photo alone";

    // The question from the step before is still open and would make the last check fail.
    app.state().dialog.reset();
    app.session().library.view.active.reset();
    EXPECT_FALSE(menus::confirm_delete(app));
    EXPECT_FALSE(app.state().dialog);
}


}  // namespace
}  // namespace zorva::ui
