// The dialogs on a real display: zenity answered by typing into it, and the in-window chooser
// driven over the control channel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "driven_app.h"
#include "zenity_drive.h"
#include "shared_tools.h"
#include "zorva/app/chooser.h"
#include "zorva/app/control_server.h"
#include "zorva/app/file_dialogs.h"
#include "zorva/app/services.h"
#include "zorva/app/shell_app.h"
#include "zorva/app/spawn.h"
#include "zorva/engine/session.h"
#include "zorva/ui/control/control.h"

namespace zorva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::answered;
using testing_support::Channel;
using testing_support::Driven;

// Showing the dialog blocks until it is answered, so it runs on a thread of its own while this one
// finds the dialog and types.
TEST(RealZenity, GivesThePathTypedIntoIt) {
    zorva_test::TempDir dir;
    const fs::path wrapper = testing_support::zenity_wrapper(dir);
    // Blanks in both the folder and the file name check that the path comes back in one piece. The
    // capital extension goes with the filter for "jpg", which ignores case.
    const fs::path photo = dir / "a folder" / "two words.JPG";
    fs::create_directories(photo.parent_path());
    std::ofstream(photo) << "x";
    file_dialogs::DialogSettings dialog;
    dialog.title = "Zorva typed pick";
    file_dialogs::add_filter_nocase(dialog, "Photos", {"jpg"});
    ui::PathList answer;
    std::thread shown([&] { answer = file_dialogs::show({wrapper, nullptr}, dialog, file_dialogs::Panel::file); });
    if (const auto dialog = testing_support::focused_dialog("Zorva typed pick"); !dialog.empty())
        testing_support::answer_dialog(photo, dialog);
    // The other thread writes the answer, so it may be read only after this join.
    shown.join();
    EXPECT_EQ(answer, ui::PathList{photo.string()});
}

// The window loop runs on the test's own thread, and the driver thread plays the user through the
// control channel. Three requests are queued in the first frame, and the driver answers them in
// the same order.
TEST(InWindowChooser, AnswersPicksDrivenOverTheControlChannel) {
    // HOME is pointed here before the window opens, since the chooser is expected to start in the
    // home folder.
    zorva_test::TempDir home;
    fs::create_directories(home / "sub");
    std::ofstream(home / "sub" / "x y.JPG") << "x";
    std::ofstream(home / "sub" / "notes.txt") << "x";
    std::ofstream(home / "sub" / ".hidden.jpg") << "x";
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.path().c_str(), 1);

    // Shared between the services, which put requests in, and the chooser, which shows them; both
    // must get the same queue.
    auto queue = std::make_shared<chooser::Queue>();
    auto [sender, receiver] = ui::control::make_queue();
    std::atomic<bool> done = false, asked = false;
    std::optional<ui::PathReceiver> photo, cancelled;
    std::optional<ui::PathReceiver> folder;
    std::mutex lock;

    std::thread driver([&, sender = std::move(sender)]() mutable {
        Channel channel(std::move(sender));
        // The flag is set before the repaint is requested, so the frame drawn for it already sees
        // that the test is over.
        const auto finish = [&] {
            done = true;
            ui::shell::request_repaint();
        };
        // Waits at most 400 * 25 ms, ten seconds. Giving up still goes through finish, or the
        // window loop would keep running and the test never reach its join.
        for (int i = 0; i < 400 && !asked; ++i) std::this_thread::sleep_for(25ms);
        if (!asked) {
            ADD_FAILURE() << "no frame asked for the dialogs";
            return finish();
        }
        // The first request: one photo, by folder entry and typed name.
        auto widgets = channel.widgets("fileChooser:");
        EXPECT_NE(std::ranges::find(widgets, "fileChooser:entry:sub"), widgets.end());
        channel.ok("ui.clickWidget", {{"id", "fileChooser:entry:sub"}});
        // The name "x y.JPG" is listed although the filter says "jpg", so the filter ignores case.
        auto entries = channel.widgets("fileChooser:entry:x");
        EXPECT_EQ(entries, std::vector<std::string>{"fileChooser:entry:x y.JPG"});
        // The two files are left out for different reasons: notes.txt has the wrong extension,
        // while .hidden.jpg has the right one but is a hidden file.
        const auto all = channel.widgets("fileChooser:entry:");
        EXPECT_EQ(std::ranges::count(all, "fileChooser:entry:notes.txt"), 0);
        EXPECT_EQ(std::ranges::count(all, "fileChooser:entry:.hidden.jpg"), 0);
        channel.ok("ui.clickWidget", {{"id", "fileChooser:path"}});
        // The field already holds the folder's path, so the caret has to go to its end for the
        // typed name to complete it.
        channel.ok("ui.key", {{"key", "End"}});
        channel.ok("ui.text", {{"text", "x y.JPG"}});
        channel.ok("ui.key", {{"key", "Enter"}});
        {
            std::lock_guard guard(lock);
            EXPECT_EQ(answered(*photo), ui::PathList{(home / "sub" / "x y.JPG").string()});
        }
        // The second: cancelled.
        channel.widgets("fileChooser:cancel");
        channel.ok("ui.clickWidget", {{"id", "fileChooser:cancel"}});
        {
            std::lock_guard guard(lock);
            // Cancelling still sends an answer, an empty list, so the receiver is not left
            // waiting.
            EXPECT_EQ(answered(*cancelled), ui::PathList{});
        }
        // The third, a dialog kind: the folder it starts in.
        channel.widgets("fileChooser:open");
        channel.ok("ui.clickWidget", {{"id", "fileChooser:open"}});
        {
            std::lock_guard guard(lock);
            // This is the home folder and not "sub", so the folder entered for the first request
            // does not carry over.
            EXPECT_EQ(answered(*folder), ui::PathList{home.path().string()});
        }
        finish();
    });

    ui::shell::WindowOptions options;
    options.width = 900;
    options.height = 640;
    options.title = "chooser test";
    const auto ran = ui::shell::run(options, ui::shell::Renderer::glow, [&] {
        // No zenity path is given, which is what sends the background dialogs to the in-window
        // chooser.
        auto app = std::make_unique<ui::ZorvaApp>(
            engine::Session{}, services(std::nullopt, {std::nullopt, &ui::shell::request_repaint, queue}));
        app->with_control(std::move(receiver));
        auto shell = std::make_unique<Driven>();
        shell->inner = std::make_unique<zorva::app::App>(std::move(app), PrefsWriter{}, std::make_unique<chooser::Chooser>(queue));
        shell->done = &done;
        shell->first = [&](ui::ZorvaApp& app) {
            // Without zenity the modal entries are empty; the background ones use the chooser.
            EXPECT_FALSE(app.services().pick_photos);
            EXPECT_FALSE(app.services().save_preset_file);
            std::lock_guard guard(lock);
            photo.emplace(std::move(*app.services().pick(ui::PickRequest::file("Choose a photo", "Photos", {"jpg"}))));
            cancelled.emplace(std::move(*app.services().pick(ui::PickRequest::save("Save", "a.txt", "Text", {"txt"}))));
            // This call is handed the sending end of a channel, whereas pick returns the receiving
            // end itself.
            auto [to, from] = ui::path_channel();
            app.services().show_file_dialog({ui::FileDialogKind::Kind::folder, ""}, std::move(to));
            folder.emplace(std::move(from));
            // Set last, once all three receivers exist, because the driver reads them as soon as
            // it has seen this flag.
            asked = true;
        };
        return shell;
    });
    // The driver uses this function's locals by reference, so it must end before they do.
    driver.join();
    EXPECT_TRUE(ran) << (ran ? "" : ran.error());
    ::setenv("HOME", old_home.c_str(), 1);
}

}  // namespace
}  // namespace zorva::app
