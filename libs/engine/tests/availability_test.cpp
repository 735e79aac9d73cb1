#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "shared_tools.h"
#include "zorva/engine/files/availability.h"

namespace {

using zorva::engine::Availability;
using Answer = Availability::Answer;
using namespace std::chrono_literals;

// A probe whose answers the test sets, which can be held closed to stand for a volume
// that does not respond, and which counts its calls.
struct FakeVolume {
    std::mutex lock;
    std::condition_variable changed;
    bool present = true;
    bool blocked = false;
    int calls = 0;
    int done = 0;

    Availability::Probe probe() {
        return [this](std::string_view) {
            std::unique_lock guard(lock);
            ++calls;
            changed.notify_all();
            changed.wait(guard, [&] { return !blocked; });
            const bool answer = present;
            ++done;
            changed.notify_all();
            return answer;
        };
    }
    void set(bool is_present, bool is_blocked) {
        std::lock_guard guard(lock);
        present = is_present;
        blocked = is_blocked;
        changed.notify_all();
    }
    void wait_done(int n) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return done >= n; });
    }
    void wait_calls(int n) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return calls >= n; });
    }
    int count() {
        std::lock_guard guard(lock);
        return calls;
    }
};

// Counts the notifier's calls and lets the test wait for the next one. The worker calls it
// after storing an answer, so once it has run the answer is there to read.
struct Notices {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;

    Availability::Notifier notifier() {
        return [this] {
            std::lock_guard guard(lock);
            ++count;
            changed.notify_all();
        };
    }
    void wait_for(int n) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return count >= n; });
    }
    int seen() {
        std::lock_guard guard(lock);
        return count;
    }
};

// A clock the test moves by hand.
struct HandClock {
    std::atomic<Availability::Clock::time_point> at{Availability::Clock::time_point{} + std::chrono::hours(1)};
    Availability::Now now() {
        return [this] { return at.load(); };
    }
    void advance(Availability::Clock::duration d) { at = at.load() + d; }
};

TEST(Availability, WithoutANotifierEveryAskProbesDirectly) {
    FakeVolume v;
    Availability a(v.probe());
    EXPECT_EQ(a.exists("/Volumes/Card/a.jpg"), Answer::yes);
    v.set(false, false);
    EXPECT_EQ(a.exists("/Volumes/Card/a.jpg"), Answer::no);
    EXPECT_EQ(v.count(), 2);
    EXPECT_EQ(a.changes(), 0u);
}

TEST(Availability, AHangingProbeIsQueuedOnceAndItsAnswerComesFromTheCache) {
    FakeVolume v;
    v.set(true, true);  // the volume does not respond
    Notices notices;
    Availability a(v.probe());
    a.run_in_background(notices.notifier());
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.exists("/Volumes/Slow/a.raw"), Answer::unknown);
    EXPECT_FALSE(a.is_offline("/Volumes/Slow/a.raw"));  // unknown counts as reachable
    v.wait_calls(1);
    v.set(true, false);
    notices.wait_for(1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.exists("/Volumes/Slow/a.raw"), Answer::yes);
    EXPECT_EQ(v.count(), 1);
    EXPECT_EQ(a.changes(), 1u);
}

TEST(Availability, AnAnswerGoesStaleAfter15SecondsAndTheNotifierHearsOfChangesOnly) {
    FakeVolume v;
    Notices notices;
    HandClock clock;
    Availability a(v.probe(), clock.now());
    a.run_in_background(notices.notifier());
    const std::string photo = "/Volumes/Disk/a.jpg";
    EXPECT_EQ(a.exists(photo), Answer::unknown);
    notices.wait_for(1);  // new answer: yes

    clock.advance(std::chrono::milliseconds(14'999));
    EXPECT_EQ(a.exists(photo), Answer::yes);  // still fresh: not asked again
    EXPECT_EQ(v.count(), 1);

    v.set(false, false);  // the volume goes away
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(a.exists(photo), Answer::yes);  // stale: given at once, checked again behind
    notices.wait_for(2);  // yes -> no
    EXPECT_EQ(v.count(), 2);
    EXPECT_EQ(a.exists(photo), Answer::no);
    EXPECT_TRUE(a.is_offline(photo));

    // Checked again with the same answer: no notice. The worker takes paths in order, so the
    // notice of a new path comes after that check.
    clock.advance(Availability::FRESH);
    EXPECT_EQ(a.exists(photo), Answer::no);
    EXPECT_EQ(a.exists("/Volumes/Disk/b.jpg"), Answer::unknown);
    notices.wait_for(3);
    EXPECT_EQ(v.count(), 4);
    EXPECT_EQ(notices.seen(), 3);
    EXPECT_EQ(a.changes(), 3u);
}

TEST(Availability, FileSystemProbeFollowsLinks) {
    const zorva_test::TempDir temp;
    const auto& dir = temp.path();
    std::filesystem::create_symlink(dir / "missing", dir / "dangling");
    EXPECT_TRUE(zorva::engine::fs_exists(dir.string()));
    EXPECT_FALSE(zorva::engine::fs_exists((dir / "missing").string()));
    EXPECT_FALSE(zorva::engine::fs_exists((dir / "dangling").string()));
}

}  // namespace
