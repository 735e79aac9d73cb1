// The dialog host in the application's frames: whole titles, the buttons of a confirmation
// and a prompt, and a queued question taking its turn; what confirming and cancelling do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/gui_frames.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/dialog.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
namespace kinds = state::dialogs;

// Each test builds a Host, puts a dialog into the app's state directly or through confirm and
// prompt, and draws frames to see which controls appear. Controls are looked up by name in the
// widget registry that drawing fills, so a frame has to pass before a new dialog can be found. The
// sent list gathers the commands the app runs, with their parameters. Confirming and cancelling
// act on the state at once, without a frame, and the drawn window follows on the next one.
struct Sent {
    std::string id;
    json params;
    friend bool operator==(const Sent&, const Sent&) = default;
};

struct Host {
    ZorvaApp app = testing_support::demo_app();
    testing_support::Gui gui{1280, 800};
    std::vector<Sent> sent;
    double time = 0;

    Host() {
        // The callback holds this Host's address, so a Host must stay where it was built. It is
        // installed before the first frame so that a command run by that frame is recorded as
        // well.
        testing_support::record_commands(app, [this](std::string_view id, const json& params) { sent.push_back({std::string(id), params}); });
        frame();
    }
    // The clock moves on before each frame, so the first is drawn at 0.1 and no two share a time.
    void frame(std::vector<shell::Event> events = {}) { gui.frame(app, time += 0.1, std::move(events)); }
    // Gives null when no control has the name. The pointer leads into the registry, which changes
    // as frames are drawn, so look a control up again after drawing.
    const NamedRect* find(std::string_view name) const {
        for (const auto& rect : app.control_state().widget_registry)
            if (rect.name == name) return &rect;
        return nullptr;
    }
    // A window sizing itself takes its place on its second frame.
    void show() {
        frame();
        frame();
    }
};

TEST(DialogHost, TheWindowIsNeverNarrowerThanItsTitle) {
    Host h;
    for (const state::Dialog& dialog : {state::Dialog(kinds::RenamePhotos{"{name}", 1}),
                                        state::Dialog(kinds::CopySettings{}), state::Dialog(kinds::AllMetadata{})}) {
        // One Host serves all three dialogs, each replacing the last. All Metadata is still open
        // after the loop, and the checks below it rely on that.
        h.app.state().dialog = dialog;
        h.show();
        const auto* window = h.find("dialog:window");
        ASSERT_TRUE(window) << dialog.title();
        // Measuring needs the ImGui context and font, which is why it comes after drawing.
        const float title = ImGui::CalcTextSize(std::string(dialog.title()).c_str()).x;
        EXPECT_GE(window->width, 380) << dialog.title();
        EXPECT_GT(window->width, title + 2 * ImGui::GetStyle().FramePadding.x) << dialog.title();
        // 640 is the middle of the 1280 wide window.
        EXPECT_NEAR(window->x + window->width / 2, 640, 1) << "centred";
        EXPECT_TRUE(h.find("button:dialogCancel")) << "its Close button";
    }
    EXPECT_GE(h.find("dialog:window")->width, 620) << "All Metadata is wider";
    EXPECT_FALSE(h.find("button:dialogOk")) << "nothing to confirm";
    panels::dialogs::cancel_open(h.app.state());
    // Cancelling clears the state; this frame is what takes the window out of the registry.
    h.frame();
    EXPECT_FALSE(h.app.state().dialog);
    EXPECT_FALSE(h.find("dialog:window"));
    EXPECT_TRUE(h.sent.empty());
}

TEST(DialogHost, AConfirmationRunsItsCommandOnlyWhenConfirmed) {
    Host h;
    // Only label.deleteSet gets a prepared answer, a null result that counts as success. An
    // answered command is still recorded in sent.
    testing_support::answer_commands(h.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id == "label.deleteSet") return json(nullptr);
        return std::nullopt;
    });
    panels::dialogs::confirm(h.app.state(), "Delete Color Label Set", "Delete the color label set “Review”?",
                             "This can't be undone.", "Delete", "label.deleteSet", json{{"name", "Review"}});
    h.show();
    ASSERT_TRUE(h.find("button:dialogOk"));
    ASSERT_TRUE(h.find("button:dialogCancel"));
    panels::dialogs::cancel_open(h.app.state());
    EXPECT_FALSE(h.app.state().dialog);
    EXPECT_TRUE(h.sent.empty()) << "cancelling runs nothing";

    // The cancelled question is gone, so it has to be asked again before it can be confirmed.
    panels::dialogs::confirm(h.app.state(), "Delete Color Label Set", "Delete the color label set “Review”?",
                             "This can't be undone.", "Delete", "label.deleteSet", json{{"name", "Review"}});
    // No frame is drawn in between: confirming works from the state and runs the command before it
    // returns.
    auto done = panels::dialogs::confirm_open(h.app);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(h.sent, (std::vector<Sent>{{"label.deleteSet", {{"name", "Review"}}}}));
    EXPECT_FALSE(h.app.state().dialog);
}

TEST(DialogHost, AFailedConfirmationGivesItsError) {
    Host h;
    testing_support::answer_commands(h.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id == "label.deleteSet") return std::unexpected(CommandError::ui("no user label set `Review`"));
        return std::nullopt;
    });
    panels::dialogs::confirm(h.app.state(), "Delete Color Label Set", "Delete?", "", "Delete", "label.deleteSet",
                             json{{"name", "Review"}});
    auto done = panels::dialogs::confirm_open(h.app);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "no user label set `Review`");
    EXPECT_FALSE(h.app.state().dialog) << "a question does not stay open";
}

TEST(DialogHost, AQuestionAskedOverADialogTakesItsTurnAndGivesItBack) {
    Host h;
    h.app.state().dialog = state::Dialog(kinds::Settings{"faces"});
    panels::dialogs::confirm(h.app.state(), "Delete Permanently", "Remove this photo from the library permanently?", "",
                             "Delete Permanently", "photo.deletePermanently", json{{"ids", {4}}});
    // With the settings open, the question waits in the queue instead of replacing them. The swap
    // is made by the next frame.
    ASSERT_TRUE(h.app.state().queued_dialog);
    h.frame();
    EXPECT_FALSE(h.app.state().queued_dialog);
    ASSERT_TRUE(h.app.state().dialog);
    EXPECT_EQ(h.app.state().dialog->title(), "Delete Permanently");
    h.show();
    ASSERT_TRUE(h.find("button:dialogCancel"));
    panels::dialogs::cancel_open(h.app.state());
    // The settings are back as soon as the question is cancelled, before another frame.
    ASSERT_TRUE(h.app.state().dialog);
    EXPECT_TRUE(*h.app.state().dialog == state::Dialog(kinds::Settings{"faces"})) << "the settings again, on their tab";
    // The Faces tab reads its model list; the cancelled question sent nothing.
    for (const Sent& s : h.sent) EXPECT_EQ(s.id, "faces.models.list");
}

TEST(DialogHost, APromptSendsWhatIsTyped) {
    Host h;
    panels::dialogs::prompt(h.app.state(), "Save Metadata Preset", "Preset name", "  Studio ", "metadata.savePreset",
                            json{{"only", {"creator"}}}, "name");
    h.show();
    ASSERT_TRUE(h.find("field:prompt"));
    ASSERT_TRUE(h.find("button:dialogOk"));
    ASSERT_TRUE(panels::dialogs::confirm_open(h.app));
    // The typed "  Studio " goes out trimmed, under the key given as the prompt's last argument
    // and beside the parameters passed in. JSON objects compare by content, so the order of the
    // keys does not matter.
    EXPECT_EQ(h.sent, (std::vector<Sent>{{"metadata.savePreset", {{"name", "Studio"}, {"only", {"creator"}}}}}));
    EXPECT_FALSE(h.app.state().dialog);
    // The engine kept the preset under the typed name.
    const auto presets = h.app.session().execute("metadata.presets", json::object());
    ASSERT_TRUE(presets) << presets.error().message();
    // Exactly one also means that the demo library starts without presets.
    ASSERT_EQ(presets->size(), 1u);
    EXPECT_EQ((*presets)[0]["name"], "Studio");
}

}  // namespace
}  // namespace zorva::ui
