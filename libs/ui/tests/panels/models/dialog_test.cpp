// The model dialogs: what their bodies say for each kind of inspect answer, drawn alone; what
// confirming sends (nothing before the terms box is ticked), over the dialog host's frames; and
// the install actions' commands, watch lists, counters and the Settings tab they open.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/alone_frames.h"
#include "fixtures/demo_app.h"
#include "fixtures/engine_answers.h"
#include "fixtures/gui_frames.h"
#include "fixtures/gui_input.h"
#include "zorva/engine/session.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/models/models.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::model_dialog_tests {
namespace {

using nlohmann::json;
using testing_support::Alone;
namespace kinds = state::dialogs;
namespace faces = panels::faces;
namespace denoise = panels::denoise;

// What the run_typed path was given, and what it answers (none: the engine's own answer).
struct Commands {
    // Commands in the order they were sent, each with its parameters. A refused command is
    // recorded too, so a test can tell "sent and refused" from "never sent".
    std::vector<std::pair<std::string, json>> sent;
    // Looked up at the moment a command runs, so a test may add answers after construction. An id
    // with no entry falls through to the engine.
    std::map<std::string, std::expected<json, CommandError>> answers;

    // Both callbacks keep a pointer to this object. It must therefore stay where it was built, and
    // must still exist whenever the app runs a command.
    explicit Commands(ZorvaApp& app) {
        testing_support::record_commands(app, [this](std::string_view id, const json& p) { sent.emplace_back(id, p); });
        testing_support::answer_commands(app, [this](std::string_view id, const json&) -> testing_support::CommandAnswer {
            if (const auto it = answers.find(std::string(id)); it != answers.end()) return it->second;
            return std::nullopt;
        });
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& s : sent) out.push_back(s.first);
        return out;
    }
};

// One body drawn alone, twice (a row's place settles in the second frame).
struct Body {
    // The order of these members matters: commands is built from app, so app has to come first.
    // The accepted flag outlives a single draw, so a tick made in one draw is seen by the next.
    ZorvaApp app = testing_support::demo_app();
    Commands commands{app};
    Alone alone{460, 900};
    bool accepted = false;

    // The events go to the second frame only, when the rows have reached their places, so a click
    // lands on what the first frame laid out. The body gets accepted by reference, which is how
    // the terms box reports its tick.
    void draw(bool denoise_twin, const json& info, std::vector<shell::Event> events = {}) {
        const auto body = [&](kit::Ui& ui) {
            const theme::Tokens t = theme::tokens(ui.ctx());
            if (denoise_twin)
                denoise::model_dialog(app, ui, t, info, accepted);
            else
                faces::model_dialog(app, ui, t, info, accepted);
        };
        alone.frame(app, body);
        alone.frame(app, body, std::move(events));
    }
    // Reads the widgets of the latest frame and keeps those with the Label role, in drawing order.
    // Captions of other roles are left out.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::Label) out.push_back(w.label);
        return out;
    }
    // Compares whole labels, not parts of them. That is what lets a case expect "Is this an ONNX
    // file?" and at the same time rule out the same text with a full stop after it.
    bool shows(std::string_view text) const {
        const auto all = texts();
        return std::ranges::find(all, text) != all.end();
    }
};

// Builds the inspect answer most cases start from. The keys of more are laid over it one level
// deep: {"kind", "draft"} turns a known model into a draft, and a "model" key there would replace
// the whole model rather than merge with it.
json known(json model = json::object(), json more = json::object()) {
    json info = {{"kind", "known"}, {"fileName", "arcface.onnx"}, {"sizeBytes", 2'540'000}, {"model", std::move(model)}};
    info.update(more);
    return info;
}

TEST(ModelDialogBody, WhatEachInspectAnswerShows) {
    struct Case {
        // Every text in shown must be a label of the body, and no text in hidden may be. The
        // denoise flag picks which of the two dialogs draws the answer.
        const char* what;
        bool denoise;
        json info;
        std::vector<std::string> shown, hidden;
    };
    // The licence line joins the name and what "commercial" says: "MIT" with "yes" reads "MIT ·
    // commercial use allowed". The GPL case below also says "yes" but gets wording of its own, and
    // a model without a licence reads "Unknown licence · terms unclear".
    const json licensed = {{"name", "ArcFace"},
                           {"licence", {{"name", "MIT"}, {"commercial", "yes"}, {"notice", "Keep the notice."}}},
                           {"provenance", "a million faces"},
                           {"role", "embedder"}};
    // The cases pin how missing or odd values are worded. A reason is trimmed, capitalised and
    // given a full stop unless it ends in a question mark. A size of 499 bytes reads "1 KB", not
    // "0 KB", and 2,540,000 reads "2.5 MB". With neither name nor size only the separator " · " is
    // left. An unnamed model goes by its file name, the number 7 among the assumptions is skipped,
    // and a download without a host comes from "its own repository".
    const Case cases[] = {
        {"no kind is unsupported", false, json{{"fileName", ""}},
         {"This file cannot be used yet", "It is not a face recognition model Kelvara Zorva understands.", " · "},
         {"I have read these terms and accept them for my own use"}},
        {"a reason made a sentence", true, json{{"kind", "unsupported"}, {"reason", "  no denoise-model.json beside it "}, {"fileName", "x.onnx"}, {"sizeBytes", 499}},
         {"No denoise-model.json beside it.", "x.onnx · 1 KB"},
         {}},
        {"a question keeps its mark", false, json{{"kind", "unsupported"}, {"reason", "is this an ONNX file?"}},
         {"Is this an ONNX file?"},
         {"Is this an ONNX file?."}},
        {"a known model with its terms", false, known(licensed, {{"alreadyInstalled", true}}),
         {"ArcFace", "2.5 MB", "Already installed. Installing again is harmless.", "MIT · commercial use allowed",
          "Keep the notice.", "Trained on: a million faces", "The model is kept on this computer only. Kelvara Zorva never uploads or shares it."},
         {"Kelvara Zorva does not know this model, so it assumed:"}},
        {"a draft lists its string assumptions", false,
         known(json::object(), {{"kind", "draft"}, {"assumptions", json::array({"112 × 112 input", 7, "RGB order"})}}),
         {"arcface.onnx", "Unknown licence · terms unclear", "Kelvara Zorva does not know this model, so it assumed:",
          "•  112 × 112 input", "•  RGB order"},
         {"•  7"}},
        {"a face detector's download", false,
         known({{"role", "detector"}, {"name", "YuNet"}}, {{"download", "yunet"}, {"host", "models.example"}}),
         {"Downloads from models.example. Once it has arrived and checked out, Kelvara Zorva installs it.",
          "Nothing is fetched until you accept. The model is kept on this computer only; Kelvara Zorva never uploads or shares it."},
         {}},
        {"a recognition model's download from an unnamed host", false, known({{"role", "embedder"}}, {{"download", "arc"}}),
         {"Downloads from its own repository. Once it has arrived and checked out, Kelvara Zorva installs it, starts using it "
          "and turns face recognition on."},
         {}},
        {"an AI Denoise download", true,
         known({{"licence", {{"name", "GPL-3.0"}, {"commercial", "yes"}}}}, {{"download", "nind"}, {"host", "h.example"}, {"domain", "denoise"}}),
         {"Downloads from h.example. Once it has arrived and checked out, Kelvara Zorva installs it, starts using it for AI Denoise.",
          "GPL-3.0 · commercial use subject to GPL conditions"},
         {}},
        {"an AI Denoise file", true, known(json::object(), {{"alreadyInstalled", true}}),
         {"Already installed. Remove it before installing a replacement."},
         {"Already installed. Installing again is harmless."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new body for each case, so neither a ticked box nor the previous case's labels can
        // leak into the next.
        Body b;
        b.draw(c.denoise, c.info);
        // On a failure all the labels drawn are printed, which shows at once whether a text is
        // missing or only worded differently.
        for (const auto& text : c.shown) EXPECT_TRUE(b.shows(text)) << text << "\nshown: " << ::testing::PrintToString(b.texts());
        for (const auto& text : c.hidden) EXPECT_FALSE(b.shows(text)) << text;
    }
}

TEST(ModelDialogBody, TheTermsBoxAndThePageLink) {
    struct Case {
        const char* what;
        bool denoise;
        json model;
        // The address a click on the page link must open. None means the link must not be drawn at
        // all.
        std::optional<std::string> opened;
    };
    const Case cases[] = {
        {"source first", false, {{"source", "https://a.example"}, {"licence", {{"url", "https://b.example"}}}}, "https://a.example"},
        {"the licence's page without a source", true, {{"licence", {{"url", "https://b.example"}}}}, "https://b.example"},
        {"no link without either", false, json::object(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Body b;
        std::vector<std::string> opened;
        // Takes the place of the app's link service, so a click is recorded here and no browser
        // starts.
        b.app.services().open_link = [&](std::string_view url) -> Outcome {
            opened.emplace_back(url);
            return {};
        };
        const std::string page = c.denoise ? "denoiseModel:page" : "faceModel:page";
        const std::string check = c.denoise ? "check:denoiseModel.accept" : "check:faceModel.accept";
        // This draw comes first because find() answers from what has been drawn. The next draw
        // works out its click from the box's rectangle before its own frames begin.
        b.draw(c.denoise, known(c.model));
        ASSERT_NE(b.alone.find(check), nullptr);
        b.draw(c.denoise, known(c.model), Alone::click_on(*b.alone.find(check)));
        EXPECT_TRUE(b.accepted) << "the box ticks the flag";
        EXPECT_TRUE(b.commands.sent.empty()) << "ticking sends nothing";
        const auto* link = b.alone.find(page);
        // The link has to be present exactly when an address is expected. The case without one
        // ends at the next line, since there is nothing to click.
        ASSERT_EQ(link != nullptr, c.opened.has_value());
        if (!link) continue;
        b.draw(c.denoise, known(c.model), Alone::click_on(*link));
        // Comparing the whole list also proves that ticking the box opened nothing and that one
        // click opened the page once.
        EXPECT_EQ(opened, std::vector<std::string>{*c.opened});
        // Without the service the click does nothing.
        b.app.services().open_link = nullptr;
        // Nothing is expected after this draw: the check is that it returns normally with no
        // service to call.
        b.draw(c.denoise, known(c.model), Alone::click_on(*b.alone.find(page)));
    }
}

TEST(ModelInstall, FaceModelsInstallOrDownloadOnlyOnceAccepted) {
    // An empty status means the status line is not compared in that case. The error is compared
    // every time, and an empty one means the install must succeed.
    struct Case {
        const char* what;
        std::string path;
        json info;
        bool accepted;
        std::expected<json, CommandError> answer;
        std::vector<std::pair<std::string, json>> sent;
        std::optional<std::string> error, status;
        std::vector<std::string> watched;
        bool settings;
    };
    const CommandError refused("the model folder is full");
    // A "download" key in the answer selects the download command, sent with that id; without the
    // key the path is installed. The success line depends on the installed model: a named embedder
    // is reported as in use with recognition on, while a detector without a name gives only "The
    // model is installed". A refusal leaves the Settings tab closed and the watch list empty.
    const Case cases[] = {
        {"not accepted", "/m/arc.onnx", known(), false, json::object(), {}, "Tick the box to accept the model's terms first",
         std::nullopt, {}, false},
        {"a file", "/m/arc.onnx", known(), true, json{{"installed", {{"name", "ArcFace"}, {"role", "embedder"}}}},
         {{"faces.models.install", {{"path", "/m/arc.onnx"}, {"acknowledged", true}}}}, std::nullopt,
         "ArcFace is installed and in use: face recognition is on", {}, true},
        {"a detector file without a name", "/m/y.onnx", known(), true, json{{"installed", {{"role", "detector"}}}},
         {{"faces.models.install", {{"path", "/m/y.onnx"}, {"acknowledged", true}}}}, std::nullopt, "The model is installed", {},
         true},
        {"a refused file", "/m/arc.onnx", known(), true, std::unexpected(refused),
         {{"faces.models.install", {{"path", "/m/arc.onnx"}, {"acknowledged", true}}}}, "the model folder is full",
         std::nullopt, {}, false},
        {"a download", "", known(json::object(), {{"download", "yunet"}}), true, json{{"started", true}},
         {{"faces.models.download", {{"id", "yunet"}, {"acknowledged", true}}}}, std::nullopt, std::nullopt, {"yunet"}, true},
        {"a refused download", "", known(json::object(), {{"download", "yunet"}}), true, std::unexpected(refused),
         {{"faces.models.download", {{"id", "yunet"}, {"acknowledged", true}}}}, "the model folder is full", std::nullopt, {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZorvaApp app = testing_support::demo_app();
        Commands commands(app);
        // The same answer is registered for both commands, so a case need not say which one it
        // expects to run. The comparison of what was sent settles that.
        commands.answers.emplace("faces.models.install", c.answer);
        commands.answers.emplace("faces.models.download", c.answer);
        const auto done = faces::install(app, c.path, c.info, c.accepted);
        EXPECT_EQ(commands.sent, c.sent);
        // The error is read only when the install failed, so success compares as an empty optional
        // against the case's expectation.
        EXPECT_EQ(done ? std::nullopt : std::optional(done.error()), c.error);
        if (c.status) EXPECT_EQ(app.state().runtime.status, *c.status);
        EXPECT_EQ(app.panel_state().faces.downloads, c.watched);
        // The counter rises by one for each accepted attempt, refused ones included. It stays at 0
        // when the terms were not accepted, because that case stops before any command is sent.
        EXPECT_EQ(app.panel_state().faces.generation, c.accepted ? 1u : 0u) << "the list is read again whatever came of it";
        // Null both when no dialog is open and when the open one is of another kind, so the next
        // check covers either.
        const auto* settings = app.state().dialog ? app.state().dialog->as<kinds::Settings>() : nullptr;
        EXPECT_EQ(settings != nullptr, c.settings);
        if (settings) EXPECT_EQ(settings->tab, "faces");
    }
}

TEST(ModelInstall, DenoiseModelsDownloadOrInstallInTheBackground) {
    // Unlike the face models' case this one has no separate path, because the install function
    // reads it from the inspect answer.
    struct Case {
        const char* what;
        json info;
        bool accepted;
        std::vector<std::pair<std::string, json>> sent;
        std::optional<std::string> error;
        std::vector<std::string> watched;
    };
    // When an answer holds both a download id and a path, the download wins and the path is not
    // sent. A local file is installed in the background, so it too goes on the watch list, under
    // the fixed name "local-install". With neither key nothing is sent and an error is returned.
    const Case cases[] = {
        {"not accepted", known(json::object(), {{"path", "/m/n.onnx"}}), false, {}, "Tick the box to accept the model's terms first", {}},
        {"a download", known(json::object(), {{"download", "nind"}, {"path", "/m/n.onnx"}}), true,
         {{"denoise.models.download", {{"id", "nind"}, {"acknowledged", true}}}}, std::nullopt, {"nind"}},
        {"a file", known(json::object(), {{"path", "/m/n.onnx"}}), true,
         {{"denoise.models.install", {{"path", "/m/n.onnx"}, {"acknowledged", true}, {"background", true}}}}, std::nullopt,
         {"local-install"}},
        {"neither", known(), true, {}, "There is no model file to install", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZorvaApp app = testing_support::demo_app();
        Commands commands(app);
        commands.answers.emplace("denoise.models.download", json{{"started", true}});
        commands.answers.emplace("denoise.models.install", json{{"started", true}});
        const auto done = denoise::install(app, c.info, c.accepted);
        EXPECT_EQ(commands.sent, c.sent);
        EXPECT_EQ(done ? std::nullopt : std::optional(done.error()), c.error);
        EXPECT_EQ(app.panel_state().denoise.downloads, c.watched);
        // The accepted case with nothing to install also raises the counter to 1, although it
        // sends no command.
        EXPECT_EQ(app.panel_state().denoise.generation, c.accepted ? 1u : 0u);
        const auto* settings = app.state().dialog ? app.state().dialog->as<kinds::Settings>() : nullptr;
        // The Settings tab opens exactly when there is something to watch, so the watch list
        // serves as the expectation here.
        EXPECT_EQ(settings != nullptr, !c.watched.empty());
        if (settings) EXPECT_EQ(settings->tab, "denoise");
    }
}

TEST(ModelInstall, ADownloadDialogDescribesTheListEntry) {
    // The entry has the shape of a row in the models list. Its field names differ from an inspect
    // answer's, and the translation between the two is what is tested.
    const json entry = {{"id", "yunet"}, {"sizeBytes", 232'589}, {"downloadHost", "models.example"}, {"name", "YuNet"}};
    ZorvaApp app = testing_support::demo_app();
    faces::open_download_dialog(app, entry);
    // The id becomes both the file name and the download id, downloadHost becomes host, and the
    // whole entry is kept as the model. The dialog's path is empty because there is no local file
    // yet.
    const json info = {{"kind", "known"},        {"fileName", "yunet"}, {"sizeBytes", 232'589},
                       {"model", entry},         {"alreadyInstalled", false}, {"download", "yunet"},
                       {"host", "models.example"}, {"assumptions", json::array()}, {"reason", nullptr}};
    ASSERT_TRUE(app.state().dialog);
    EXPECT_EQ(*app.state().dialog, state::Dialog(kinds::FaceModel{"", info, false}));
    // The face dialog is still open at this point, so this also shows that the second dialog takes
    // its place.
    denoise::open_download_dialog(app, json{{"id", "nind"}});
    // A size or host the entry lacks must be present as null. The comparison tells a null value
    // from an absent key, so leaving the key out would fail.
    json denoised = {{"kind", "known"},     {"domain", "denoise"},      {"fileName", "nind"}, {"sizeBytes", nullptr},
                     {"model", {{"id", "nind"}}}, {"alreadyInstalled", false}, {"download", "nind"}, {"host", nullptr},
                     {"assumptions", json::array()}, {"reason", nullptr}};
    EXPECT_EQ(*app.state().dialog, state::Dialog(kinds::DenoiseModel{denoised, false}));
}

// The host's frames: the confirm button is disabled until the terms are accepted, then installs.
TEST(ModelDialogHost, ConfirmWaitsForTheTermsBox) {
    ZorvaApp app = testing_support::demo_app();
    Commands commands(app);
    commands.answers.emplace("faces.models.install", json{{"installed", {{"name", "ArcFace"}, {"role", "embedder"}}}});
    testing_support::Gui gui(1280, 800);
    double time = 0;
    // The pointer and text events are fed to the Gui first, because the list is moved away into
    // the frame. Time goes forward by 0.1 with each call.
    const auto frame = [&](std::vector<shell::Event> events = {}) {
        testing_support::feed_gui_pointer_and_text(events);
        gui.frame(app, time += 0.1, std::move(events));
    };
    // Clicks the middle of a widget, using the place it registered in the latest frame. The
    // pointer moves in a frame of its own, so the widget is already under it when the press and
    // release arrive together in the next.
    const auto click = [&](std::string_view name) {
        const auto it = std::ranges::find(app.control_state().widget_registry, name, &NamedRect::name);
        ASSERT_NE(it, app.control_state().widget_registry.end()) << name;
        const float x = it->x + it->width / 2, y = it->y + it->height / 2;
        frame({kit::testing::move(x, y)});
        frame({kit::testing::press(x, y), kit::testing::release(x, y)});
    };
    // The dialog is put straight into the state, and the frames after it let it be laid out and
    // registered before the first click.
    app.state().dialog = state::Dialog(kinds::FaceModel{"/m/arc.onnx", known(), false});
    for (int i = 0; i < 4; ++i) frame();
    click("button:dialogOk");
    EXPECT_TRUE(commands.sent.empty()) << "nothing is installed before the terms are accepted";
    // The click on the disabled button must also leave the dialog open, as well as sending
    // nothing.
    ASSERT_TRUE(app.state().dialog && app.state().dialog->as<kinds::FaceModel>());
    // Finds the button by its caption, because the registry used for clicking holds places while
    // the enabled flag is on the kit's widget. A button that is not drawn counts as not enabled.
    const auto ok_enabled = [&] {
        const auto& w = app.kit().widgets();
        const auto it = std::ranges::find_if(w, [](const kit::WidgetInfo& i) { return i.label == "Install"; });
        return it != w.end() && it->enabled;
    };
    EXPECT_FALSE(ok_enabled());
    click("check:faceModel.accept");
    // The tick is kept in the open dialog's own state, which is what the confirm button depends
    // on.
    ASSERT_TRUE(app.state().dialog->as<kinds::FaceModel>()->terms_accepted);
    // A further frame is needed because the button was last drawn before the tick could reach it.
    frame();
    EXPECT_TRUE(ok_enabled());
    click("button:dialogOk");
    // Comparing the whole list shows that the two clicks on the button led to a single install.
    EXPECT_EQ(commands.ids(), std::vector<std::string>{"faces.models.install"});
    ASSERT_TRUE(app.state().dialog && app.state().dialog->as<kinds::Settings>()) << "the Faces tab takes the dialog's place";
    EXPECT_EQ(app.state().dialog->as<kinds::Settings>()->tab, "faces");

    // An unsupported file offers Close alone, which sends nothing.
    commands.sent.clear();
    // Replaces the Settings dialog that the install left open. The commands recorded so far were
    // cleared just before, so the last check concerns this dialog alone.
    app.state().dialog = state::Dialog(kinds::FaceModel{"/m/x.bin", json{{"kind", "unsupported"}}, false});
    for (int i = 0; i < 4; ++i) frame();
    // The host names a lone Close button as it does for every dialog that offers only Close.
    EXPECT_EQ(std::ranges::count(app.control_state().widget_registry, std::string("button:dialogOk"), &NamedRect::name), 0);
    // The button is looked up by its caption here, but the click below has to use the name it
    // registers under, which is that of the cancel button.
    EXPECT_NE(app.kit().widget("Close"), nullptr);
    click("button:dialogCancel");
    EXPECT_FALSE(app.state().dialog);
    EXPECT_TRUE(commands.sent.empty());
}

// A download confirmed in the dialog is watched by the frames' face pump until it has arrived,
// then announced once; the engine's answers are the test's.
TEST(ModelInstall, AConfirmedDownloadIsAnnouncedOnceItHasArrived) {
    ZorvaApp app = testing_support::demo_app();
    Commands commands(app);
    commands.answers.emplace("faces.models.download", json{{"started", true}, {"from", "models.example"}});
    // The answer below reads this variable by reference each time it is asked, so assigning to it
    // moves the download on between frames.
    std::string state = "running";
    int cancels = 0;
    // These answers are given at the engine, below the path that Commands records. What the frames
    // ask for on their own therefore does not have to be sorted out of the recorded list.
    testing_support::answer_engine(app, "faces.models.downloads", [&](engine::Session&, const json&) -> engine::cmd::Outcome {
        return json{{"downloads", json::array({{{"id", "arc"}, {"state", state}, {"bytes", 10}, {"total", 20}}})}};
    });
    // The announcement takes its words from this entry: the download record has only an id, while
    // the name "ArcFace" and the role come from the list.
    testing_support::answer_engine(app, "faces.models.list", [](engine::Session&, const json&) -> engine::cmd::Outcome {
        return json{{"models", json::array({{{"id", "arc"}, {"name", "ArcFace"}, {"role", "embedder"}}})}};
    });
    // A finished download is cleared with the same command that cancels a running one, so counting
    // the calls shows whether its record was dropped.
    testing_support::answer_engine(app, "faces.models.downloadCancel", [&](engine::Session&, const json&) -> engine::cmd::Outcome {
        ++cancels;
        return json{{"discarded", true}};
    });
    // The pump reports that nothing is active, so no other face work takes part in these frames.
    testing_support::answer_engine(app, "faces.pump", [](engine::Session&, const json&) -> engine::cmd::Outcome {
        return json{{"active", false}};
    });
    ASSERT_TRUE(faces::install(app, "", known(json::object(), {{"download", "arc"}}), true));
    EXPECT_EQ(commands.ids(), std::vector<std::string>{"faces.models.download"});
    double t = 1;
    // Runs the app's logic between the kit's begin and end without drawing the shell, which is
    // enough for polling and toasts. Time starts at 1 and grows by 0.1, so the first frame is at
    // 1.1.
    const auto frame = [&] {
        shell::Frame f;
        f.time = t += 0.1;
        app.kit().begin_frame({}, f.time);
        app.logic(f);
        app.kit().end_frame();
    };
    frame();
    EXPECT_EQ(app.panel_state().faces.downloads, std::vector<std::string>{"arc"}) << "watched while on its way";
    EXPECT_FALSE(app.state().runtime.toast);
    // From here the engine reports the download as arrived, and a single frame is enough to
    // announce it and take it off the watch list.
    state = "installed";
    frame();
    ASSERT_TRUE(app.state().runtime.toast);
    EXPECT_EQ(app.state().runtime.toast->text, "ArcFace is installed and in use: face recognition is on");
    EXPECT_TRUE(app.panel_state().faces.downloads.empty());
    // The toast is cleared by hand so that a second announcement would be seen in the next frame.
    app.state().runtime.toast.reset();
    frame();
    EXPECT_FALSE(app.state().runtime.toast) << "announced once";
    // The count covers all the frames above: none while the download was running, one when it had
    // arrived, and none after.
    EXPECT_EQ(cancels, 1) << "the finished record is forgotten";
}

// Model files dropped on the window: the first opens its dialog; a file the engine cannot read
// opens none and is said in a toast.
TEST(ModelDialogHost, AModelFileDroppedOnTheWindowOpensItsDialog) {
    const json info = {{"kind", "known"}, {"fileName", "arc.onnx"}, {"alreadyInstalled", false}};
    // One frame of logic with the given paths as dropped files. The Gui is built first and lives
    // until the helper returns, so it is there for the whole frame.
    const auto drop = [](ZorvaApp& app, std::vector<std::string> paths) {
        testing_support::Gui gui(1280, 800);
        shell::Frame frame;
        frame.width = 1280;
        frame.height = 800;
        frame.dropped = std::move(paths);
        app.logic(frame);
    };
    {
        ZorvaApp app = testing_support::demo_app();
        Commands commands(app);
        commands.answers.emplace("faces.models.inspect", info);
        // Two model files are dropped together, the second with its ending in capitals. Only the
        // first may be inspected, which the comparison of the sent commands below confirms.
        drop(app, {"/m/arc.onnx", "/m/second.ONNX"});
        ASSERT_TRUE(app.state().dialog);
        EXPECT_EQ(*app.state().dialog, state::Dialog(kinds::FaceModel{"/m/arc.onnx", info, false}));
        EXPECT_EQ(commands.sent, (std::vector<std::pair<std::string, json>>{{"faces.models.inspect", {{"path", "/m/arc.onnx"}}}}));
        EXPECT_FALSE(app.state().runtime.toast);
    }
    {
        ZorvaApp app = testing_support::demo_app();
        Commands commands(app);
        // The refusal's text must reach the toast unchanged.
        commands.answers.emplace("faces.models.inspect", std::unexpected(CommandError{"this build has no models folder"}));
        drop(app, {"/m/arc.onnx"});
        EXPECT_FALSE(app.state().dialog);
        ASSERT_TRUE(app.state().runtime.toast);
        EXPECT_EQ(app.state().runtime.toast->text, "this build has no models folder");
    }
    {
        // The engine's own refusal of a file that is not there, in the user's words.
        ZorvaApp app = testing_support::demo_app();
        // No answers are set up here, so the engine itself handles the path, which must not exist
        // on the machine running the test. The message gives the file's name without its folder.
        drop(app, {"/nowhere/arc.onnx"});
        EXPECT_FALSE(app.state().dialog);
        ASSERT_TRUE(app.state().runtime.toast);
        EXPECT_EQ(app.state().runtime.toast->text,
                  "Inspect Face Model File didn't work for “arc.onnx”: it isn't there any more. Check that it "
                  "wasn't moved, renamed or deleted, and that its disk is connected.");
    }
}

}  // namespace
}  // namespace zorva::ui::model_dialog_tests
