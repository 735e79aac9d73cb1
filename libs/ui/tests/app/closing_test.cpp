// Quitting ends the renders that run: the application's closing flag reaches their jobs; it
// waits for the long-lived threads (a task, a preview build, the focus reader, a device scan)
// and for a clearing of the thumbnails within its budget, and none starts once it has begun.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "shared_tools.h"
#include "wait_until.h"
#include "zorva/engine/cmd/library/previews.h"
#include "zorva/engine/import/devices.h"
#include "zorva/engine/library/focus_scan.h"
#include "zorva/engine/session.h"
#include "zorva/meta/focus_read.h"
#include "zorva/preview/cache.h"
#include "zorva/preview/hash.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/tasks/tasks.h"
#include "zorva/engine/render/jobs.h"
#include "renderer_probe.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;

// A photo file whose loading waits until it is let go.
struct HeldFile {
    // Guards both flags below, which the loading thread and the test thread read and write.
    std::mutex mutex;
    std::condition_variable changed;
    bool loading = false, let = false;

    void hold() {
        // Announces that the loading has begun and then blocks until release. The flag is checked
        // before waiting, so a release that came first is not missed. The time limit keeps a
        // failed test from hanging for good.
        std::unique_lock lock(mutex);
        loading = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return let; });
    }
    std::expected<engine::files::Loaded, base::ErrorCause> load() {
        hold();
        // A small plain image is returned once the wait is over, so a render that is not cancelled
        // has something to go on with.
        return engine::files::Loaded{raster::RgbImage::filled(64, 48, raster::Rgb{0.2f, 0.3f, 0.4f}), {}};
    }
    bool wait_loading() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return loading; });
    }
    void release() {
        std::lock_guard lock(mutex);
        // The flag stays set, so a later hold on the same file passes straight through.
        let = true;
        changed.notify_all();
    }
};

TEST(Closing, QuittingEndsTheRunningRenderAsClosing) {
    // The file is shared with the loader, so it lives for as long as a thread may still be inside
    // it.
    const auto file = std::make_shared<HeldFile>();
    engine::Session session;
    // The loader ignores the path and the number it is given: no file is read from disk, and any
    // load by this session holds here.
    session.media.plain_loader = std::make_shared<const engine::files::PlainLoader>(engine::files::PlainLoader{
        [file](const std::string&, std::uint64_t) { return file->load(); }});
    const zm::PhotoId id{1};
    ASSERT_TRUE(session.library.catalog.apply(catalog::ops::AddPhoto{
        zm::Photo::create(id, zm::Source::file("/held/a.jpg"), "a.jpg", "JPEG", 64, 48, "2026-09-28T09:30:00")}));
    ZorvaApp app(std::move(session), Services{});
    auto job = engine::RenderJobs{app.session()}.render(id, 64, 48, false, true);
    ASSERT_TRUE(job);
    app.bridge().renderer().request(render::Slot::main(), std::move(*job), 100);
    {
        // Quitting must meet a render that is already inside its load. Without this wait the
        // shutdown could come before the job had started, which is another case.
        std::unique_lock lock(file->mutex);
        ASSERT_TRUE(file->changed.wait_for(lock, std::chrono::seconds(60), [&] { return file->loading; }));
    }
    // Shutdown may block until the render has ended, and the render waits for this thread to
    // release the file, so it runs on a thread of its own.
    std::thread quitting([&] { (void)app.shutdown(std::chrono::seconds(60)); });
    // The file is released only after the closing flag is seen. Released earlier, the load could
    // return and the render finish before the flag was set.
    EXPECT_TRUE(zorva_test::wait_until([&] { return app.bridge().closing()->load(); }, std::chrono::seconds(60),
                                       std::chrono::milliseconds(1)));
    file->release();
    quitting.join();
    // try_recv does not wait, so the render's message must have arrived by the time shutdown has
    // returned.
    auto done = probe(app.bridge().renderer()).pool->done().try_recv();
    ASSERT_TRUE(done) << "the render sent nothing";
    ASSERT_FALSE(done->result.result.rendered) << "the render went on to the end";
    // The cause is compared along with its text, since a render can be cancelled for other reasons
    // than closing.
    EXPECT_EQ(done->result.result.rendered.error(),
              (base::ErrorCause{base::ErrorKind::Cancelled, std::string(engine::CLOSING)}));
}

TEST(Closing, QuittingWaitsForDetachedThreadsWithinItsBudget) {
    ZorvaApp app(engine::Session{}, Services{});
    auto held = std::make_shared<HeldFile>();
    struct Holder {
        std::shared_ptr<std::atomic<bool>> gone;
        ~Holder() { gone->store(true); }
    };
    const auto gone = std::make_shared<std::atomic<bool>>(false);
    tasks::run_detached(app.app_tasks().tasks.gate, "zorva-test-held",
                        [held, holder = Holder{gone}] { (void)held->load(); });
    {
        // The thread is known to be inside the load from here on, so the short shutdown below
        // cannot succeed by running before it.
        std::unique_lock lock(held->mutex);
        ASSERT_TRUE(held->changed.wait_for(lock, std::chrono::seconds(60), [&] { return held->loading; }));
    }
    EXPECT_EQ(app.app_tasks().tasks.gate.held(), 1u);
    // The held thread outlasts the 50 milliseconds, so shutdown gives up and reports false. It can
    // be called again: after the release the second call waits for the thread and reports true.
    EXPECT_FALSE(app.shutdown(std::chrono::milliseconds(50))) << "a thread still running is not stopped";
    held->release();
    EXPECT_TRUE(app.shutdown(std::chrono::seconds(60)));
    EXPECT_TRUE(gone->load()) << "what the thread held is gone once it counts as ended";
    EXPECT_EQ(app.app_tasks().tasks.gate.held(), 0u);
}

// Each long-lived thread holds quit up until it has ended, within quit's budget: what it uses
// (the session's caches, the app's state) is torn down right after. Once quit has begun none
// starts.
TEST(Closing, QuittingWaitsForTheLongThreadsWithinItsBudget) {
    // Each case pairs a way to start a thread with a check that it has ended, so the loop below
    // can run the same steps on all four.
    struct Case {
        const char* what;
        // Starts the thread, which holds at the file until it is let go.
        std::function<void(ZorvaApp&, const std::shared_ptr<HeldFile>&)> start;
        // What the thread has done by the time it counts as ended.
        std::function<bool(ZorvaApp&)> ended;
    };
    const zm::PhotoId id{1};
    // Gives the app a photo whose loading holds at the file. It is used by the preview build and
    // by the refused build at the end.
    const auto photo = [&](ZorvaApp& app, const std::shared_ptr<HeldFile>& file) {
        app.session().media.plain_loader = std::make_shared<const engine::files::PlainLoader>(engine::files::PlainLoader{
            [file](const std::string&, std::uint64_t) { return file->load(); }});
        ASSERT_TRUE(app.session().library.catalog.apply(catalog::ops::AddPhoto{
            zm::Photo::create(id, zm::Source::file("/held/a.jpg"), "a.jpg", "JPEG", 64, 48, "2026-09-28T09:30:00")}));
    };
    const Case cases[] = {
        {"a task",
         [](ZorvaApp& app, const std::shared_ptr<HeldFile>& file) {
             // The task holds at the file directly and needs no photo or loader.
             tasks::run_detached(app.app_tasks().tasks.gate, "zorva-test-held", [file] { file->hold(); });
         },
         [](ZorvaApp& app) { return app.app_tasks().tasks.gate.held() == 0; }},
        {"a preview build",
         [&](ZorvaApp& app, const std::shared_ptr<HeldFile>& file) {
             photo(app, file);
             // The build gets to the file through the session's loader, so it holds while loading
             // photo 1.
             const auto built = app.session().execute("library.buildPreviews", nlohmann::json{{"ids", {1}}});
             ASSERT_TRUE(built) << built.error().message();
         },
         [](ZorvaApp& app) { return app.session().preview_build && !app.session().preview_build->running(); }},
        {"the focus reader",
         [&](ZorvaApp& app, const std::shared_ptr<HeldFile>& file) {
             // The reading function must be replaced before the scan starts. After the release it
             // reports an error, as the test needs the thread to end and not a focus point to be
             // found.
             app.session().focus_scan.read_file =
                 [file](const std::string&) -> std::expected<meta::focus_read::HeaderRead, base::ErrorCause> {
                 file->hold();
                 return std::unexpected(base::ErrorCause{base::ErrorKind::Io, "no point"});
             };
             ASSERT_TRUE(engine::focus_scan::start(app.session(), {{id, "/held/a.arw"}}, engine::focus_scan::Pace::Normal));
         },
         [](ZorvaApp& app) { return app.session().long_threads.held() == 0; }},
        {"a device scan",
         [](ZorvaApp& app, const std::shared_ptr<HeldFile>& file) {
             // The function that lists the devices is what holds here, and the thread is counted
             // in the session's long_threads.
             const auto watch = std::make_shared<engine::devices::DeviceWatch>([file] {
                 file->hold();
                 return std::vector<engine::devices::Device>{};
             });
             (void)watch->get(app.session().long_threads);
         },
         [](ZorvaApp& app) { return app.session().long_threads.held() == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an app of its own, because after a shutdown has begun no further thread
        // can be started in it.
        ZorvaApp app(engine::Session{}, Services{});
        const auto file = std::make_shared<HeldFile>();
        c.start(app, file);
        // An ASSERT that fails inside start leaves just that lambda, so the loop has to look for
        // the failure itself; otherwise it would wait for a thread that was not started.
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(file->wait_loading());
        EXPECT_FALSE(app.shutdown(std::chrono::milliseconds(50))) << "a thread still running is not stopped";
        // This shows that the check can fail at all. Without it, an ended that was true from the
        // start would prove nothing after the second shutdown.
        EXPECT_FALSE(c.ended(app));
        file->release();
        EXPECT_TRUE(app.shutdown(std::chrono::seconds(60)));
        EXPECT_TRUE(c.ended(app)) << "quit returned before the thread ended";
        // Threads are counted in two places, the session's and the app's own gate, and both must
        // be empty whichever case ran.
        EXPECT_EQ(app.session().long_threads.held() + app.app_tasks().tasks.gate.held(), 0u);
    }
    // Quitting refuses new ones: a build then fails to start, and nothing runs.
    ZorvaApp app(engine::Session{}, Services{});
    const auto file = std::make_shared<HeldFile>();
    photo(app, file);
    // Nothing runs yet, so this shutdown succeeds and the app counts as closing for the two
    // attempts below.
    ASSERT_TRUE(app.shutdown(std::chrono::seconds(60)));
    const auto built = app.session().execute("library.buildPreviews", nlohmann::json{{"ids", {1}}});
    ASSERT_FALSE(built);
    EXPECT_NE(built.error().message().find("could not start: Kelvara Zorva is closing"), std::string::npos)
        << built.error().message();
    // The two ways of starting refuse differently: the command returns an error, while
    // run_detached throws.
    EXPECT_THROW(tasks::run_detached(app.app_tasks().tasks.gate, std::nullopt, [file] { file->hold(); }), std::system_error);
    // The flag would be set by the first thread to reach the file, so it shows that neither
    // attempt got that far.
    EXPECT_FALSE(file->loading);
}

// The old thumbnails a clearing hides are still on disk until it has deleted them: quitting
// before that left them to be found at the next start.
TEST(Closing, QuittingWaitsForAClearingOfTheThumbnailsWithinItsBudget) {
    zorva_test::TempDir dir;
    engine::Session session;
    session.media.attach_disk_cache(dir / "thumbs", 1ull << 30);
    // Taken before the session is moved into the app, as the entries are looked at again after
    // quitting.
    const auto disk = session.media.preview_cache()->disk();
    ASSERT_TRUE(disk);
    // Each number is hashed to a key of its own, so the cache holds separate entries to delete.
    for (std::uint64_t i = 0; i < 20; ++i)
        disk->put(preview::hash::Hasher128().u64(i).finish(), raster::Rgba8Image::filled(8, 8, raster::Rgba8{9, 8, 7, 255}));
    std::vector<std::function<void()>> held;
    // The deletion is kept in a list instead of being run, so the test decides when it happens and
    // the clearing stays unfinished for as long as needed.
    disk->run_clearings_with([&](std::function<void()> deletion) { held.push_back(std::move(deletion)); });
    disk->clear_in_background();
    ASSERT_EQ(held.size(), 1u);
    ZorvaApp app(std::move(session), Services{});
    EXPECT_FALSE(app.shutdown(std::chrono::milliseconds(50))) << "a clearing still deleting is not through";
    // Runs the kept deletion on this thread. Only then may shutdown report true, and the scan must
    // find nothing left on disk.
    held.front()();
    EXPECT_TRUE(app.shutdown(std::chrono::seconds(60)));
    EXPECT_TRUE(disk->scan().empty());
}

}  // namespace
}  // namespace zorva::ui
