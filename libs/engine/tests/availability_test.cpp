#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "shared_tools.h"
#include "zorva/engine/availability.h"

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

// Waits until the worker has stored its answer (the change count moves or the probe
// finished and the lock was released).
void settle(const Availability& a, std::uint64_t changes_before, FakeVolume& v, int done) {
    v.wait_done(done);
    for (int i = 0; i < 2000 && a.changes() == changes_before; ++i) std::this_thread::sleep_for(1ms);
}

TEST(Availability, WithoutANotifierEveryAskProbesDirectly) {
    FakeVolume v;
    Availability a(v.probe());
    EXPECT_EQ(a.exists("/Volumes/Card/a.jpg"), Answer::yes);
    v.set(false, false);
    EXPECT_EQ(a.exists("/Volumes/Card/a.jpg"), Answer::no);
    EXPECT_EQ(v.count(), 2);
    EXPECT_EQ(a.changes(), 0u);
}

TEST(Availability, FirstAskIsUnknownThenAnswersComeFromTheCache) {
    FakeVolume v;
    Availability a(v.probe());
    a.run_in_background([] {});
    EXPECT_EQ(a.exists("/photos/a.jpg"), Answer::unknown);
    settle(a, 0, v, 1);
    EXPECT_EQ(a.changes(), 1u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.exists("/photos/a.jpg"), Answer::yes);
    EXPECT_EQ(v.count(), 1);
}

TEST(Availability, StaleAnswerIsGivenAtOnceAndRefreshedOnce) {
    FakeVolume v;
    Availability a(v.probe(), 0s);  // every answer is stale at once
    a.run_in_background([] {});
    (void)a.exists("/photos/a.jpg");
    settle(a, 0, v, 1);
    v.set(true, true);  // the refresh hangs
    EXPECT_EQ(a.exists("/photos/a.jpg"), Answer::yes);
    v.wait_calls(2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.exists("/photos/a.jpg"), Answer::yes);
    v.set(true, false);
    v.wait_done(2);
    EXPECT_EQ(v.count(), 2);
}

TEST(Availability, AHangingProbeIsQueuedOnce) {
    FakeVolume v;
    v.set(true, true);
    Availability a(v.probe());
    a.run_in_background([] {});
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.exists("/Volumes/Gone/a.raw"), Answer::unknown);
    v.wait_calls(1);
    v.set(false, false);
    settle(a, 0, v, 1);
    EXPECT_EQ(v.count(), 1);
    EXPECT_EQ(a.exists("/Volumes/Gone/a.raw"), Answer::no);
}

TEST(Availability, NotifierRunsWhenAnAnswerChangesOnly) {
    FakeVolume v;
    std::atomic<int> notified{0};
    Availability a(v.probe(), 0s);
    a.run_in_background([&] { ++notified; });

    const auto wait_notified = [&](int n) {
        for (int i = 0; i < 2000 && notified.load() < n; ++i) std::this_thread::sleep_for(1ms);
    };
    (void)a.exists("/Volumes/Disk/a.jpg");  // new answer: yes
    wait_notified(1);
    EXPECT_EQ(notified.load(), 1);

    v.set(false, false);  // the volume goes away
    (void)a.exists("/Volumes/Disk/a.jpg");
    wait_notified(2);
    EXPECT_EQ(notified.load(), 2);
    EXPECT_EQ(a.exists("/Volumes/Disk/a.jpg"), Answer::no);
    v.wait_done(3);

    for (int i = 0; i < 200 && a.changes() == 2; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(notified.load(), 2);  // still no: nothing new to tell
    EXPECT_EQ(a.changes(), 2u);
}

TEST(Availability, OnlyANoIsOffline) {
    FakeVolume v;
    v.set(false, true);
    Availability a(v.probe());
    a.run_in_background([] {});
    EXPECT_FALSE(a.is_offline("/x"));  // unknown counts as reachable
    v.wait_calls(1);
    v.set(false, false);
    settle(a, 0, v, 1);
    EXPECT_TRUE(a.is_offline("/x"));

    FakeVolume here;
    Availability direct(here.probe());
    EXPECT_FALSE(direct.is_offline("/y"));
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
