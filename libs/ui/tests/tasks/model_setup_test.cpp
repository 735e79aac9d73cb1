// Holding AI Denoise until a model is installed: the engine's denoise state and commands
// scripted, "denoise.toggle" answered by a stand-in of the engine.

#include "zorva/json/value_dump.h"
#include "zorva/ui/tasks/model_setup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "fixtures/engine_answers.h"
#include "fixtures/demo_app.h"
#include "imgui_headless.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/ui_commands.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::demo_app;
using Kind = engine::denoise::PhotoState::Kind;
namespace zm = catalog::model;

// The photo every held request is about unless a case names another. Some expectations write the
// id out as 3, so both have to change together.
constexpr std::uint64_t PHOTO = 3;

// The engine's side as the set-up sees it, and what was sent to it.
struct Script {
    // Given for any photo asked about, as the scripted reader ignores the id.
    Kind state = Kind::noModel;
    // An empty optional makes the command fail. The folder matters more than the empty model list:
    // without a "dir" there is nowhere to install a model, and nothing is held.
    std::optional<json> list = json{{"dir", "/settings/denoise-models"}, {"models", json::array()}};
    std::optional<json> downloads = json{{"downloads", json::array()}, {"running", false}};
    std::vector<std::string> sent;  // "id params" of the scripted commands
    std::vector<json> toggled;      // what the engine's own "denoise.toggle" was given
};

// The demo app with the set-up's two engine calls scripted. The lambdas hold their own shared
// pointer to the script, so it stays alive as long as the app can call them, although the script
// member is destroyed before the app.
struct Held {
    ZorvaApp app = demo_app();
    std::shared_ptr<Script> script = std::make_shared<Script>();

    Held() {
        // Two functions: the first tells a photo's denoise state, the second runs a command. The
        // second records each command before answering, and passes those it has no script for to
        // the real session.
        app.app_tasks().model_setup.engine = {
            [s = script](engine::Session&, zm::PhotoId) { return engine::denoise::PhotoState{s->state}; },
            [s = script](engine::Session& session, std::string_view id, json params) -> model_setup::Outcome {
                s->sent.push_back(std::string(id) + " " + zorva::json::dump_text(params));
                if (id == "denoise.models.list")
                    return s->list ? model_setup::Outcome(*s->list) : std::unexpected(std::string("no list"));
                if (id == "denoise.models.downloads")
                    return s->downloads ? model_setup::Outcome(*s->downloads) : std::unexpected(std::string("no"));
                if (id == "denoise.status") return json::object();
                return model_setup::Engine::of_session().execute(session, id, std::move(params));
            }};
        // Answers on the engine's side of the app, behind the set-up. Whatever lands in toggled
        // has therefore passed the set-up, and a held request leaves it empty.
        testing_support::answer_engine(app, "denoise.toggle", [s = script](engine::Session&, const json& params) -> engine::cmd::Outcome {
            s->toggled.push_back(params);
            // Absent parameters are answered as null, so the answer shows what was really passed.
            return json{{"id", params.value("id", json())}, {"enabled", params.value("enabled", json())}, {"amount", 50}};
        });
        // Makes the photo the active one, which a toggle without an id falls back on.
        EXPECT_TRUE(app.run("library.select", json{{"ids", {PHOTO}}}));
        at(1.0);
    }

    // A frame at `time`: the logic runs the pump.
    void at(double time) {
        // Time is given by the test and nothing sleeps, so the interval between checks can be
        // crossed in exact steps.
        shell::Frame frame;
        frame.time = time;
        app.logic(frame);
    }
    auto toggle(json params = json::object()) { return app.run_typed("denoise.toggle", std::move(params)); }
    // Brings the app to a held request. The assertions return only from this function and not from
    // the calling test, so a test that goes on to read pending has to check it first.
    void hold() {
        auto held = toggle();
        ASSERT_TRUE(held) << held.error().message;
        ASSERT_EQ(*held, (json{{"photo", PHOTO}, {"setupRequired", true}}));
        // Forgets the commands that holding itself needed, so a test sees only those sent
        // afterwards.
        script->sent.clear();
    }
    const std::string& status() const { return app.state().runtime.status; }
};

TEST(ModelSetup, ATurnOnWithoutAModelIsHeldAndCarriedOutOnceOneIsInstalled) {
    Held h;
    h.hold();
    // The optional is checked with a fatal assertion, as the next line dereferences it.
    ASSERT_TRUE(h.app.app_tasks().model_setup.pending);
    EXPECT_EQ(h.app.app_tasks().model_setup.pending->photo, zm::PhotoId{PHOTO});
    ASSERT_TRUE(h.app.state().dialog);
    ASSERT_TRUE(h.app.state().dialog->as<state::dialogs::Settings>());
    // Holding also opens the settings at the denoise page, where a model can be installed. Several
    // cases depend on this open dialog.
    EXPECT_EQ(h.app.state().dialog->as<state::dialogs::Settings>()->tab, "denoise");
    EXPECT_EQ(h.status(), "Install a denoise model to enable AI Denoise on this photo");
    EXPECT_TRUE(h.script->toggled.empty());  // the engine never saw it
    EXPECT_TRUE(model_setup::denoise_requested(h.app, zm::PhotoId{PHOTO}));
    // The request belongs to one photo; its neighbour must not look as if it were being turned on.
    EXPECT_FALSE(model_setup::denoise_requested(h.app, zm::PhotoId{PHOTO + 1}));
    // Still no model: the request waits.
    h.at(2.0);
    EXPECT_TRUE(h.app.app_tasks().model_setup.pending);
    EXPECT_TRUE(h.script->toggled.empty());
    // Installed: the next check after a quarter second carries it out.
    h.script->state = Kind::ready;
    h.at(2.1);
    // The check at 2.0 puts the next one at 2.25. The frame at 2.1 comes too early although the
    // model is there, and the one at 2.3 carries the request out.
    EXPECT_TRUE(h.script->toggled.empty());
    h.at(2.3);
    EXPECT_FALSE(h.app.app_tasks().model_setup.pending);
    ASSERT_EQ(h.script->toggled.size(), 1u);
    // The replay says "enabled" and names the photo. The bare toggle first given would act on
    // whichever photo is active by then, and could turn denoise off instead of on.
    EXPECT_EQ(h.script->toggled[0], (json{{"enabled", true}, {"id", PHOTO}}));
    EXPECT_EQ(h.status(), "AI Denoise is enabled on the requesting photo");
}

// Over the engine's own answers: held while no model is installed, then turned on by the
// engine once the tiny network is installed through its command.
TEST(ModelSetup, OverTheEngineTheHeldTurnOnIsCarriedOutOnceAModelIsInstalled) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(ZORVA_SOURCE_DIR) / "libs" / "engine" / "tests" / "data" / "denoise";
    zorva_test::TempDir dir;
    fs::create_directories(dir / "pick");
    // Copied to a temporary folder, so the installation is pointed at that folder and not at the
    // source tree.
    for (const char* name : {"tiny.onnx", "denoise-model.json"}) fs::copy_file(data / name, dir / "pick" / name);
    engine::Session session;
    // Set before the session is moved into the app, so the test's models go to its own folder and
    // no model installed on the machine can be found.
    session.denoise.models_dir = dir / "models";
    // The file named here is never created; the state and the toggle only need the catalog's
    // entry.
    auto raw = zm::Photo::create(zm::PhotoId{PHOTO}, zm::Source::file((dir / "IMG_3.dng").string()), "IMG_3.dng", "DNG",
                                 64, 64, "2026-09-28T09:30:00");
    // Denoise is offered for raw photos only, and the kind is set explicitly before the photo is
    // added.
    raw.kind = zm::MediaKind::Raw;
    ASSERT_TRUE(session.library.catalog.apply(catalog::ops::AddPhoto{raw}));
    ZorvaApp app(std::move(session), Services{});
    ASSERT_TRUE(app.run("library.select", json{{"ids", {PHOTO}}}));
    // The same steps as in the scripted fixture, which is not used here because the engine's own
    // answers are wanted.
    auto frame_at = [&](double time) {
        shell::Frame frame;
        frame.time = time;
        app.logic(frame);
    };
    frame_at(1.0);

    const auto held = app.run_typed("denoise.toggle", json::object());
    ASSERT_TRUE(held) << held.error().message;
    EXPECT_EQ(*held, (json{{"photo", PHOTO}, {"setupRequired", true}}));
    // Confirms that the hold rests on the engine's own view of the photo and not on a scripted
    // one.
    EXPECT_EQ(engine::DevelopReads{app.session()}.denoise_photo_state(zm::PhotoId{PHOTO}).kind, Kind::noModel);
    frame_at(2.0);
    ASSERT_TRUE(app.app_tasks().model_setup.pending);

    // Run on the session directly, as an installation that the set-up is not told about. It has to
    // find the model by itself at its next check.
    const auto installed = app.session().execute(
        "denoise.models.install", json{{"path", (dir / "pick" / "tiny.onnx").string()}, {"acknowledged", true}});
    ASSERT_TRUE(installed) << installed.error().message();
    // The check at 2.0 leads to the next at 2.25, so 2.5 is late enough.
    frame_at(2.5);
    EXPECT_FALSE(app.app_tasks().model_setup.pending);
    EXPECT_EQ(app.state().runtime.status, "AI Denoise is enabled on the requesting photo");
    const auto& enhance = app.session().library.catalog.find_photo(zm::PhotoId{PHOTO})->develop->enhance();
    EXPECT_EQ(enhance.denoise, 50.0);
    EXPECT_EQ(enhance.denoise_on, true);
    const auto& journal = app.session().command_journal();
    // One entry for two requests: the held one never reached the engine, and only the replay is in
    // the journal.
    EXPECT_EQ(std::ranges::count(journal, std::string("denoise.toggle"), &engine::JournalEntry::command), 1);
    EXPECT_EQ(journal.back().command, "denoise.toggle");
}

TEST(ModelSetup, AFailedReplayLeavesNoRequestAndShowsWhy) {
    Held h;
    h.hold();
    // Replaces the fixture's answer after the hold, so that only the replay meets the failure.
    testing_support::answer_engine(h.app, "denoise.toggle", [](engine::Session&, const json&) -> engine::cmd::Outcome {
        return std::unexpected(engine::EngineError::Failed{"the model could not be read"});
    });
    h.script->state = Kind::ready;
    h.at(5.0);
    // The request is dropped even though it failed. Kept, it would be tried again at each check
    // and show the same error over and over.
    EXPECT_FALSE(h.app.app_tasks().model_setup.pending);
    EXPECT_EQ(h.status(), "the model could not be read");
}

// Turning AI Denoise off goes to the engine through the set-up: its refusal is the engine's,
// of its kind, not a refusal of the UI's own.
TEST(ModelSetup, TheEnginesRefusalKeepsItsKindAndOrigin) {
    // The plain demo app without the scripted set-up, so the refusal passes through the real one.
    auto app = demo_app();
    testing_support::answer_engine(app, "denoise.toggle", [](engine::Session&, const json&) -> engine::cmd::Outcome {
        return std::unexpected(engine::EngineError::NotFound{"the photo's file is gone"});
    });
    const auto refused = app.run_typed("denoise.toggle", json{{"id", PHOTO}, {"enabled", false}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the photo's file is gone");
    // Compared by name, which makes a failure readable in the test output.
    EXPECT_EQ(base::kind_name(refused.error().kind), base::kind_name(base::ErrorKind::NotFound));
    EXPECT_EQ(refused.error().origin, command_error::Origin::Engine);
    EXPECT_EQ(app.state().runtime.status, "the photo's file is gone");
}

// One step of a scripted case, from a held request.
struct Case {
    std::string name;
    std::function<void(Held&)> act;
    bool still_held;
    std::string status;  // after the act
};

class HeldDenoise : public testing::TestWithParam<Case> {};

TEST_P(HeldDenoise, AfterHolding) {
    Held h;
    h.hold();
    // An ASSERT that fails inside the act ends only the act. The two checks below still run and
    // may then fail as a consequence.
    GetParam().act(h);
    EXPECT_EQ(h.app.app_tasks().model_setup.pending.has_value(), GetParam().still_held);
    EXPECT_EQ(h.status(), GetParam().status);
}

// The status that holding sets. A case that ends with nothing held and this text means that the
// request was dropped without a message, since any message would have replaced it.
const std::string HELD = "Install a denoise model to enable AI Denoise on this photo";
const std::string CANCELLED = "Pending photo action cancelled";
const std::string CHANGED = "Pending photo action cancelled because its library or photo changed";

// While the settings that hold() opened are showing, a request is never given up for want of a
// download, so the cases about downloads close them first.
void close_dialog(Held& h) { h.app.state().dialog.reset(); }

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldDenoise,
    testing::Values(
        Case{"ToggleAgainTurnsItOff",
             [](Held& h) {
                 // For a photo already waiting, a second bare toggle means off. The engine is
                 // given that explicitly, with the photo's id.
                 ASSERT_TRUE(h.toggle());
                 EXPECT_EQ(h.script->toggled, std::vector<json>{json({{"enabled", false}, {"id", PHOTO}})});
             },
             false, HELD},
        Case{"AModelAlreadyThereLetsTheToggleThrough",
             [](Held& h) {
                 // Clears the hold, since with photo 3 still pending the toggle would mean off, as
                 // in the case above.
                 h.app.app_tasks().model_setup.pending.reset();
                 h.script->state = Kind::ready;
                 ASSERT_TRUE(h.toggle());
                 EXPECT_EQ(h.script->sent, std::vector<std::string>{"denoise.status {\"id\":3}"});
                 // The parameters go on as they came, an empty object, without the id the set-up
                 // worked out for its own query.
                 EXPECT_EQ(h.script->toggled, std::vector<json>{json::object()});  // unchanged
             },
             false, HELD},
        Case{"OpeningALibraryDropsItSilently",
             [](Held& h) {
                 // A marker far in the future. Finding 0 afterwards shows that the whole set-up
                 // state was reset and not just the request; the command's own result is ignored.
                 h.app.app_tasks().model_setup.next_check = 9;
                 (void)h.app.run_typed("app.openLibrary", json{{"path", "/nowhere"}});
                 EXPECT_EQ(h.app.app_tasks().model_setup.next_check, 0);
             },
             false, HELD},
        Case{"ARestoredLibraryDropsItToo",
             [](Held& h) {
                 (void)h.app.run_typed("file.restoreLibrary", json::object());
             },
             false, HELD},
        Case{"AnotherLibraryGenerationWithTheSamePhotoId",
             [](Held& h) {
                 // The catalog is carried over to a new session, so photo 3 still exists unchanged
                 // and only the opening of the library differs.
                 auto old = std::move(h.app.session().library.catalog);
                 // The new session starts without the UI's commands, which is why they are
                 // registered again right after it.
                 h.app.session() = engine::Session();
                 (void)commands::register_into(h.app.session().command_table);
                 h.app.session().library.catalog = std::move(old);  // the same photos, another opening
                 h.at(3.0);
             },
             false, CHANGED},
        Case{"ThePhotoDeleted",
             [](Held& h) {
                 // Deletion only marks the photo, so its id can still be found; the check has to
                 // look at the mark as well.
                 ASSERT_TRUE(h.app.session().library.catalog.apply(catalog::ops::SetDeleted{zm::PhotoId{PHOTO}, true}));
                 h.at(3.0);
             },
             false, CHANGED},
        Case{"ThePhotoPointedAtAnotherFile",
             [](Held& h) {
                 // The id stays and the file changes. The request was made for the old file, so it
                 // must not be carried out on the new one.
                 ASSERT_TRUE(h.app.session().library.catalog.apply(
                     catalog::ops::SetFile{zm::PhotoId{PHOTO}, "other.dng", zm::Source::file("/elsewhere/other.dng")}));
                 h.at(3.0);
             },
             false, CHANGED},
        Case{"NoDownloadOnItsWayOnceTheSettingsClose",
             [](Held& h) {
                 // With the settings closed and an empty download list, no model can arrive any
                 // more, so the next check gives the request up.
                 close_dialog(h);
                 h.at(3.0);
             },
             false, CANCELLED},
        Case{"AFailedDownloadIsNoneOnItsWay",
             [](Held& h) {
                 close_dialog(h);
                 // A failed entry stays in the list, so the check has to go by its state and not
                 // by whether the list is empty.
                 h.script->downloads = json{{"downloads", {{{"id", "m"}, {"state", "failed"}}}}};
                 h.at(3.0);
             },
             false, CANCELLED},
        Case{"NeverAbandonedWhileTheSettingsAreOpen", [](Held& h) { h.at(3.0); }, true, HELD},
        Case{"NorWhileTheModelDialogIsOpen",
             [](Held& h) {
                 // Stands in for the settings page, as opening the model dialog replaces it; the
                 // user is still choosing a model.
                 h.app.state().dialog = state::Dialog(state::dialogs::DenoiseModel{});
                 h.at(3.0);
             },
             true, HELD},
        Case{"ADownloadsFailureAbandonsNothing",
             [](Held& h) {
                 close_dialog(h);
                 // The query now fails. Not knowing the downloads is not the same as having none,
                 // so the request is kept for a later check.
                 h.script->downloads.reset();
                 h.at(3.0);
             },
             true, HELD},
        Case{"AnInstalledDownloadKeepsItUntilTheStateMoves",
             [](Held& h) {
                 close_dialog(h);
                 // The download has finished, but the photo's state still says that there is no
                 // model. Giving up here would lose the request just before it could be met.
                 h.script->downloads = json{{"downloads", {{{"id", "m"}, {"state", "installed"}}}}};
                 h.at(3.0);
                 EXPECT_TRUE(h.script->toggled.empty());
                 // Neither "no model" nor an answer to act on, so the request goes on waiting. The
                 // frames are half a second apart, and each one therefore makes a check.
                 h.script->state = Kind::notApplicable;  // not yet looked again
                 h.at(3.5);
                 EXPECT_TRUE(h.script->toggled.empty());
                 h.script->state = Kind::idle;
                 h.at(4.0);
                 EXPECT_EQ(h.script->toggled.size(), 1u);
             },
             false, "AI Denoise is enabled on the requesting photo"},
        Case{"ADoneDownloadToo",
             [](Held& h) {
                 close_dialog(h);
                 // One entry that can still lead to a model is enough, even when a failed one
                 // comes before it.
                 h.script->downloads = json{{"downloads", {{{"id", "a"}, {"state", "failed"}}, {{"id", "b"}, {"state", "done"}}}}};
                 h.at(3.0);
             },
             true, HELD},
        Case{"ASliderDragHoldsTheReplay",
             [](Held& h) {
                 // An edit made in the middle of a drag would mix with the drag's own change, so
                 // the replay waits for its end.
                 ASSERT_TRUE(engine::DevelopEdits{h.app.session()}.begin_interaction("Exposure"));
                 h.script->state = Kind::ready;
                 h.at(3.0);
                 EXPECT_TRUE(h.script->toggled.empty());
                 ASSERT_TRUE(engine::DevelopEdits{h.app.session()}.end_interaction());
                 // Only 0.1 after the last frame, and the replay still happens: a frame held back
                 // by the drag must not push the next check a quarter second on.
                 h.at(3.1);
                 EXPECT_EQ(h.script->toggled.size(), 1u);
             },
             false, "AI Denoise is enabled on the requesting photo"},
        Case{"CancelledByKind",
             [](Held& h) {
                 auto answer = h.app.run_typed("modelSetup.cancel", json{{"kind", "denoise"}});
                 ASSERT_TRUE(answer);
                 EXPECT_EQ(*answer, (json{{"cancelled", true}}));
             },
             false, CANCELLED},
        Case{"CancelOfAnotherKindIsRefused",
             [](Held& h) {
                 auto answer = h.app.run_typed("modelSetup.cancel", json{{"kind", "faces"}});
                 ASSERT_FALSE(answer);
                 EXPECT_EQ(answer.error().message, "modelSetup.cancel: use kind denoise");
                 // Put back by hand, so the shared status check holds whatever the refusal wrote;
                 // this case is about the request surviving.
                 h.app.state().runtime.status = HELD;
             },
             true, HELD},
        Case{"ACancelledDownloadDropsIt",
             [](Held& h) {
                 h.app.app_tasks().model_setup.next_check = 9;
                 (void)h.app.run_typed("denoise.models.downloadCancel", json{{"id", "m"}});
                 // The marker stays, in contrast to opening a library: only the request is dropped
                 // and the timer is left alone.
                 EXPECT_EQ(h.app.app_tasks().model_setup.next_check, 9);
                 h.app.state().runtime.status = HELD;
             },
             false, HELD},
        Case{"ANewHoldReplacesTheOld",
             [](Held& h) {
                 // Photo 5 is not the one waiting, so this toggle means on and not off. It takes
                 // the place of the request for photo 3; there is one slot and no queue.
                 ASSERT_TRUE(h.toggle(json{{"id", 5}}));
                 EXPECT_EQ(h.app.app_tasks().model_setup.pending->photo, zm::PhotoId{5});
             },
             true, HELD}),
    [](const auto& info) { return info.param.name; });

// Parameters that must be turned down before anything is held or sent.
struct Refusal {
    std::string name;
    json params;
    std::string error;
};

class ToggleRefused : public testing::TestWithParam<Refusal> {};

TEST_P(ToggleRefused, WithItsText) {
    Held h;
    auto answer = h.toggle(GetParam().params);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, GetParam().error);
    // The refusal is shown in the status as well as returned, with the same text.
    EXPECT_EQ(h.status(), GetParam().error);
    EXPECT_FALSE(h.app.app_tasks().model_setup.pending);
    EXPECT_TRUE(h.script->toggled.empty());
}

// An id that is present has to be a whole number of zero or more. Null is refused too and does not
// fall back on the active photo, and 1 is not taken for true. The last case is well formed but
// names no photo.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToggleRefused,
    testing::Values(Refusal{"NegativeId", {{"id", -1}}, "denoise.toggle: id must be a photo id"},
                    Refusal{"TextId", {{"id", "3"}}, "denoise.toggle: id must be a photo id"},
                    Refusal{"FractionId", {{"id", 2.5}}, "denoise.toggle: id must be a photo id"},
                    Refusal{"NullId", {{"id", nullptr}}, "denoise.toggle: id must be a photo id"},
                    Refusal{"EnabledNotABoolean", {{"id", 3}, {"enabled", 1}}, "denoise.toggle: enabled must be true or false"},
                    Refusal{"NoSuchPhoto", {{"id", 999}}, "the requested photo is no longer available"}),
    [](const auto& info) { return info.param.name; });

TEST(ModelSetup, WithoutAnActivePhotoItAsksForOne) {
    Held h;
    // Both are cleared, so there is no photo left for a toggle without an id to fall back on.
    h.app.session().library.view.selection.clear();
    h.app.session().library.view.active.reset();
    auto answer = h.toggle();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "select a raw photo");
}

TEST(ModelSetup, WithoutAPlaceToInstallModelsTheEngineAnswers) {
    // Three ways of having no folder: the query fails, "dir" is null, or "dir" is absent. The
    // state is still noModel, but holding would wait for a model that cannot be installed, so the
    // toggle passes unchanged.
    for (auto list : {std::optional<json>(), std::optional<json>(json{{"dir", nullptr}}), std::optional<json>(json::object())}) {
        Held h;
        h.script->list = list;
        ASSERT_TRUE(h.toggle());
        EXPECT_FALSE(h.app.app_tasks().model_setup.pending);
        EXPECT_EQ(h.script->toggled, std::vector<json>{json::object()});
    }
}

TEST(ModelSetup, OnlyNoModelIsHeld) {
    // Even a failed run goes to the engine: a model exists then, so there is nothing to install.
    for (const Kind kind : {Kind::notApplicable, Kind::ready, Kind::queued, Kind::running, Kind::failed, Kind::idle}) {
        Held h;
        h.script->state = kind;
        ASSERT_TRUE(h.toggle());
        EXPECT_FALSE(h.app.app_tasks().model_setup.pending);
        EXPECT_EQ(h.script->toggled.size(), 1u);
    }
}

TEST(ModelSetup, AnyOtherCommandPassesUntouched) {
    Held h;
    h.hold();
    (void)h.app.run_typed("faces.detect", json::object());
    (void)h.app.run_typed("segment.subject", json::object());
    // The results of both commands are ignored, as they may well fail here. What counts is that
    // the request stays and that the set-up asked its engine nothing.
    EXPECT_TRUE(h.app.app_tasks().model_setup.pending);
    EXPECT_TRUE(h.script->sent.empty());
}

TEST(ModelSetup, AnExplicitOffDropsARequestForAnyPhoto) {
    Held h;
    h.hold();
    // Photo 7 is not the one waiting, yet an explicit off clears the slot all the same, and the
    // engine receives it for photo 7.
    ASSERT_TRUE(h.toggle(json{{"id", 7}, {"enabled", false}}));
    EXPECT_FALSE(h.app.app_tasks().model_setup.pending);
    EXPECT_EQ(h.script->toggled, std::vector<json>{json({{"enabled", false}, {"id", 7}})});
}

// The notice of a settings page, drawn in frames of the toolkit without a window; `events`
// go into each frame in turn. The registry of the last frame.
widgets::Registry notice_frames(ZorvaApp& app, std::string_view kind, std::vector<std::vector<shell::Event>> events) {
    zorva_ui_test::Headless headless;
    // Stays empty when there are no frames, so callers that only want to look pass one frame
    // without events.
    widgets::Registry last;
    double time = 1.0;
    for (const auto& batch : events) {
        // Time moves on with every batch, so the kit sees separate frames and not one frame
        // repeated.
        app.kit().begin_frame(batch, time += 0.1);
        kit::Ui page(app.kit(), kit::Painter(headless.fresh_list()), kit::Rect{{0, 0}, {400, 300}}, kit::Id::of("page"));
        model_setup::notice(app, page, kind);
        // Taken after the notice is drawn and before the frame ends; each frame overwrites it, so
        // only the last one is returned.
        last = widgets::take_registry(app.kit());
        app.kit().end_frame();
    }
    return last;
}

TEST(ModelSetupNotice, ShowsWhileARequestWaitsAndItsButtonCancelsIt) {
    Held h;
    EXPECT_TRUE(notice_frames(h.app, "denoise", {{}}).empty());  // nothing held
    h.hold();
    // The notice is tied to its kind: a page for faces shows nothing while denoise is waiting.
    EXPECT_TRUE(notice_frames(h.app, "faces", {{}}).empty());
    const auto shown = notice_frames(h.app, "denoise", {{}});
    const auto* button = widgets::find(shown, "modelSetup:cancel:denoise");
    // Fatal, since the button's rectangle is read next.
    ASSERT_NE(button, nullptr);
    // The middle of the button as drawn in the previous call. The page rectangle is the same in
    // each call, so the button is found there again.
    const float x = (button->rect.min.x + button->rect.max.x) / 2, y = (button->rect.min.y + button->rect.max.y) / 2;
    // Move, press and release come in frames of their own, as a real click would, with an empty
    // frame after them.
    notice_frames(h.app, "denoise",
                  {{kit::testing::move(x, y)}, {kit::testing::press(x, y)}, {kit::testing::release(x, y)}, {}});
    EXPECT_FALSE(h.app.app_tasks().model_setup.pending);
    EXPECT_EQ(h.status(), CANCELLED);
    // Drawn once more to show that the notice goes with the request.
    EXPECT_TRUE(notice_frames(h.app, "denoise", {{}}).empty());
}

}  // namespace
}  // namespace zorva::ui
