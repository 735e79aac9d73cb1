#include "zorva/watermark/logo_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <ranges>
#include <set>
#include <thread>
#include <vector>

#include "shared_tools.h"

namespace zorva::watermark {
namespace {

using namespace std::chrono_literals;
using raster::PixelVec;
using raster::Rgba8;
using raster::Rgba8Image;

// A reader that makes a 10 x 10 picture per path without reading it, counting its calls; a
// path held back waits until it is let go.
struct Reads {
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, int> calls;
    std::string held;
    bool holding = false;
    int waiting = 0;
    std::set<std::string> failing;

    // The picture at the size asked (the logo is 100 x 100), else 10 x 10.
    LogoCache::Reader reader() {
        return [this](const std::string& path, std::optional<LogoSize> fit) -> std::expected<Rgba8Image, zorva::base::ErrorCause> {
            std::unique_lock hold(lock);
            ++calls[path];
            if (path == held) {
                ++waiting;
                changed.notify_all();
                changed.wait(hold, [&] { return !holding; });
            }
            if (failing.contains(path))
                return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Malformed, "can't decode " + path});
            const std::size_t w = fit ? std::min<std::uint32_t>(fit->width, 100) : 10;
            const std::size_t h = fit ? std::min<std::uint32_t>(fit->height, 100) : 10;
            return Rgba8Image(w, h, PixelVec<Rgba8>(w * h, Rgba8{static_cast<std::uint8_t>(calls[path]), 0, 0, 255}));
        };
    }
    static LogoCache::Header header() {
        return [](const std::string&) -> std::expected<LogoSize, zorva::base::ErrorCause> { return LogoSize{100, 100}; };
    }
    void hold(const std::string& path) {
        std::lock_guard guard(lock);
        held = path;
        holding = true;
    }
    // True once `n` readers wait at the held path; false after the guard's minute.
    bool wait_for_held(int n) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 60s, [&] { return waiting >= n; });
    }
    void let_go() {
        std::lock_guard guard(lock);
        holding = false;
        changed.notify_all();
    }
    int count(const std::string& path) {
        std::lock_guard guard(lock);
        return calls[path];
    }
};

constexpr std::size_t COST = 10 * 10 * 4 + 128;  // and the path's length

struct Logos {
    zorva_test::TempDir dir;
    std::string make(const std::string& name) {
        const auto path = dir / name;
        zorva_test::write_text(path, "a logo");
        return path.string();
    }
};

TEST(LogoCache, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
    Logos logos;
    std::vector<std::string> paths;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) paths.push_back(logos.make(name));
    Reads reads;
    const std::size_t budget = 3 * (COST + paths[0].size());
    LogoCache cache(budget, reads.reader(), Reads::header());
    for (const auto& path : paths) ASSERT_TRUE(cache.get(path));
    EXPECT_EQ(cache.usage(), std::pair(std::size_t{3}, budget));
    // The three most recent stay; the first two were dropped and are read again.
    EXPECT_TRUE(cache.get(paths[4]));
    EXPECT_TRUE(cache.get(paths[2]));
    EXPECT_EQ(reads.count(paths[4]), 1);
    EXPECT_EQ(reads.count(paths[2]), 1);
    EXPECT_TRUE(cache.get(paths[0]));
    EXPECT_EQ(reads.count(paths[0]), 2);
    EXPECT_EQ(cache.usage().first, 3u);
}

TEST(LogoCache, AReadOfOneLogoHoldsUpNoOtherAndOneReadServesAllWhoAskForIt) {
    Logos logos;
    const std::string slow = logos.make("slow.png"), quick = logos.make("quick.png");
    Reads reads;
    reads.hold(slow);
    LogoCache cache(LOGO_CACHE_BUDGET, reads.reader(), Reads::header());
    std::vector<std::future<LogoCache::Picture>> slows;
    for (int i = 0; i < 4; ++i) slows.push_back(std::async(std::launch::async, [&] { return cache.get(slow); }));
    ASSERT_TRUE(reads.wait_for_held(1));
    // While the slow logo is being read, another is read and answered.
    auto other = std::async(std::launch::async, [&] { return cache.get(quick); });
    const bool answered = other.wait_for(60s) == std::future_status::ready;
    reads.let_go();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(other.get());
    const auto first = slows[0].get();
    ASSERT_TRUE(first);
    for (auto& s : slows | std::views::drop(1)) EXPECT_EQ(s.get().get(), first.get());
    EXPECT_EQ(reads.count(slow), 1);
}

TEST(LogoCache, AChangedFileIsReadAgainAndAFailedReadIsNotKept) {
    Logos logos;
    const std::string path = logos.make("logo.png");
    Reads reads;
    LogoCache cache(LOGO_CACHE_BUDGET, reads.reader(), Reads::header());
    const auto first = cache.get(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.get(path).get(), first.get());
    const struct timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    const auto second = cache.get(path);
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->at(0, 0).r, 2);
    EXPECT_EQ(cache.usage().first, 1u);

    EXPECT_EQ(cache.get((logos.dir / "missing.png").string()), nullptr);
    const std::string broken = logos.make("broken.png");
    reads.failing.insert(broken);
    EXPECT_EQ(cache.get(broken), nullptr);
    EXPECT_EQ(cache.get(broken), nullptr);
    EXPECT_EQ(reads.count(broken), 2);
}

// A logo drawn at a size is decoded for that size and kept for every size it covers: a larger
// one decodes it again, a smaller one does not, and its own size covers all.
TEST(LogoCache, ALogoIsDecodedAgainOnlyForALargerSize) {
    Logos logos;
    const std::string path = logos.make("logo.png");
    Reads reads;
    LogoCache cache(LOGO_CACHE_BUDGET, reads.reader(), Reads::header());
    const auto small = cache.get(path, LogoSize{20, 20});
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 20u);
    EXPECT_EQ(cache.get(path, LogoSize{16, 20}).get(), small.get());
    const auto larger = cache.get(path, LogoSize{40, 30});
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->width(), 40u);
    EXPECT_EQ(reads.count(path), 2);
    // Asked larger than the logo is, it comes at its own size and covers every size after.
    const auto whole = cache.get(path, LogoSize{400, 400});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width(), 100u);
    EXPECT_EQ(cache.get(path, LogoSize{1000, 1000}).get(), whole.get());
    EXPECT_EQ(cache.get(path, LogoSize{30, 30}).get(), whole.get());
    EXPECT_EQ(reads.count(path), 3);
    EXPECT_EQ(cache.size(path), (LogoSize{100, 100}));
}

}  // namespace
}  // namespace zorva::watermark
