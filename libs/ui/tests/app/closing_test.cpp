// Quitting ends the renders that run: the application's closing flag reaches their jobs; it
// waits for detached threads (a cancelled scan still probing) and for a clearing of the
// thumbnails within its budget.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "shared_tools.h"
#include "wait_until.h"
#include "zorva/engine/session.h"
#include "zorva/preview/cache.h"
#include "zorva/preview/hash.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;

// A photo file whose loading waits until it is let go.
struct HeldFile {
    std::mutex mutex;
    std::condition_variable changed;
    bool loading = false, let = false;

    std::expected<engine::files::Loaded, base::ErrorCause> load() {
        std::unique_lock lock(mutex);
        loading = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return let; });
        return engine::files::Loaded{raster::RgbImage::filled(64, 48, raster::Rgb{0.2f, 0.3f, 0.4f}), {}};
    }
    void release() {
        std::lock_guard lock(mutex);
        let = true;
        changed.notify_all();
    }
};

TEST(Closing, QuittingEndsTheRunningRenderAsClosing) {
    const auto file = std::make_shared<HeldFile>();
    engine::Session session;
    session.media.plain_loader = std::make_shared<const engine::files::PlainLoader>(engine::files::PlainLoader{
        [file](const std::string&, std::uint64_t) { return file->load(); }});
    const zm::PhotoId id{1};
    ASSERT_TRUE(session.library.catalog.apply(catalog::ops::AddPhoto{
        zm::Photo::create(id, zm::Source::file("/held/a.jpg"), "a.jpg", "JPEG", 64, 48, "2026-09-28T09:30:00")}));
    ZorvaApp app(std::move(session), Services{});
    auto job = app.session.render_job(id, 64, 48, false, true);
    ASSERT_TRUE(job);
    app.renderer.request(render::Slot::main(), std::move(*job), 100);
    {
        std::unique_lock lock(file->mutex);
        ASSERT_TRUE(file->changed.wait_for(lock, std::chrono::seconds(60), [&] { return file->loading; }));
    }
    std::thread quitting([&] { (void)app.shutdown(std::chrono::seconds(60)); });
    EXPECT_TRUE(zorva_test::wait_until([&] { return app.closing->load(); }, std::chrono::seconds(60),
                                       std::chrono::milliseconds(1)));
    file->release();
    quitting.join();
    auto done = app.renderer.pool->done().try_recv();
    ASSERT_TRUE(done) << "the render sent nothing";
    ASSERT_FALSE(done->result.result.rendered) << "the render went on to the end";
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
    tasks::run_detached(app.tasks.live_threads, "zorva-test-held",
                        [held, holder = Holder{gone}] { (void)held->load(); });
    {
        std::unique_lock lock(held->mutex);
        ASSERT_TRUE(held->changed.wait_for(lock, std::chrono::seconds(60), [&] { return held->loading; }));
    }
    EXPECT_EQ(app.tasks.live_threads->load(), 1u);
    EXPECT_FALSE(app.shutdown(std::chrono::milliseconds(50))) << "a thread still running is not stopped";
    held->release();
    EXPECT_TRUE(app.shutdown(std::chrono::seconds(60)));
    EXPECT_TRUE(gone->load()) << "what the thread held is gone once it counts as ended";
    EXPECT_EQ(app.tasks.live_threads->load(), 0u);
}

// The old thumbnails a clearing hides are still on disk until it has deleted them: quitting
// before that left them to be found at the next start.
TEST(Closing, QuittingWaitsForAClearingOfTheThumbnailsWithinItsBudget) {
    zorva_test::TempDir dir;
    engine::Session session;
    session.media.attach_disk_cache(dir / "thumbs", 1ull << 30);
    const auto disk = session.media.preview_cache()->disk();
    ASSERT_TRUE(disk);
    for (std::uint64_t i = 0; i < 20; ++i)
        disk->put(preview::hash::Hasher128().u64(i).finish(), raster::Rgba8Image::filled(8, 8, raster::Rgba8{9, 8, 7, 255}));
    std::vector<std::function<void()>> held;
    disk->run_clearings_with([&](std::function<void()> deletion) { held.push_back(std::move(deletion)); });
    disk->clear_in_background();
    ASSERT_EQ(held.size(), 1u);
    ZorvaApp app(std::move(session), Services{});
    EXPECT_FALSE(app.shutdown(std::chrono::milliseconds(50))) << "a clearing still deleting is not through";
    held.front()();
    EXPECT_TRUE(app.shutdown(std::chrono::seconds(60)));
    EXPECT_TRUE(disk->scan().empty());
}

}  // namespace
}  // namespace zorva::ui
