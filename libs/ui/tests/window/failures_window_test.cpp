// The user's commands that fail, in the application's frames in a hidden window: each failure
// shows as the toast, in the user's words and naming the photo, where the disk or the desktop
// refused it in the system's words (which go to the log); a click on the Edit panel's Auto over
// a photo whose file is gone shows its failure too, where it only set the status text; the Info
// panel's Fill Location without the place names says so and what to do, without the request's
// or the system's own words.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "png_file.h"
#include "shared_tools.h"
#include "ui_app_window.h"
#include "fixtures/demo_app.h"
#include "fixtures/shared_glyphs.h"
#include "zorva/catalog/catalog.h"
#include "zorva/codecs/jpeg_encode.h"
#include "zorva/engine/files/rename/move_fs.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/texts/system_errors.h"

namespace zorva::ui::failures_window_test {
namespace {

namespace fs = std::filesystem;
namespace zm = catalog::model;
namespace rn = engine::rename;

// The real disk, which refuses every rename as a folder the user may not change does.
class ReadOnlyFolders final : public rn::MoveFs {
public:
    using path = fs::path;
    // Repeats the alias of the base interface, so that the overrides below can be declared with
    // the short name.
    template <class T>
    using IoResult = fsx::IoResult<T>;
    bool exists(const path& p) override { return real_.exists(p); }
    bool is_file(const path& p) override { return real_.is_file(p); }
    bool same_file(const path& a, const path& b) override { return real_.same_file(a, b); }
    // The source is ignored and nothing on disk is touched. The error carries EPERM and the
    // destination's path, the kind of raw detail that the toast must turn into the user's words.
    IoResult<void> rename_no_replace(const path&, const path& to) override {
        return std::unexpected(fsx::IoError::from_errno(EPERM, to.native()));
    }
    // Refused like the rename, so copying the file to its new name is no way round the refusal.
    IoResult<void> copy_no_replace(const path&, const path& to) override {
        return std::unexpected(fsx::IoError::from_errno(EPERM, to.native()));
    }
    // Here the error names the file to be removed, since there is no destination.
    IoResult<void> remove_file(const path& p) override { return std::unexpected(fsx::IoError::from_errno(EPERM, p.native())); }
    std::optional<std::string> stem_sibling(const path& p) override { return real_.stem_sibling(p); }
    bool stem_claimed(const path& p) override { return real_.stem_claimed(p); }
    bool same_content(const path& a, const path& b) override { return real_.same_content(a, b); }
    bool listed(const path& p) override { return real_.listed(p); }
    IoResult<rn::PacketVersion> packet_version(const path& p) override { return real_.packet_version(p); }

private:
    // Answers each question about what exists, so that a rename is planned against the true state
    // of the folder and fails only when it tries to change something.
    rn::RealFs real_;
};

// Writes an evenly grey 64 × 48 RGB JPEG. The stream is a temporary, closed at the end of its
// statement, so the file is complete on disk when the function returns.
void write_jpeg(const fs::path& path) {
    std::vector<std::uint8_t> samples(std::size_t{64} * 48 * 3, 120);
    const auto bytes = *codecs::jpeg::encode_baseline({samples, 64, 48, 3}, 90);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The ASSERT inside leaves only this helper: a failed screenshot marks the test as failed, but the
// calling frame callback goes on.
void keep_a_shot(ZorvaApp& app, const std::string& name) {
    const char* keep = std::getenv("ZORVA_TEST_SCREENSHOT_DIR");
    if (!keep) return;
    const auto shot = app.headless_screenshot(true);
    ASSERT_TRUE(shot) << shot.error();
    zorva_test::Rgba8Picture picture{shot->width, shot->height, {}};
    for (const auto& p : shot->pixels) picture.rgba.insert(picture.rgba.end(), {p.r, p.g, p.b, p.a});
    zorva_test::write_png(fs::path(keep) / (name + ".png"), picture, zorva_test::PNG_FASTEST);
}

// The result points into the app's own registry, or is null when no widget of that name is listed.
// Callers take the coordinates out at once, within the same frame's callback, and don't keep the
// pointer.
const NamedRect* registered(const ZorvaApp& app, std::string_view name) {
    const auto it = std::ranges::find_if(app.control_state().widget_registry, [&](const NamedRect& w) { return w.name == name; });
    return it == app.control_state().widget_registry.end() ? nullptr : &*it;
}

// No toast reads as an empty string, so a failure that was never shown turns up as a plain text
// mismatch in the comparisons at the end.
std::string toast(const ZorvaApp& app) { return app.state().runtime.toast ? app.state().runtime.toast->text : std::string(); }

TEST(FailuresWindow, TheDisksAndTheDesktopsRefusalsAndAFailedClickShowInTheUsersWords) {
    zorva_test::TempDir dir;
    const fs::path folder = dir / "Day 1";
    fs::create_directories(folder);
    engine::Session s = engine::Session().with_fs();
    // Gives P_01.jpg and P_02.jpg, both as real files and as catalog photos with the size that
    // write_jpeg encodes.
    for (std::uint64_t id = 1; id <= 2; ++id) {
        const std::string name = fmt::format("P_{:02}.jpg", id);
        write_jpeg(folder / name);
        ASSERT_TRUE(s.library.catalog.apply(catalog::ops::AddPhoto{
            zm::Photo::create(zm::PhotoId{id}, zm::Source::file((folder / name).string()), name, "JPEG", 64, 48,
                              "2026-01-02T03:04:05")}));
    }
    // Both photos are selected but the second is active, which the expected texts tell apart: the
    // rename names P_01.jpg, the reveal and Auto name P_02.jpg.
    s.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}};
    s.library.view.active = zm::PhotoId{2};
    // Must be put in before the session is moved into the app below; after that the local `s` is
    // no longer the one in use.
    s.files = std::make_shared<ReadOnlyFolders>();
    Services services;
    // The desktop's opener as the platform layer once reported it.
    services.reveal = [](std::string_view) -> ui::Outcome { return std::unexpected(std::string("reveal failed: exit status: 3")); };
    ZorvaApp app(std::move(s), std::move(services));
    app.set_fonts(testing_support::app_fonts());
    app.state().view = state::ViewMode::PhotoGrid;

    // Each toast is copied here during the run, because a later failure takes the place of the one
    // before it. The texts are compared once the window is done.
    struct Seen {
        std::string rename, reveal, autos;
    } seen;
    std::optional<kit::Pos2> auto_at;
    // Frame numbers serve as the script: a step acts in one frame and its toast is read three
    // frames later, a tenth of a second at 30 frames a second. Returning false ends the run.
    const auto ran = testing::run_app(app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
        next.time = static_cast<double>(frame) / 30;
        switch (frame) {
            // The command's own result is dropped, since what counts is the toast that
            // run_for_user leaves.
            case 2: (void)a.run_for_user("photo.rename", {{"template", "Beach-{seq:2}"}}); break;
            case 5:
                // Read before the next command is started in this same frame, which would
                // otherwise put its own toast here.
                seen.rename = toast(a);
                keep_a_shot(a, "failure-rename");
                (void)a.run_for_user("app.showInFinder", nlohmann::json::object());
                break;
            case 8:
                seen.reveal = toast(a);
                keep_a_shot(a, "failure-reveal");
                // Cleared so that the text read in frame 12 can come only from the click. Were the
                // click to show nothing, the reveal's toast could otherwise still be standing.
                a.state().runtime.toast.reset();
                // Only the file goes; the catalog keeps its photo, which stays active, so Auto is
                // asked for a picture it can't read.
                fs::remove(folder / "P_02.jpg");
                if (const auto* button = registered(a, "button:auto"))
                    auto_at = kit::Pos2{button->x + button->width / 2, button->y + button->height / 2};
                // The pointer arrives one frame ahead of the press, so the button is already under
                // it when frame 9 clicks.
                if (auto_at) next.events = {shell::PointerMoved{auto_at->x, auto_at->y}};
                break;
            case 9:
                // Press and release go into the same frame at the same spot, which makes a click
                // and not a drag. Without a button nothing is sent, and the assertion after the
                // run reports it.
                if (auto_at)
                    next.events = {shell::PointerButton{auto_at->x, auto_at->y, shell::Button::primary, true, {}},
                                   shell::PointerButton{auto_at->x, auto_at->y, shell::Button::primary, false, {}}};
                break;
            case 12:
                seen.autos = toast(a);
                keep_a_shot(a, "failure-auto");
                return false;
        }
        return true;
    }, 1100, 700);
    ASSERT_TRUE(ran) << ran.error();

    EXPECT_EQ(seen.rename, "Rename Photos didn't work for “P_01.jpg”: permission was refused. Check the permissions of the file and of its folder, then try again.");
    EXPECT_EQ(seen.reveal, "Show in File Manager didn't work for “P_02.jpg”: the program it needs stopped with an error. Try again; the log holds the details (Help → Open Log Folder).");
    // Checked before the third text, so that a missing button is reported as such and not as an
    // empty toast.
    ASSERT_TRUE(auto_at) << "no Auto button in the Edit panel";
    EXPECT_EQ(seen.autos, "Auto Settings didn't work for “P_02.jpg”: it isn't there any more. Check that it wasn't moved, renamed or deleted, and that its disk is connected.")
        << "status: " << app.state().runtime.status;
    // A check apart from the exact texts: none of the three may read like a system call's message,
    // however the expected wording is changed later.
    for (const auto& text : {seen.rename, seen.reveal, seen.autos})
        EXPECT_FALSE(texts::reads_as_system_call(text)) << text;
}

// The settings folder the engine reads (its place names among them) while the test runs.
class SettingsFolder {
public:
    // The earlier value is copied into a string before setenv runs, since the pointer from getenv
    // may not outlast a change to the environment.
    explicit SettingsFolder(const fs::path& folder) {
        if (const char* v = std::getenv(NAME)) earlier_ = v;
        ::setenv(NAME, folder.c_str(), 1);
    }
    // Puts back what was there before. A variable that was set but empty is set to empty again,
    // and one that was unset is removed, which is why `earlier_` is an optional and not a plain
    // string.
    ~SettingsFolder() {
        if (earlier_)
            ::setenv(NAME, earlier_->c_str(), 1);
        else
            ::unsetenv(NAME);
    }
    // A copy would restore the variable a second time, and possibly too early, so there are none.
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;

private:
    static constexpr const char* NAME = "ZORVA_CONFIG_DIR";
    std::optional<std::string> earlier_;
};

TEST(FailuresWindow, FillLocationWithoutThePlaceNamesSaysWhatToDo) {
    zorva_test::TempDir dir;
    fs::create_directories(dir / "settings");
    // The folder is empty, so it holds no place names. Declared before the app, the setting is in
    // force when the app is made and, as locals are destroyed in reverse, until after it is gone.
    const SettingsFolder settings(dir / "settings");
    ZorvaApp app = testing_support::demo_app();
    auto& view = app.session().library.view;
    // Guards the begin() two lines down, which may not be dereferenced on an empty catalog.
    ASSERT_FALSE(app.session().library.catalog.photos().empty());
    view.active = app.session().library.catalog.photos().begin()->first;
    view.selection = {*view.active};
    // Gives the photo a position to look up, so that the place names are what is lacking.
    ASSERT_TRUE(app.run_typed("photo.setMeta", {{"gps", "51.5072, -0.1276"}}));
    app.state().view = state::ViewMode::PhotoGrid;
    app.state().right = state::RightPanel::Info;

    constexpr float WIDTH = 1100, HEIGHT = 700;
    std::string shown;
    std::optional<kit::Pos2> fill_at;
    std::optional<std::size_t> clicked;  // the frame of the click
    std::optional<kit::Pos2> resting_at;  // the button's centre in the last frame
    // Takes one step per frame: scroll until the button is in the window, wait until it rests,
    // click, wait, read the toast. The optionals above hold the progress, so their checks come in
    // the reverse order of the steps.
    const auto ran = testing::run_app(app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
        // A second and a half after the click, so that the glyphs the toast brought are drawn.
        next.time = static_cast<double>(frame) / 30 + (clicked && frame > *clicked + 2 ? 1.5 : 0.0);
        if (frame < 2) return true;
        if (clicked) {
            // With a click in frame 20, frames 21 and 22 keep the normal time, frame 23 is the
            // first to run a second and a half ahead, and the toast is read in frame 26.
            if (frame < *clicked + 6) return true;
            shown = toast(a);
            keep_a_shot(a, "failure-fill-location");
            return false;
        }
        if (fill_at) {
            next.events = {shell::PointerButton{fill_at->x, fill_at->y, shell::Button::primary, true, {}},
                           shell::PointerButton{fill_at->x, fill_at->y, shell::Button::primary, false, {}}};
            clicked = frame;
            return true;
        }
        // The button lies below the panel's fold: the panel scrolls to it, as a user's wheel does.
        const auto* button = registered(a, "button:fillLocation");
        // Gives up when the panel has no such button, or when it hasn't been clicked by frame 60.
        // `fill_at` then stays empty and the assertion after the run says so.
        if (!button || frame > 60) return false;
        if (button->y + button->height < HEIGHT) {
            // Clicked once the scrolled panel has come to rest.
            const kit::Pos2 at{button->x + button->width / 2, button->y + button->height / 2};
            // Stores this frame's centre and compares it with the one stored before. The first
            // comparison is against an empty optional and fails, so it takes two sightings at one
            // place: centres at 500, 460 and 460 set `fill_at` on the third.
            if (std::exchange(resting_at, at) == at) fill_at = at;
            next.events = {shell::PointerMoved{at.x, at.y}};
        } else {
            // The wheel acts where the pointer is, so the pointer is first put at the button's x
            // and half the window's height, over the panel. One notch is sent per frame until the
            // button's lower edge is inside the window.
            next.events = {shell::PointerMoved{button->x, HEIGHT / 2}, shell::MouseWheel{0, -120, {}, std::nullopt}};
        }
        return true;
    }, static_cast<int>(WIDTH), static_cast<int>(HEIGHT));
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(fill_at) << "no Fill Location button in the Info panel";
    EXPECT_EQ(shown, "the place names aren't downloaded: download the place names first (Photo \u25b8 Download Place Names)")
        << "status: " << app.state().runtime.status;
    // The status text keeps the engine's wording, request name included, while the toast has its
    // own. Only the beginning is compared, which leaves the rest of the answer free to change.
    EXPECT_TRUE(app.state().runtime.status.starts_with("invalid parameters for `metadata.reverseGeocode`: "))
        << "the engine's answer stays as it was: " << app.state().runtime.status;
}

}  // namespace
}  // namespace zorva::ui::failures_window_test
