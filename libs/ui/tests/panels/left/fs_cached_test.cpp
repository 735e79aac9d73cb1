// The cache of file-system answers with its jobs held until the test lets them run: nothing
// before the first answer, the old answer while a refresh runs, one job per kind and path, when
// a refresh is due (the clock moved back, a slow job waiting as long again), a throwing job, a
// thread that cannot start; and the real threads' name.

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "zorva/ui/kit/context.h"
#include "zorva/ui/panels/left/fs_cached.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui::panels::left {
namespace {

// Threads that do not run until the test says so.
struct HeldThreads {
    tasks::Tasks tasks;
    // Thread names and bodies in the order they were asked for; an entry here is a job that was
    // started but has not run.
    std::vector<std::pair<std::string, std::move_only_function<void()>>> held;
    int wakes = 0;
    HeldThreads() {
        // Both hooks capture `this`, so the object has to stay where it was constructed for as
        // long as they can be called.
        tasks.start_thread = [this](std::string name, std::move_only_function<void()> body) {
            held.emplace_back(std::move(name), std::move(body));
        };
        tasks.wake = [this] { ++wakes; };
    }
    void run_all() {
        // The list is emptied before anything runs, so a job started by one of these bodies waits
        // for the next call and cannot disturb the loop.
        auto now = std::exchange(held, {});
        for (auto& [name, body] : now) body();
    }
};

// A job answering the number of times it ran.
struct Counting {
    // Shared between copies, because the job is passed by value: each copy adds to the same count,
    // and the first run answers 1.
    std::shared_ptr<int> runs = std::make_shared<int>(0);
    int operator()(const std::string&) const { return ++*runs; }
};

// Asks for the kind "count" and turns the result into a plain optional, empty while there is no
// answer. The caller supplies `now`, so the tests set the clock by hand.
std::optional<int> ask(HeldThreads& h, kit::Context& ctx, double now, Counting job, double max_age = 2,
                       std::string_view path = "/a") {
    const auto v = fs_cached<int>(h.tasks, ctx, "count", path, job, max_age, now);
    return v ? std::optional<int>(*v) : std::nullopt;
}

TEST(FsCached, NothingBeforeTheFirstAnswerThenTheOldAnswerWhileARefreshRuns) {
    HeldThreads h;
    kit::Context ctx;
    Counting job;
    EXPECT_EQ(ask(h, ctx, 0, job), std::nullopt);
    ASSERT_EQ(h.held.size(), 1u);
    EXPECT_EQ(h.held[0].first, "zorva-fs-list");
    EXPECT_EQ(ask(h, ctx, 0.5, job), std::nullopt) << "the job has not run yet";
    h.run_all();
    EXPECT_EQ(h.wakes, 1) << "the finished job asks for a frame";
    EXPECT_EQ(ask(h, ctx, 1, job), 1);
    EXPECT_TRUE(h.held.empty()) << "an answer younger than its age is kept";
    // The last job started at 0 and the age is 2, so at 2.5 a refresh is due. This call starts it
    // and still returns the earlier answer.
    EXPECT_EQ(ask(h, ctx, 2.5, job), 1) << "the refresh started; the old answer stays meanwhile";
    ASSERT_EQ(h.held.size(), 1u);
    // The age is long exceeded at 10, but the job started at 2.5 is still held.
    EXPECT_EQ(ask(h, ctx, 10, job), 1) << "no second job while one runs";
    EXPECT_EQ(h.held.size(), 1u);
    h.run_all();
    EXPECT_EQ(ask(h, ctx, 10.1, job), 2);
}

TEST(FsCached, EachKindAndPathHasItsOwnEntry) {
    HeldThreads h;
    kit::Context ctx;
    Counting job;
    (void)ask(h, ctx, 0, job, 2, "/a");
    (void)ask(h, ctx, 0, job, 2, "/b");
    (void)fs_cached<int>(h.tasks, ctx, "other", "/a", job, 2, 0);
    (void)ask(h, ctx, 0, job, 2, "/a");
    // One each for count with /a, count with /b and other with /a; the repeated request finds its
    // job already running.
    EXPECT_EQ(h.held.size(), 3u);
}

TEST(FsCached, ARefreshIsDueByTheStartOfTheLastJobUnlessItRanLongerThanItsAge) {
    struct Case {
        const char* what;
        // The start of the last job, then its end; the end stays empty until one has been seen.
        FsTimes times;
        bool running;
        double now;
        bool due;
    };
    // With an age of 2, a job from 0 to 3 took longer than its age, so it is due at its end plus
    // its duration: 3 + 3 = 6. A job from 0 to 2 did not take longer, so it is due at its start
    // plus the age: 0 + 2 = 2. A running job is never due, even when the clock moved back.
    const Case cases[] = {
        {"never started", {}, false, 0, true},
        {"running", {}, true, 0, false},
        {"younger than its age", {0.0, 0.1}, false, 1.9, false},
        {"as old as its age", {0.0, 0.1}, false, 2.0, true},
        {"the clock moved back", {5.0, 5.1}, false, 4.0, true},
        {"running, the clock moved back", {5.0, std::nullopt}, true, 4.0, false},
        {"no end seen yet", {0.0, std::nullopt}, false, 2.5, true},
        {"ran 3 s: waits 3 s after its end", {0.0, 3.0}, false, 5.9, false},
        {"ran 3 s: due 3 s after its end", {0.0, 3.0}, false, 6.0, true},
        {"ran 3 s, the clock moved back past its end", {0.0, 3.0}, false, 2.5, true},
        {"ran exactly its age: by its start", {0.0, 2.0}, false, 2.0, true},
        {"an infinite age", {0.0, 0.5}, false, 1e12, false},
    };
    for (const Case& c : cases) {
        // The infinite age is picked by the row's text, so rewording that row would give it an age
        // of 2.
        const double age = std::string_view(c.what) == "an infinite age" ? std::numeric_limits<double>::infinity() : 2.0;
        EXPECT_EQ(fs_due(c.times, c.running, c.now, age), c.due) << c.what;
    }
}

TEST(FsCached, ASlowListingIsNotReadBackToBack) {
    HeldThreads h;
    kit::Context ctx;
    Counting job;
    (void)ask(h, ctx, 0, job);
    (void)ask(h, ctx, 2.9, job);
    h.run_all();  // ended between the frames at 2.9 and 3.0
    // The end is first seen in this frame, which makes the duration 3. Counted from the start
    // alone, the answer would be past its age of 2 and another job would begin at once.
    EXPECT_EQ(ask(h, ctx, 3.0, job), 1);
    EXPECT_TRUE(h.held.empty()) << "took 3 s: waits 3 s more";
    // The next job is due at 3 + 3 = 6, so 5.9 is still too early.
    EXPECT_EQ(ask(h, ctx, 5.9, job), 1);
    EXPECT_TRUE(h.held.empty());
    (void)ask(h, ctx, 6.0, job);
    EXPECT_EQ(h.held.size(), 1u);
}

TEST(FsCached, AThrowingJobKeepsTheOldAnswerAndLetsTheNextOneStart) {
    HeldThreads h;
    kit::Context ctx;
    bool fail = false;
    int runs = 0;
    const auto job = [&](const std::string&) {
        // The throw comes before the count goes up, so a failed run uses no number and the next
        // success answers 2.
        if (fail) throw std::runtime_error("unreadable");
        return ++runs;
    };
    const auto get = [&](double now) {
        const auto v = fs_cached<int>(h.tasks, ctx, "count", "/a", job, 2, now);
        return v ? std::optional<int>(*v) : std::nullopt;
    };
    (void)get(0);
    h.run_all();
    EXPECT_EQ(get(0.1), 1);
    fail = true;
    (void)get(2);
    h.run_all();
    // The failed job asks for a frame just as the successful one did.
    EXPECT_EQ(h.wakes, 2);
    EXPECT_EQ(get(2.1), 1) << "the old answer stays";
    fail = false;
    (void)get(4);
    // The failed job started at 2, so another is due at 4. It can start only if the failure also
    // cleared the running mark.
    EXPECT_EQ(h.held.size(), 1u) << "not left running";
    h.run_all();
    EXPECT_EQ(get(4.1), 2);
}

TEST(FsCached, AThreadThatCannotStartIsTriedAgainNextFrame) {
    HeldThreads h;
    kit::Context ctx;
    int starts = 0;
    // Replaces the hook that holds jobs with one that fails the way std::thread does when the
    // system has no thread to give.
    h.tasks.start_thread = [&](std::string, std::move_only_function<void()>) {
        ++starts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    Counting job;
    EXPECT_EQ(ask(h, ctx, 0, job, std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(ask(h, ctx, 0.1, job, std::numeric_limits<double>::infinity()), std::nullopt);
    // The failed start must not count as a start: with an infinite age, a recorded one would keep
    // the second call from trying again.
    EXPECT_EQ(starts, 2) << "even an answer that never ages is asked again";
}

// Reads the names of this process's threads from Linux's /proc, one comm file per thread. A thread
// that ends before its file is opened adds an empty name.
std::vector<std::string> thread_names() {
    std::vector<std::string> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        out.push_back(name);
    }
    return out;
}

TEST(FsCached, TheJobRunsOnAThreadNamedForIt) {
    tasks::Tasks tasks;  // the real, detached threads
    // The thread outlives this test's frame: it holds its own share of what it touches.
    auto woken = std::make_shared<std::atomic<int>>(0);
    tasks.wake = [woken] { ++*woken; };
    kit::Context ctx;
    // Two latches keep the thread alive while it is looked at: `inside` reports that the job has
    // begun, and `release` lets it finish.
    auto inside = std::make_shared<std::latch>(1);
    auto release = std::make_shared<std::latch>(1);
    (void)fs_cached<int>(tasks, ctx, "held", "/", [inside, release](const std::string&) {
        inside->count_down();
        release->wait();
        return 7;
    }, 2, 0);
    // Without this wait the names could be read before the thread exists or has its name.
    inside->wait();
    const auto names = thread_names();
    // Let go only after the names were read, since a finished thread is gone from /proc.
    release->count_down();
    EXPECT_NE(std::find(names.begin(), names.end(), "zorva-fs-list"), names.end());
}

}  // namespace
}  // namespace zorva::ui::panels::left
