// A UI command that needs a file, on a real display: "view.chooseLayoutImage" without a path
// asks zenity while the frames go on, and runs again with the path typed into it; Escape
// runs nothing. Without zenity on PATH the in-window chooser answers the same command and
// the immediate choosers are absent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "driven_app.h"
#include "zenity_drive.h"
#include "shared_tools.h"
#include "zorva/app/chooser.h"
#include "zorva/app/services.h"
#include "zorva/app/spawn.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/state/state.h"

namespace zorva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::Channel;
using testing_support::Driven;

constexpr auto GUARD = 30s;  // against a hang only

// Asks until `done` holds for the UI state the channel reports, or the guard passes.
bool wait_for_state(Channel& channel, const std::function<bool(const json& inspect)>& done) {
    // The deadline is tested before each request, so a state that holds for less than the 50 ms
    // between two polls can be missed. Conditions passed in should therefore stay true once
    // reached.
    const auto until = std::chrono::steady_clock::now() + GUARD;
    while (std::chrono::steady_clock::now() < until) {
        const json reply = channel.call("ui.inspect");
        // `done` sees the result of a successful reply only; a refused request counts as "not yet"
        // and is asked again.
        if (reply.value("ok", false) && done(reply["result"])) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// On a reply without these keys the non-const `[]` yields null, which equals neither array the
// tests compare with, so a failed request can't pass for an empty list.
json pending_picks(Channel& channel) { return channel.call("ui.inspect")["result"]["fileDialogs"]; }

// Runs an empty library in a window with `dialogs` (demo photos would only be painted while a
// dialog is answered); `drive` talks to it over the channel from a thread of its own, `first`
// runs in the first frame, and `generation` follows the layout image's counter.
void run_app(const DialogProgram& dialogs, std::shared_ptr<chooser::Queue> queue,
             const std::function<void(ui::ZorvaApp&)>& first, const std::function<void(Channel&)>& drive,
             std::atomic<std::uint32_t>& generation) {
    // The two ends part here: the sender moves into the driver thread's channel, the receiver into
    // the application built inside `run`.
    auto [sender, receiver] = ui::control::make_queue();
    std::atomic<bool> done = false, started = false;
    // `mutable` lets the lambda move the captured sender on into the channel.
    std::thread driver([&, sender = std::move(sender)]() mutable {
        Channel channel(std::move(sender));
        // 1200 waits of 25 ms give the first frame 30 s. `started` is set after `first` has
        // returned, so `drive` finds the command already asked.
        for (int i = 0; i < 1200 && !started; ++i) std::this_thread::sleep_for(25ms);
        if (started)
            drive(channel);
        else
            ADD_FAILURE() << "no frame came";
        // A failed ASSERT inside `drive` returns from that lambda alone, so this is still reached
        // and the window closes. The flag is set before the repaint is requested, so the frame
        // this brings already sees it.
        done = true;
        ui::shell::request_repaint();
    });
    ui::shell::WindowOptions options;
    options.width = 1000;
    options.height = 700;
    options.title = "pick commands";
    // Blocks this thread for as long as the window is open, which is why the test's steps need a
    // thread of their own.
    const auto ran = ui::shell::run(options, ui::shell::Renderer::glow, [&] {
        engine::Session session;
        auto app = std::make_unique<ui::ZorvaApp>(std::move(session), services(std::nullopt, dialogs));
        app->with_control(std::move(receiver));
        auto shell = std::make_unique<Driven>();
        // Without a queue the shell gets no in-window chooser, as in the zenity test.
        auto chooser = queue ? std::make_unique<chooser::Chooser>(queue) : nullptr;
        shell->inner = std::make_unique<zorva::app::App>(std::move(app), PrefsWriter{}, std::move(chooser));
        shell->done = &done;
        shell->first = [&](ui::ZorvaApp& app) {
            first(app);
            started = true;
        };
        // The driver thread reads this atomic copy instead of the application's state, which the
        // frames change. `Driven::logic` copies before it runs the inner logic, so a change made
        // there shows in the next frame's copy.
        shell->every = [&](ui::ZorvaApp& app) { generation = app.state().layout_image.generation; };
        return shell;
    });
    // The thread holds references to this function's locals and must end before they do. If no
    // window opened, `started` stays false and the join returns once the 30 s are used up.
    driver.join();
    EXPECT_TRUE(ran) << (ran ? "" : ran.error());
}

TEST(PickCommands, ZenityAnswersTheLayoutImageWhileFramesGoOn) {
    zorva_test::TempDir dir;
    const fs::path wrapper = testing_support::zenity_wrapper(dir);
    const fs::path image = dir / "guides" / "rule of thirds.png";
    fs::create_directories(image.parent_path());
    std::ofstream(image) << "png";

    std::atomic<std::uint32_t> generation = 0;
    const auto first = [](ui::ZorvaApp& app) {
        // The null result says that the question was put, not that a file was chosen; the path
        // arrives in a later frame.
        auto asked = app.run_typed("view.chooseLayoutImage", json::object());
        ASSERT_TRUE(asked) << asked.error().message;
        EXPECT_EQ(*asked, json(nullptr)) << "the command answers at once";
    };
    const auto drive = [&](Channel& channel) {
        EXPECT_EQ(pending_picks(channel), json::array({"view.chooseLayoutImage"}));
        const auto frames = ui::shell::frame_passes();
        // The predicate ignores the state and uses the helper just for its polling: with 40 passes
        // counted before, it holds from 46 on.
        EXPECT_TRUE(wait_for_state(channel, [&](const json&) { return ui::shell::frame_passes() > frames + 5; }))
            << "the frames stopped while the dialog is open";
        const auto dialog = testing_support::focused_dialog("Choose Layout Image");
        ASSERT_FALSE(dialog.empty());
        testing_support::answer_dialog(image, dialog);
        // The path has to travel from the zenity process back into a frame, so it is waited for
        // rather than read once.
        EXPECT_TRUE(wait_for_state(channel, [&](const json& inspect) {
            return inspect["ui"]["layoutImage"]["path"] == image.string();
        })) << zorva::json::dump_text(channel.call("ui.inspect"));
        EXPECT_EQ(pending_picks(channel), json::array());
        // Kept as the baseline that the escaped second dialog is compared with.
        const json shown = channel.call("ui.inspect")["result"]["ui"]["layoutImage"];
        EXPECT_EQ(shown["show"], true);
        EXPECT_EQ(generation.load(), 1u);

        // Asked again and escaped: nothing runs.
        const json again = channel.call("engine.execute", {{"command", "view.chooseLayoutImage"}});
        // The default is a string, so a reply lacking "result" differs from the null expected
        // here.
        EXPECT_EQ(again.value("result", json("no result")), json(nullptr)) << zorva::json::dump_text(again);
        // xdotool sends Escape to whichever window has the focus, so the dialog must be up and
        // focused first.
        ASSERT_FALSE(testing_support::focused_dialog("Choose Layout Image").empty());
        EXPECT_EQ(zorva_test::run("xdotool key Escape").status, 0);
        // The comparisons below mean something only after the pick has left the list; while the
        // dialog is open they would hold anyway.
        EXPECT_TRUE(wait_for_state(channel, [](const json& inspect) { return inspect["fileDialogs"].empty(); }));
        const json after = channel.call("ui.inspect")["result"];
        EXPECT_EQ(after["ui"]["layoutImage"], shown);
        EXPECT_EQ(after["status"], "");
        // Still 1: a second run of the command would have counted further.
        EXPECT_EQ(generation.load(), 1u);
    };
    run_app({wrapper, &ui::shell::request_repaint, nullptr}, nullptr, first, drive, generation);
}

TEST(PickCommands, WithoutZenityTheInWindowChooserAnswersAndTheImmediateChoosersAreAbsent) {
    zorva_test::TempDir dir;
    fs::create_directories(dir / "guides");
    const fs::path image = dir / "guides" / "grid.png";
    std::ofstream(image) << "png";
    // The program looks for zenity on PATH at start-up.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir / "guides").c_str(), 1);
    // PATH names just the folder holding grid.png during this lookup, so an installed zenity isn't
    // found. The real PATH is back before the window starts.
    const auto zenity = spawn::find_program("zenity");
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_FALSE(zenity);

    // Copied into a string because `setenv` may invalidate the pointer `getenv` returned. HOME
    // stays redirected until the window has closed, since the chooser takes its starting folder
    // from it.
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", dir.path().c_str(), 1);
    // Shared by the dialog services, which are given it through `DialogProgram`, and the `Chooser`
    // in the shell; both must hold the same queue for a request to reach the screen.
    auto queue = std::make_shared<chooser::Queue>();
    std::atomic<std::uint32_t> generation = 0;
    const auto first = [](ui::ZorvaApp& app) {
        EXPECT_FALSE(app.services().pick_photos);
        EXPECT_FALSE(app.services().pick_library_folder);
        EXPECT_FALSE(app.services().save_preset_file);
        EXPECT_TRUE(app.services().pick);
        EXPECT_TRUE(app.services().show_file_dialog);
        // With no immediate chooser, asking for a photo on the spot gives an empty list instead of
        // waiting.
        EXPECT_EQ(ui::file_dialogs::pick_now(app, {ui::FileDialogKind::Kind::photo, ""}), ui::PathList{});
        auto asked = app.run_typed("view.chooseLayoutImage", json::object());
        ASSERT_TRUE(asked) << asked.error().message;
        EXPECT_EQ(*asked, json(nullptr));
    };
    const auto drive = [&](Channel& channel) {
        EXPECT_EQ(pending_picks(channel), json::array({"view.chooseLayoutImage"}));
        // It opens in the home folder.
        EXPECT_FALSE(channel.widgets("fileChooser:entry:guides").empty());
        channel.ok("ui.clickWidget", {{"id", "fileChooser:entry:guides"}});
        // "guides" doesn't match the prefix "gr", so the listing from before the click can't
        // satisfy this; a match means the folder was entered.
        EXPECT_EQ(channel.widgets("fileChooser:entry:gr"), std::vector<std::string>{"fileChooser:entry:grid.png"});
        channel.ok("ui.clickWidget", {{"id", "fileChooser:path"}});
        // Moves the cursor behind the folder path already in the field, so that the typed name
        // completes it to guides/grid.png.
        channel.ok("ui.key", {{"key", "End"}});
        channel.ok("ui.text", {{"text", "grid.png"}});
        channel.ok("ui.key", {{"key", "Enter"}});
        EXPECT_TRUE(wait_for_state(channel, [&](const json& inspect) {
            return inspect["ui"]["layoutImage"]["path"] == image.string();
        })) << zorva::json::dump_text(channel.call("ui.inspect"));
        EXPECT_EQ(pending_picks(channel), json::array());
        EXPECT_EQ(generation.load(), 1u);
    };
    // `zenity` is empty here, which leaves the queue as the way to answer the command.
    run_app({zenity, &ui::shell::request_repaint, queue}, queue, first, drive, generation);
    ::setenv("HOME", old_home.c_str(), 1);
}

}  // namespace
}  // namespace zorva::app
