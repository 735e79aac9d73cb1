// Work the application runs off the UI thread against the photo files: the synchronize
// dialog's folder scan, and the recheck of preview-only raws when a library opens.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "fixtures/shared_glyphs.h"
#include "shared_tools.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sync.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/recheck.h"
#include "zorva/ui/tasks/sync.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui {
namespace {

namespace fs = std::filesystem;
namespace zm = catalog::model;

// An ofstream creates no folders, so the parent is made first. Binary mode keeps the bytes as
// given on platforms that translate line ends.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The session is moved in, so a test fills its catalog and media first and afterwards reaches them
// through app.session().
ZorvaApp app_with(engine::Session session) {
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    return app;
}

// Gives "JPG" whatever the path's extension is, which is why the raw test below overwrites kind
// and format itself.
zm::Photo photo(std::uint64_t id, const fs::path& path) {
    return zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path.string()), path.filename().string(), "JPG", 40,
                             30, "2026-09-30T12:00:00");
}

TEST(SyncScan, RunsOnAThreadWhileTheDialogWaits) {
    zorva_test::TempDir root;
    write(root / "a.jpg", "a");
    write(root / "b.jpg", "b");
    engine::Session session;
    for (std::uint64_t id : {1, 2})
        ASSERT_TRUE(session.library.catalog.apply(
            catalog::ops::AddPhoto{photo(id, root / (id == 1 ? "a.jpg" : "b.jpg"))}));
    auto app = app_with(std::move(session));
    // The disk changes after the catalog is filled: b.jpg has a photo but no file (missing 1),
    // c.jpg has a file but no photo (new 1), and a.jpg matches and counts in neither.
    fs::remove(root / "b.jpg");
    write(root / "c.jpg", "c");

    // A false result means the scan was started. A true one would be a refusal, with no dialog to
    // look at.
    ASSERT_FALSE(sync::open(app, root.path().string(), "root", false));
    ASSERT_TRUE(app.state().dialog);
    const auto& dialog = std::get<state::dialogs::SyncFolder>(app.state().dialog->value);
    EXPECT_FALSE(dialog.scan) << "the frame goes on while the scan runs";
    EXPECT_TRUE(sync::scanning(app));

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The result is taken over by a poll on this thread, so waiting without polling would never
    // end the scan. The 20 second limit turns a stuck scan into a failed assertion below instead
    // of an endless loop.
    while (sync::scanning(app) && std::chrono::steady_clock::now() < end) {
        sync::poll(app, app.kit());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(sync::scanning(app));
    ASSERT_TRUE(app.state().dialog);
    // Fetched anew, because a reference taken before the polls would dangle if one of them had
    // replaced the dialog.
    const auto& done = std::get<state::dialogs::SyncFolder>(app.state().dialog->value);
    ASSERT_TRUE(done.scan);
    EXPECT_EQ(done.scan->new_files, 1u);
    EXPECT_EQ(done.scan->missing, 1u);
    EXPECT_EQ(done.scan->duplicates, 0u);
    // The session keeps it for the synchronisation that follows.
    const auto kept = engine::KeptScan{app.session()}.take(root.path().string());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->missing.size(), 1u);
}

TEST(SyncScan, AResultForAClosedDialogOrAnotherLibraryIsDropped) {
    zorva_test::TempDir root;
    write(root / "a.jpg", "a");
    engine::Session session;
    ASSERT_TRUE(session.library.catalog.apply(catalog::ops::AddPhoto{photo(1, root / "a.jpg")}));
    auto app = app_with(std::move(session));
    ASSERT_FALSE(sync::open(app, root.path().string(), "root", false));
    // Closed before any poll, so the finished scan finds no dialog waiting. It must neither open
    // one again nor leave a kept scan that a later synchronisation could take.
    app.state().dialog.reset();
    ASSERT_TRUE(tasks::wait_for(app, app.kit(), sync::SCAN_TASK, std::chrono::seconds(20)));
    EXPECT_FALSE(app.state().dialog);
    EXPECT_FALSE(engine::KeptScan{app.session()}.take(root.path().string()));
}

TEST(Recheck, TheBackgroundRecheckClearsARawTheDecoderNowReads) {
    engine::Session session;
    // No file is created at this path: the prober below answers without looking at its argument.
    auto raw = photo(1, "/raws/a.ARW");
    raw.kind = zm::MediaKind::Raw;
    raw.format = "ARW";
    raw.preview_only = "no decoder for this camera";
    raw.preview_checked = "0.8.0";
    ASSERT_TRUE(session.library.catalog.apply(catalog::ops::AddPhoto{raw}));
    // Must be set before the session moves into the app. Its answer carries raw data of 40 by 30
    // and no preview reason, so the recheck has to clear preview_only.
    session.media.prober = std::make_shared<engine::files::Prober>(engine::files::Prober{
        [](const std::string&) -> std::expected<engine::ProbeInfo, base::ErrorCause> {
            engine::ProbeInfo info;
            info.format = "ARW";
            info.raw = true;
            info.width = 40;
            info.height = 30;
            return info;  // no preview reason: it develops now
        }});
    auto app = app_with(std::move(session));
    // This starts the task; the catalog and the toast are looked at after wait_for has seen it
    // through under its name.
    recheck::tick(app);
    ASSERT_TRUE(tasks::wait_for(app, app.kit(), "Checking raw files", std::chrono::seconds(20)));
    EXPECT_FALSE(app.session().library.catalog.find_photo(zm::PhotoId{1})->preview_only);
    ASSERT_TRUE(app.state().runtime.toast);
    EXPECT_EQ(app.state().runtime.toast->text, "1 raw can now be developed from its raw data");
}

}  // namespace
}  // namespace zorva::ui
