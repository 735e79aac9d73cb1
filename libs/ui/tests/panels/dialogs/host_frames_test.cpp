// The dialog host over the application's frames: Escape with drop-downs and with OK, a
// confirmation asked over a dialog giving it back, an action opening another dialog, what a
// confirmation's result does, the window's place and sizes, buttons within a small window
// and along the bottom of the import window, and a settled dialog at rest.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/gui_frames.h"
#include "fixtures/gui_input.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/dialogs/lists.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/panels/left/album_drag.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/import_dialog.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
namespace kinds = state::dialogs;
using kit::testing::key;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;

// The application's frames in a GUI context of their own, with a hook run inside each frame
// before the application draws.
class HostFrames {
public:
    // The members are built in declaration order, so the GUI context exists before the body first
    // asks for its IO, and it is torn down before the app. Both hooks capture `this`, so a
    // HostFrames has to stay where it was built. The closing frame() gives tests a drawn
    // application to start from.
    explicit HostFrames(float width = 1280, float height = 800, ZorvaApp over = testing_support::demo_app())
        : app(std::move(over)), gui_(width, height) {
        // The keys a text field reads from the toolkit, as the window shell maps them.
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        ImGui::GetIO().KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
        // Parameters are kept as dumped text, so a test compares a whole command, its key order
        // included, with one string literal.
        testing_support::record_commands(app, [this](std::string_view id, const json& params) { sent.emplace_back(id, zorva::json::dump_text(params)); });
        // An id found in `answers` gets that result, a success or an error. Other ids return
        // nullopt, which means no prepared answer rather than a failed command. The lookup happens
        // per command, so a test may add answers after construction.
        testing_support::answer_commands(app, [this](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            if (const auto it = answers.find(std::string(id)); it != answers.end()) return it->second;
            return std::nullopt;
        });
        frame();
    }

    // One frame fed with events. The pointer, text and key state have to be set from the events
    // before they are moved into the application.
    void frame(std::vector<shell::Event> events = {}) {
        testing_support::feed_gui_pointer_and_text(events);
        ImGuiIO& io = ImGui::GetIO();
        // Keys are cleared at the start of each frame and set from presses alone. A press and
        // release in one list therefore still reads as down for that frame, and the next frame
        // lifts it.
        for (auto& down : io.KeysDown) down = false;
        for (const auto& e : events)
            if (const auto* k = std::get_if<shell::Key>(&e); k && k->pressed && k->key >= 0 && k->key < 512)
                io.KeysDown[k->key] = true;
        // The clock advances a tenth of a second per frame, which the toast times below depend on.
        // The exchange empties `inside`, so a hook runs in one frame and has to be set again for
        // the next.
        gui_.frame(app, time_ += 0.1, std::move(events), std::exchange(inside, nullptr));
    }
    // A dialog sizing itself to a body measured in its first frame is in place from its
    // third.
    void open(state::Dialog dialog) {
        // The dialog goes straight into the state without a command, so `sent` gains nothing from
        // the test's own opening of it.
        app.state().dialog = std::move(dialog);
        for (int i = 0; i < 4; ++i) frame();
    }
    // Looks a widget up by its exact name and returns null when it was not registered. The pointer
    // leads into the app's registry and is no copy, so look the widget up again after drawing more
    // frames.
    const NamedRect* find(std::string_view name) const {
        for (const auto& rect : app.control_state().widget_registry)
            if (rect.name == name) return &rect;
        return nullptr;
    }
    // Clicks the middle of a widget. A missing name fails the test but returns from this helper
    // alone, so the caller's next lines still run. Events in `also` land in the click's own frame,
    // after the release.
    void click(std::string_view name, std::vector<shell::Event> also = {}) {
        const NamedRect* r = find(name);
        ASSERT_TRUE(r) << name;
        const float x = r->x + r->width / 2, y = r->y + r->height / 2;
        // The pointer arrives one frame ahead of the press, so the widget has been drawn under it
        // by then. The position was worked out before this frame because drawing may change the
        // registry behind `r`.
        frame({move(x, y)});
        std::vector<shell::Event> events{press(x, y), release(x, y)};
        events.insert(events.end(), also.begin(), also.end());
        frame(std::move(events));
    }
    // Null both when no dialog is open and when one of another kind is, so a single assertion on
    // it checks both.
    const kinds::NewAlbum* album() const { return app.state().dialog ? app.state().dialog->as<kinds::NewAlbum>() : nullptr; }

    ZorvaApp app;
    std::vector<std::pair<std::string, std::string>> sent;
    std::map<std::string, std::expected<json, CommandError>> answers;
    std::function<void()> inside;

private:
    testing_support::Gui gui_;
    double time_ = 0;
};

// The question's fields in one place. The test below passes them one by one to confirm(), the way
// a panel asks over an open dialog.
kinds::Confirm asked_over() {
    return {"Delete Preset", "Delete “Warm”?", "", "Delete", "export.deletePreset", json{{"name", "Warm"}}, std::nullopt};
}

TEST(DialogHostFrames, EscapeClosesAnOpenDropDownFirstThenTheDialog) {
    HostFrames h;
    h.open(kinds::NewAlbum{std::nullopt, "Trip"});
    // ImGui opens a popup from within a window of the running frame, hence the hook. The list
    // belongs to a probe window and not to the dialog, so the test covers drop-downs wherever they
    // come from.
    h.inside = [] {
        ImGui::Begin("probe");
        ImGui::OpenPopup("probe-list");
        ImGui::End();
    };
    h.frame();
    // With these two flags ImGui ignores the empty name and reports whether any popup is open at
    // any level.
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
    // One Escape per frame, each closing one layer: the list here, the dialog in the next.
    h.frame({key(GLFW_KEY_ESCAPE), key(GLFW_KEY_ESCAPE, false)});
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
    ASSERT_TRUE(h.album()) << "the first Escape closed only the list";
    h.frame({key(GLFW_KEY_ESCAPE), key(GLFW_KEY_ESCAPE, false)});
    EXPECT_FALSE(h.app.state().dialog);
    EXPECT_TRUE(h.sent.empty());
}

TEST(DialogHostFrames, EscapeWithOkInOneFrameConfirmsThenCloses) {
    HostFrames h;
    h.answers.emplace("album.create", json{{"id", 77}});
    h.open(kinds::NewAlbum{std::nullopt, "Trip", false, true});
    // Press, release and Escape arrive in the same frame. The dialog would be gone after either
    // one, so it is the recorded command that shows OK was carried out before Escape closed it.
    h.click("button:dialogOk", {key(GLFW_KEY_ESCAPE)});
    EXPECT_EQ(h.sent, (std::vector<std::pair<std::string, std::string>>{
                          {"album.create", R"({"addSelected":true,"folder":false,"name":"Trip","parent":null})"}}));
    EXPECT_FALSE(h.app.state().dialog);
}

TEST(DialogHostFrames, ReturnInTheNameFieldConfirms) {
    HostFrames h;
    // `json(nullptr)` is a successful answer holding JSON null, unlike the nullopt given for an id
    // without an entry.
    h.answers.emplace("album.rename", json(nullptr));
    h.open(kinds::RenameAlbum{"Trip", 4});
    // Nothing was clicked or focused by the test, so Return has to work in the dialog just as it
    // opens.
    h.frame({key(GLFW_KEY_ENTER), key(GLFW_KEY_ENTER, false)});
    EXPECT_EQ(h.sent, (std::vector<std::pair<std::string, std::string>>{{"album.rename", R"({"id":4,"name":"Trip"})"}}));
    EXPECT_FALSE(h.app.state().dialog);
}

TEST(DialogHostFrames, AConfirmationAskedOverADialogGivesBackItsEdits) {
    enum class Way { Ok, Cancel, Escape };
    for (const Way way : {Way::Ok, Way::Cancel, Way::Escape}) {
        SCOPED_TRACE(static_cast<int>(way));
        // A fresh application for each way out, so that `sent` counts the commands of this way
        // alone.
        HostFrames h;
        h.answers.emplace("export.deletePreset", json(nullptr));
        // The name starts empty, so the "Trip" found at the end can come only from the text event
        // below.
        h.open(kinds::NewAlbum{std::nullopt, "", false, true});
        // The question comes while the name is typed into the dialog's field.
        const auto q = asked_over();
        // The question is asked between frames and the letters arrive in the very next one. They
        // must reach the name field before the question takes the dialog's place, or they would be
        // lost when the dialog comes back.
        panels::dialogs::confirm(h.app.state(), q.title, q.message, q.detail, q.button, q.command, q.params);
        h.frame({shell::Text{"Trip"}});
        ASSERT_TRUE(h.app.state().dialog);
        ASSERT_TRUE(h.app.state().dialog->as<kinds::Confirm>()) << "the question in the dialog's place";
        // With the frame above this makes four, as many as open() draws, so the confirmation's
        // buttons are in place before one is clicked.
        for (int i = 0; i < 3; ++i) h.frame();
        switch (way) {
            case Way::Ok: h.click("button:dialogOk"); break;
            case Way::Cancel: h.click("button:dialogCancel"); break;
            case Way::Escape: h.frame({key(GLFW_KEY_ESCAPE)}); break;
        }
        ASSERT_TRUE(h.album()) << "the dialog is back";
        EXPECT_EQ(h.album()->name, "Trip") << "with what was typed";
        // The confirmed way sends the question's one command. Cancel and Escape send nothing, and
        // giving the dialog back does not send its album.create either.
        EXPECT_EQ(h.sent.size(), way == Way::Ok ? 1u : 0u);
    }
}

TEST(DialogHostFrames, AnActionThatOpensAnotherDialogKeepsIt) {
    HostFrames h;
    // The prompt's text "Birds" becomes the command's "name" parameter, which is how it ends up as
    // the new dialog's album name.
    h.open(kinds::Prompt{"Name It", "Name", "Birds", "dialog.newAlbum", "name", json::object()});
    // There is one dialog slot in the state. Closing the prompt after its command must not clear
    // the dialog which that command has just put there.
    h.click("button:dialogOk");
    ASSERT_TRUE(h.album()) << "the prompt's command opened Create Album, which stays";
    EXPECT_EQ(h.album()->name, "Birds");
}

TEST(DialogHostFrames, WhatAConfirmationsResultDoes) {
    const auto generation = [](ZorvaApp& app) { return app.session().library_generation(); };
    // The dialog is made by a function because the move cases need the library generation of the
    // application built for that case.
    struct Case {
        std::string name;
        std::function<state::Dialog(ZorvaApp&)> dialog;
        std::string command;
        std::expected<json, CommandError> answer;
        bool stays_open;
        std::optional<std::string> toast;
    };
    // A move remembers the generation it was dropped in. `generation(app) + 1` can't match the
    // open library, so that case expects the refusal text even though its prepared answer is a
    // success. The other move case uses the current generation and reports its 2 photos.
    const std::vector<Case> cases{
        {"create_album_fails_and_stays", [](ZorvaApp&) { return state::Dialog(kinds::NewAlbum{std::nullopt, "Trip"}); },
         "album.create", std::unexpected(CommandError::ui("an album named “Trip” exists")), true,
         "an album named “Trip” exists"},
        {"create_album_reports_skipped_photos",
         [](ZorvaApp&) { return state::Dialog(kinds::NewAlbum{std::nullopt, "Trip", false, true}); }, "album.create",
         json{{"id", 5}, {"skipped", 2}}, false, panels::grid::skipped_text(2)},
        {"move_after_another_library_toasts_and_closes",
         [&](ZorvaApp& app) { return state::Dialog(kinds::MovePhotos{{1}, "/p/b", "b", generation(app) + 1}); },
         "photo.moveToFolder", json::object(), false,
         "Another library was opened since the photos were dropped: nothing was moved"},
        {"move_toasts_the_moved_photos",
         [&](ZorvaApp& app) { return state::Dialog(kinds::MovePhotos{{1, 2}, "/p/b", "b", generation(app)}); },
         "photo.moveToFolder", json{{"moved", 2}}, false, panels::left::moved_text(2, "b")},
        // A dialog that closes on a failure still shows it.
        {"delete_photos_fails_and_says_so", [](ZorvaApp&) { return state::Dialog(kinds::DeletePhotos{1}); }, "photo.delete",
         std::unexpected(CommandError::ui("nothing selected")), false, "nothing selected"},
        {"rename_album_fails_closes_and_says_so", [](ZorvaApp&) { return state::Dialog(kinds::RenameAlbum{"X", 3}); },
         "album.rename", std::unexpected(CommandError::ui("no album 3")), false, "no album 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostFrames h;
        h.answers.emplace(c.command, c.answer);
        // A copy is kept so that a dialog which stays open can be compared with exactly what was
        // put in.
        const state::Dialog opened = c.dialog(h.app);
        h.open(opened);
        // Clears whatever the opening frames may have shown, so the toast checked below comes from
        // the click.
        h.app.state().runtime.toast.reset();
        h.click("button:dialogOk");
        EXPECT_EQ(h.app.state().dialog.has_value(), c.stays_open);
        if (c.stays_open) EXPECT_TRUE(*h.app.state().dialog == opened) << "the input is kept";
        const auto& toast = h.app.state().runtime.toast;
        // Compares presence and text at once: a toast where none is expected fails, and so does a
        // missing one.
        EXPECT_EQ(toast ? std::optional(toast->text) : std::nullopt, c.toast);
        // A failure stays to be read, a report of what was done is short.
        const bool failed = !c.answer || c.name.starts_with("move_after");
        // A failure's toast has 6 seconds left and a report's 1.4, give or take one frame of 0.1.
        // The refused move counts as a failure though its answer is a success, so it is picked out
        // by name.
        if (toast) EXPECT_NEAR(toast->until - h.app.input_time(), failed ? 6.0 : 1.4, 0.11);
    }
}

TEST(DialogHostFrames, TickingDeleteFilesChangesTheSentenceAndTheOkInThatFrame) {
    HostFrames h;
    h.open(kinds::EmptyTrash{3, 1536, false});
    // Searches the widgets of the last drawn frame for an exact label.
    const auto drawn = [&](std::string_view label) {
        for (const auto& w : h.app.kit().widgets())
            if (w.label == label) return true;
        return false;
    };
    EXPECT_TRUE(drawn("Remove from Library"));
    EXPECT_TRUE(drawn("The files stay on disk; importing one again brings it back."));
    // The last frame click() draws is the one with the press and release, so the checks below see
    // that very frame, with no later one to catch up in.
    h.click("checkbox:emptyDeleteFiles");
    ASSERT_TRUE(h.app.state().dialog);
    EXPECT_TRUE(h.app.state().dialog->as<kinds::EmptyTrash>()->delete_files);
    EXPECT_TRUE(drawn("Delete from Disk")) << "in the frame of the click";
    EXPECT_FALSE(drawn("Remove from Library"));
    EXPECT_TRUE(drawn("The files and their XMP sidecars are deleted permanently: they don't go to the Trash or "
                      "Recycle Bin."));
    EXPECT_TRUE(h.sent.empty());
}

TEST(DialogHostFrames, TheSettingsWindowHangsFromTheTopAndOnlyGrows) {
    struct Case {
        float height;
        float top;
    };
    // The expected tops fit 8 % of the height, held between 12 and 96: 800 gives 64, while 100
    // would give 8 and 1500 would give 120.
    for (const Case c : {Case{100, 12}, Case{800, 64}, Case{1500, 96}}) {
        SCOPED_TRACE(c.height);
        HostFrames h(1000, c.height);
        h.open(kinds::Settings{});
        const auto* window = h.find("dialog:window");
        ASSERT_TRUE(window);
        EXPECT_NEAR(window->y, c.top, 0.5);
        EXPECT_NEAR(window->x + window->width / 2, 500, 1);
    }
    // Tall enough for the General tab without a scroll bar.
    HostFrames h(1000, 1500);
    // The dialog keeps its widest width so far under this id. The test writes to the same id, so
    // the two spellings have to stay equal.
    const kit::Id widest = kit::Id::of("zorva-settings-dialog").with("widest");
    // Wider than the content column (560 points here).
    h.app.kit().insert_temp<float>(widest, 700.0f);
    h.open(kinds::Settings{});
    EXPECT_NEAR(h.find("dialog:window")->width, 700, 1);
    for (int i = 0; i < 3; ++i) h.frame();
    EXPECT_EQ(*h.app.kit().get_temp<float>(widest), 700.0f) << "a narrower tab keeps the width";
    // The application is 1000 points wide, so a remembered 5000 is cut to 900.
    h.app.kit().insert_temp<float>(widest, 5000.0f);
    h.frame();
    h.frame();
    EXPECT_NEAR(h.find("dialog:window")->width, 900, 1) << "never wider than 90 % of the window";
}

TEST(DialogHostFrames, AShortScreenStillGivesTheBodyEightyPoints) {
    HostFrames h(800, 150);
    std::string message;
    // Far more text than fits in 150 points of height, so the body is pressed down to its lower
    // limit.
    for (int i = 0; i < 40; ++i) message += "A long question that wraps over many lines. ";
    h.open(kinds::Confirm{"Long", message, "", "OK", "noop", json::object(), std::nullopt});
    for (int i = 0; i < 4; ++i) h.frame();
    const auto* window = h.find("dialog:window");
    ASSERT_TRUE(window);
    // The chrome is the window's height without the body, as the dialog stored it. Taking it from
    // the window's height leaves the body: 80 points even on this short screen.
    const float* chrome = h.app.kit().get_temp<float>(kit::Id::of("zorva-dialog").with("chrome"));
    ASSERT_TRUE(chrome);
    EXPECT_NEAR(window->height - *chrome, 80, 0.5) << "the body's height";
    const float* shrink = h.app.kit().get_temp<float>(panels::dialogs::list_shrink_id());
    ASSERT_TRUE(shrink);
    EXPECT_GT(*shrink, 0) << "the lists inside are asked to shrink";
}

// A body taller than a small window scrolls: the buttons under it stay inside the window,
// whatever chrome the dialog shown before left remembered.
TEST(DialogHostFrames, TheButtonsStayInsideASmallWindow) {
    struct Case {
        float width, height;
        std::optional<float> chrome_before;
    };
    // The remembered chrome is tried as absent, too small (10) and too large (300). Too small a
    // value would grant the body more room than there is and push the buttons out.
    for (const Case c : {Case{1000, 560, std::nullopt}, Case{950, 590, 10.0f}, Case{800, 420, std::nullopt},
                         Case{800, 420, 10.0f}, Case{800, 420, 300.0f}, Case{1000, 500, 40.0f}}) {
        SCOPED_TRACE(testing::Message() << c.height << " high, chrome before " << c.chrome_before.value_or(-1));
        HostFrames h(c.width, c.height);
        // This has to be stored before open(), whose first frame may already size the body by it.
        if (c.chrome_before) h.app.kit().insert_temp<float>(kit::Id::of("zorva-dialog").with("chrome"), *c.chrome_before);
        h.open(kinds::CreatePreset{"", "", {"light"}});
        // Frame after frame, not only in one of them.
        for (int i = 0; i < 8; ++i) {
            h.frame();
            const auto* window = h.find("dialog:window");
            ASSERT_TRUE(window);
            EXPECT_LE(window->y + window->height, c.height) << "frame " << i;
            for (const char* name : {"button:dialogCancel", "button:dialogOk"}) {
                const auto* button = h.find(name);
                ASSERT_TRUE(button) << name;
                EXPECT_GE(button->y, window->y) << name;
                // The lower of the two edges counts: a button must end within both the dialog and
                // the screen.
                EXPECT_LE(button->y + button->height, std::min(window->y + window->height, c.height))
                    << name << " in frame " << i;
            }
        }
    }
}

// The Import Photos window keeps its buttons along its bottom edge, inside it, whether its rows
// fit or a narrowed or short window wraps them past the body's room.
// Eight JPEGs of a card, copied under new names.
import::ImportDialog copying_from_a_card() {
    // The candidates are plain values named IMG_0.JPG to IMG_7.JPG, so no card has to exist on
    // disk for the dialog to list them.
    std::vector<import::ImportCandidate> found(8);
    for (std::size_t i = 0; i < found.size(); ++i) {
        found[i].path = "/card/IMG_" + std::to_string(i) + ".JPG";
        found[i].name = "IMG_" + std::to_string(i) + ".JPG";
        found[i].format = "JPEG";
    }
    auto d = import::ImportDialog::create(std::move(found));
    d.paths = {"/card"};
    d.transfer = true;
    d.rename = "{date}_{seq:3}";
    return d;
}

TEST(DialogHostFrames, TheImportButtonsStayAtTheBottomOfTheImportWindow) {
    struct Case {
        float width, screen_height;
    };
    for (const Case c : {Case{960, 800}, Case{616, 800}, Case{480, 800}, Case{960, 560}}) {
        SCOPED_TRACE(testing::Message() << c.width << " wide on a screen " << c.screen_height << " high");
        HostFrames h(1600, c.screen_height);
        // Copying into month folders under new names: the most rows.
        auto d = copying_from_a_card();
        d.organize = "month";
        // Set directly instead of through open(), because the hook that forces the width has to be
        // renewed for each frame from the first one.
        h.app.state().dialog = state::Dialog(kinds::Import{std::move(d)});
        for (int i = 0; i < 8; ++i) {
            // ImGui identifies a window by the part of its name from "###" on, whatever title
            // stands before it. Setting the size by name does nothing until such a window exists,
            // so the first frame may still have the dialog's own size.
            h.inside = [width = c.width] { ImGui::SetWindowSize("###zorva-import-dialog", {width, 720}); };
            h.frame();
        }
        const auto* window = h.find("dialog:window");
        ASSERT_TRUE(window);
        // Makes sure the forced width took hold, since otherwise the case would test some other
        // layout.
        ASSERT_EQ(window->width, c.width);
        for (const char* name : {"button:dialogCancel", "button:dialogOk"}) {
            const auto* button = h.find(name);
            ASSERT_TRUE(button) << name;
            EXPECT_LE(button->y + button->height, window->y + window->height) << name;
            // Together with the check above, the button's lower edge lies within the last 24
            // points of the window.
            EXPECT_GE(button->y + button->height, window->y + window->height - 24) << name << " sits at the bottom";
        }
    }
}

// A window too short for every option row scrolls its body above the buttons, so the last
// rows can still be reached.
TEST(DialogHostFrames, AShortImportWindowScrollsToItsLastOptionRows) {
    HostFrames h(1600, 520);
    auto d = copying_from_a_card();
    h.app.state().dialog = state::Dialog(kinds::Import{std::move(d)});
    for (int i = 0; i < 6; ++i) h.frame();
    // True while the lower edge of the keywords field reaches below the top of Cancel, that is,
    // while the row is not yet fully above the buttons.
    const auto hidden_behind_the_buttons = [&] {
        const auto* keywords = h.find("field:importKeywords");
        const auto* cancel = h.find("button:dialogCancel");
        EXPECT_TRUE(keywords && cancel);
        return keywords && cancel && keywords->y + keywords->height > cancel->y;
    };
    // A precondition: if the row were visible from the start, the scrolling below would prove
    // nothing.
    ASSERT_TRUE(hidden_behind_the_buttons()) << "the window is tall enough for every row: the case shows nothing";
    const auto* note = h.find("label:importModeHelp");
    ASSERT_TRUE(note);
    const float x = note->x + 20, y = note->y + note->height / 2;
    // The pointer rests on a label within the body, so the wheel goes to the scrolling part. The
    // two quiet frames after it let the scroll settle before the rows are measured.
    for (int i = 0; i < 4; ++i) h.frame({move(x, y), shell::MouseWheel{0, -200, {}, std::nullopt}});
    for (int i = 0; i < 2; ++i) h.frame();
    EXPECT_FALSE(hidden_behind_the_buttons());
    const auto* window = h.find("dialog:window");
    const auto* keywords = h.find("field:importKeywords");
    ASSERT_TRUE(window && keywords);
    // The field must not have been scrolled out past the top either.
    EXPECT_GE(keywords->y, window->y);
}

// Over a library without photos: no thumbnail renders ask for frames of their own.
ZorvaApp without_photos() {
    // Made from an empty session instead of the demo application, so the fonts are set here.
    ZorvaApp app(engine::Session{}, Services{});
    app.set_fonts(testing_support::app_fonts());
    return app;
}

TEST(DialogHostFrames, ASettledDialogAsksForNoMoreFrames) {
    HostFrames h(1280, 800, without_photos());
    h.open(kinds::EmptyTrash{3, 1536, false});
    for (int i = 0; i < 10; ++i) h.frame();
    const kit::Id chrome = kit::Id::of("zorva-dialog").with("chrome");
    const float kept = *h.app.kit().get_temp<float>(chrome);
    // A hundred frames are ten seconds on the host's clock. None may ask for a repaint, and the
    // stored chrome must stay exactly equal, so measuring the body again can't make the window
    // creep.
    for (int i = 0; i < 100; ++i) {
        h.frame();
        ASSERT_FALSE(h.app.kit().repaint_after()) << "frame " << i;
    }
    EXPECT_EQ(*h.app.kit().get_temp<float>(chrome), kept);
}

TEST(DialogHostFrames, ListsShrinkToNoLessThan120Points) {
    HostFrames h;
    kit::Context& ctx = h.app.kit();
    struct Case {
        std::optional<float> shrink;
        float natural, height;
    };
    // The shrink is taken off the natural height, with 120 as the floor: 300 less 100 is 200, and
    // 300 less 500 stops at 120. A list of natural height 100 is given 120 as well.
    for (const Case c : {Case{std::nullopt, 300, 300}, Case{100, 300, 200}, Case{500, 300, 120}, Case{500, 100, 120}}) {
        if (c.shrink) {
            ctx.insert_temp<float>(panels::dialogs::list_shrink_id(), *c.shrink);
        } else {
            // The temporary values outlive a frame in the shared context, so a case without a
            // shrink has to remove the one a case before it may have left.
            ctx.remove_temp(panels::dialogs::list_shrink_id());
        }
        ctx.insert_temp<float>(panels::dialogs::list_applied_id(), 0.0f);
        float height = 0;
        // list_height() needs a Ui inside a running frame, so it is called from the hook. The hook
        // writes to `height` by reference, which holds because the frame runs before this pass of
        // the loop ends.
        h.inside = [&] {
            ImGui::Begin("lists");
            const ImVec2 at = ImGui::GetCursorScreenPos();
            kit::Ui ui(ctx, kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{{at.x, at.y}, {at.x + 200, at.y + 600}},
                       kit::Id::of("lists"));
            height = panels::dialogs::list_height(ui, c.natural);
            ImGui::End();
        };
        h.frame();
        EXPECT_EQ(height, c.height);
    }
}

TEST(DialogHostFrames, ReturnConfirmsTheSettingsChecklistsWithNothingFocused) {
    for (const state::Dialog& d : {state::Dialog(kinds::CopySettings{{"light"}}), state::Dialog(kinds::PasteSettings{{"crop"}})}) {
        HostFrames h;
        h.answers.emplace("develop.copy", json(nullptr));
        h.answers.emplace("develop.paste", json(nullptr));
        h.open(d);
        // With the focus taken from every widget, Return can't be handled by a field and has to be
        // taken by the dialog itself.
        h.app.kit().request_focus(kit::Id::none());
        h.frame({key(GLFW_KEY_ENTER)});
        ASSERT_EQ(h.sent.size(), 1u) << d.title();
        EXPECT_FALSE(h.app.state().dialog);
    }
    HostFrames h;
    h.open(kinds::AutoStack{60});
    h.frame({key(GLFW_KEY_ENTER)});
    EXPECT_TRUE(h.sent.empty()) << "other kinds take no Return of their own";
    EXPECT_TRUE(h.app.state().dialog);
}

TEST(DialogHostFrames, AFailedSamModelStepIsKeptInTheDialog) {
    HostFrames h;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("sam-host-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // One byte in each file is enough here: the click gets as far as mask.add, whose prepared
    // error is what the dialog then shows.
    for (auto file : {"model.safetensors", "vocab.json", "merges.txt"}) std::ofstream(folder / file) << "x";
    h.app.session().segmenter.model_dir = folder;
    h.answers["mask.add"] = std::unexpected(CommandError("the photo takes no more masks"));
    h.open(kinds::SamModel{std::pair<std::string, std::string>{"object", "new"}, std::nullopt});
    h.app.state().runtime.toast.reset();
    h.click("button:dialogOk");
    ASSERT_TRUE(h.app.state().dialog) << "the dialog stays open";
    const auto* sam = h.app.state().dialog->as<kinds::SamModel>();
    ASSERT_TRUE(sam);
    EXPECT_EQ(sam->error, "the photo takes no more masks");
    EXPECT_FALSE(h.app.state().runtime.toast) << "the dialog shows it, not a toast";
    std::filesystem::remove_all(folder);
}

TEST(DialogHostFrames, TheLightroomResultSaysWhereThePhotosWent) {
    const auto labels = [](HostFrames& h) {
        std::vector<std::string> out;
        for (const auto& w : h.app.kit().widgets())
            if (w.role == kit::Role::Label) out.push_back(w.label);
        return out;
    };
    // The labels from the first match on, which leaves out those drawn before the result. An
    // absent text gives an empty list, so the comparison fails with a readable difference.
    const auto after = [](const std::vector<std::string>& all, const std::string& first) {
        const auto it = std::find(all.begin(), all.end(), first);
        return it == all.end() ? std::vector<std::string>{} : std::vector<std::string>(it, all.end());
    };
    {
        HostFrames h;
        // A note quoting the engine's refusal shows it in words.
        h.open(kinds::LightroomImport{std::nullopt, "Imported 0 photos",
                                      {"2 files were missing",
                                       "The import index was not written: invalid parameters for `library.importLightroom`: "
                                       "/lib/Interop/lightroom-index.json: Permission denied (os error 13)"},
                                      std::nullopt});
        // The refusal loses its "invalid parameters for" part, keeps the path, and has "Permission
        // denied (os error 13)" put in words. The other note passes through unchanged.
        EXPECT_EQ(after(labels(h), "Imported 0 photos"),
                  (std::vector<std::string>{"Imported 0 photos",
                                            "These photos are only in memory. Open a library on disk and import the catalog again to save them.",
                                            "2 files were missing",
                                            "The import index was not written: /lib/Interop/lightroom-index.json: permission was refused"}));
        EXPECT_FALSE(h.find("button:dialogOk")) << "nothing to show: Close alone";
    }
    HostFrames h;
    h.answers.emplace("library.source", json(nullptr));
    h.answers.emplace("library.filter", json(nullptr));
    h.answers.emplace("library.select", json(nullptr));
    // With an album id and a library path the result names the destination and offers OK, and its
    // notes follow in the order given.
    h.open(kinds::LightroomImport{7, "Imported 3 photos", {"first", "second"}, "/Pictures/Library"});
    EXPECT_EQ(after(labels(h), "Imported 3 photos"),
              (std::vector<std::string>{"Imported 3 photos", "Destination library", "/Pictures/Library",
                                        "Lightroom catalogs import into the open library; no separate catalog folder is created.",
                                        "first", "second"}));
    h.click("button:dialogOk");
    EXPECT_EQ(h.sent.size(), 3u) << "Show in Library";
    EXPECT_FALSE(h.app.state().dialog);
}

TEST(DialogHost, GapsAreShortTexts) {
    struct Case {
        double seconds;
        std::string text;
    };
    // Seconds are rounded: 59.4 stays at 59 s, 59.6 becomes a minute. From an hour on, leftover
    // seconds are cut: 5459 is 1 h 30 min 59 s and shows 1 h 30 min. An exact hour drops its
    // minutes while 3630 shows "0 min". The text stops at "1 day" however long the gap, and a
    // negative gap counts as zero.
    for (const Case& c : {Case{59.4, "59 s"}, Case{59.6, "1 min"}, Case{90, "1 min 30 s"}, Case{3600, "1 h"},
                          Case{3630, "1 h 0 min"}, Case{5400, "1 h 30 min"}, Case{5459, "1 h 30 min"},
                          Case{86400, "1 day"}, Case{1e7, "1 day"}, Case{-5, "0 s"}}) {
        EXPECT_EQ(panels::dialogs::fmt_gap(c.seconds), c.text) << c.seconds;
    }
}

}  // namespace
}  // namespace zorva::ui
