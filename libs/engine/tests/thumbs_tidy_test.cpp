/*
 * Checks the thumbnail tidying job, first against a scripted cache in memory and then against a
 * real cache folder on disk. Tests that call the tidying directly run it on their own thread and
 * look at the row, the progress and the log once it returns. The cancel test starts it in the
 * background, so the two sides meet through a handshake: the fake disk announces its pause, the
 * test cancels, releases it and waits for the end. Each test captures the log before the job runs,
 * because the logged count tells how far the work got.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "zorva/base/log_capture.h"
#include "zorva/engine/library/thumbs_tidy.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/preview/cache.h"

namespace {

namespace library = zorva::engine::library;
using ::testing::HasSubstr;

// A disk cache with `total` old thumbnails that can hold still after `pause_after` of them.
struct FakeDisk {
    std::size_t total = 5;
    std::size_t pause_after = 0;  // 0: no pause
    std::mutex lock;
    std::condition_variable changed;
    // The three flags are guarded by `lock` and waited on through `changed`: the disk sets
    // `paused` and `finished`, the test sets `released`.
    bool paused = false;
    bool released = false;
    bool finished = false;
    // Grows on the job's thread without the lock, so read it only after the job has returned or
    // `finished` was seen under the lock.
    std::vector<std::pair<std::size_t, std::size_t>> reported;

    std::filesystem::path root() const { return "/lib/thumbs"; }

    // Returns how many items were done. With 5 in total, a pause after 3 and a cancel during the
    // pause, items 1 to 3 are reported and 3 is returned.
    std::size_t take_over_old(const std::function<bool()>& stop,
                              const std::function<void(std::size_t, std::size_t)>& progress) {
        std::size_t done = 0;
        for (; done < total; ++done) {
            // Asked before each item, so a stop that holds from the start gives 0 and no progress.
            if (stop()) break;
            if (pause_after != 0 && done == pause_after) {
                std::unique_lock guard(lock);
                paused = true;
                changed.notify_all();
                changed.wait(guard, [&] { return released; });
                // Asked again because the cancel arrives during the pause; without this the fourth
                // item would still be reported.
                if (stop()) break;
            }
            progress(done + 1, total);
            reported.emplace_back(done + 1, total);
        }
        std::lock_guard guard(lock);
        finished = true;
        changed.notify_all();
        return done;
    }
};

// Offers what the tidying asks of a cache: a disk, which may be null, and a generation. It is
// passed where the last test passes a real cache, so both must keep the same member names.
struct FakeCache {
    std::shared_ptr<FakeDisk> disk_ = std::make_shared<FakeDisk>();
    std::atomic<std::uint64_t> gen{0};
    std::shared_ptr<FakeDisk> disk() const { return disk_; }
    std::uint64_t generation() const { return gen.load(); }
};

TEST(ThumbsTidy, TakesEverythingOverAndLogsTheCount) {
    zorva::engine::Activity activity;
    auto cache = std::make_shared<FakeCache>();
    zorva::base::log::Capture log;
    auto row = activity.start(library::THUMBS_TIDY_KIND, library::THUMBS_TIDY_LABEL, zorva::engine::Cancel::new_flag());
    // Fetched before the row is moved into the call, since the order in which arguments are
    // evaluated isn't fixed.
    auto flag = row.cancel_flag();
    library::tidy_thumbnail_cache(std::move(row), cache, flag);
    EXPECT_TRUE(activity.list().empty());
    EXPECT_EQ(cache->disk_->reported.back(), (std::pair<std::size_t, std::size_t>{5, 5}));
    ASSERT_EQ(log.lines().size(), 1u);
    // The thread's name in brackets is whatever an earlier test of this process named it.
    EXPECT_THAT(log.lines()[0], HasSubstr("INFO  ["));
    EXPECT_THAT(log.lines()[0], HasSubstr("] zorva_engine::library: thumbnail cache: 5 thumbnails taken over under their "
                                          "new name in /lib/thumbs"));
}

TEST(ThumbsTidy, NoDiskCacheMeansNothingToDo) {
    zorva::engine::Activity activity;
    auto cache = std::make_shared<FakeCache>();
    cache->disk_.reset();
    zorva::base::log::Capture log;
    auto row = activity.start(library::THUMBS_TIDY_KIND, library::THUMBS_TIDY_LABEL, zorva::engine::Cancel::new_flag());
    auto flag = row.cancel_flag();
    library::tidy_thumbnail_cache(std::move(row), cache, flag);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(activity.list().empty());
}

TEST(ThumbsTidy, ARetiredCacheStopsTheWork) {
    zorva::engine::Activity activity;
    auto cache = std::make_shared<FakeCache>();
    // With this generation the stop check is true before the first item, yet the job still logs
    // its count of 0.
    cache->gen = ~std::uint64_t{0};
    zorva::base::log::Capture log;
    auto row = activity.start(library::THUMBS_TIDY_KIND, library::THUMBS_TIDY_LABEL, zorva::engine::Cancel::new_flag());
    auto flag = row.cancel_flag();
    library::tidy_thumbnail_cache(std::move(row), cache, flag);
    EXPECT_TRUE(cache->disk_->reported.empty());
    EXPECT_THAT(log.lines().at(0), HasSubstr("thumbnail cache: 0 thumbnails taken over"));
}

TEST(ThumbsTidy, CancelThroughTheActivityCommandStopsAtTheNextCheck) {
    zorva::engine::Session session;
    auto cache = std::make_shared<FakeCache>();
    cache->disk_->pause_after = 3;
    zorva::base::log::Capture log;
    library::start_thumbnail_tidying(session.activity, cache);

    auto& disk = *cache->disk_;
    {
        std::unique_lock guard(disk.lock);
        disk.changed.wait(guard, [&] { return disk.paused; });
    }
    const auto tasks = session.activity.list();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].kind, "cache");
    EXPECT_EQ(tasks[0].label, "Tidying the thumbnail cache");
    EXPECT_EQ(tasks[0].done, 3u);
    EXPECT_EQ(tasks[0].total, 5u);
    EXPECT_TRUE(tasks[0].cancellable);

    // Sent while the disk is held, so the flag is set before the release and the result doesn't
    // depend on timing.
    EXPECT_EQ(session.execute("activity.cancel", {{"id", tasks[0].id}}), (nlohmann::json{{"cancelled", 1}}));
    {
        std::lock_guard guard(disk.lock);
        disk.released = true;
        disk.changed.notify_all();
    }
    {
        std::unique_lock guard(disk.lock);
        disk.changed.wait(guard, [&] { return disk.finished; });
    }
    // `finished` is set inside the disk call, before the job has dropped its row, so the row's end
    // is polled for, with up to 2000 sleeps of 1 ms.
    for (int i = 0; i < 2000 && !session.activity.list().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(session.activity.list().empty());
    EXPECT_EQ(disk.reported.size(), 3u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], HasSubstr("[bn-thumbs-tidy] zorva_engine::library: thumbnail cache: 3 thumbnails"));
}

}  // namespace

namespace {

TEST(ThumbsTidy, RealCacheFolderOfTheOlderLayoutIsTakenOver) {
    const zorva_test::TempDir temp;
    const auto root = temp / "thumbs";
    const auto old = root / "0a" / "0a000000000000000000000000000001.jpg";
    std::filesystem::create_directories(old.parent_path());
    zorva_test::write_file(old, {0xff, 0xd8, 0xff, 0xd9});
    auto cache = zorva::preview::PreviewCache::with_disk(1 << 20, root, 1 << 30);
    // Without this the check after the job could pass on a folder that never needed work.
    ASSERT_TRUE(cache->disk()->needs_tidying());

    zorva::engine::Activity activity;
    zorva::base::log::Capture log;
    auto row = activity.start(library::THUMBS_TIDY_KIND, library::THUMBS_TIDY_LABEL, zorva::engine::Cancel::new_flag());
    auto flag = row.cancel_flag();
    library::tidy_thumbnail_cache(std::move(row), cache, flag);
    EXPECT_FALSE(cache->disk()->needs_tidying());
    // The thumbnail keeps its folder and stem; only the extension changes.
    EXPECT_TRUE(std::filesystem::exists(root / "0a" / "0a000000000000000000000000000001.bnthumb"));
    EXPECT_THAT(log.lines().at(0), HasSubstr("thumbnail cache: 1 thumbnails taken over under their new name in " +
                                             root.string()));

    // A memory-only cache, like a new session's, has nothing to tidy.
    zorva::engine::Session session;
    EXPECT_EQ(session.media.preview_cache()->disk(), nullptr);
    EXPECT_EQ(session.media.preview_cache()->generation(), 0u);
    auto other = activity.start(library::THUMBS_TIDY_KIND, library::THUMBS_TIDY_LABEL, zorva::engine::Cancel::new_flag());
    auto other_flag = other.cancel_flag();
    library::tidy_thumbnail_cache(std::move(other), session.media.preview_cache(), other_flag);
    // Still the one line of the first run: the second run added none.
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
