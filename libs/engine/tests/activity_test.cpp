/*
 * Checks the list of running tasks: starting one returns a guard that owns its row, the guard's
 * methods update that row, and destroying the guard removes it. The tests read the rows back as
 * snapshots through list(). They cover ids, text limits, progress, cancelling, JSON output and use
 * from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "zorva/engine/session/activity.h"
#include "zorva/json/write.h"

namespace {

using zorva::engine::Activity;
using zorva::engine::Cancel;
using zorva::engine::TaskInfo;
using zorva::engine::Unit;

// The inner scope ends the first task before the second starts, so the list is empty in between
// and the next id must still be 2.
TEST(Activity, IdsCountFromOneAndAreNeverReused) {
    Activity list;
    {
        auto first = list.start("import", "Importing");
        EXPECT_EQ(first.id(), 1u);
    }
    auto second = list.start("export", "Exporting");
    EXPECT_EQ(second.id(), 2u);
    ASSERT_EQ(list.list().size(), 1u);
    EXPECT_EQ(list.list()[0].id, 2u);
}

TEST(Activity, LabelAndDetailKeepTheirFirst200Characters) {
    Activity list;
    std::string label;
    // 199 one-byte letters and one two-byte letter make 200 characters in 201 bytes. A limit
    // counted in bytes would cut that last letter in half.
    for (int i = 0; i < 199; ++i) label += 'a';
    label += "\u00e9\u00e9\u00e9";  // characters 200 to 202 take two bytes each
    auto task = list.start("cache", label);
    task.detail(std::string(250, 'd'));
    const auto info = list.list().at(0);
    EXPECT_EQ(info.label, std::string(199, 'a') + "\u00e9");
    EXPECT_EQ(info.detail, std::string(200, 'd'));

    // The guard is kept in a variable because its row would otherwise be gone before the check.
    // Rows are listed in starting order, so it is at index 1.
    auto short_one = list.start("cache", std::string(250, 'x'));
    EXPECT_EQ(list.list().at(1).label.size(), 200u);
}

// A total of 0 means the total is not known, so 50 of 0 stays 50, while 50 of 40 is held at 40.
TEST(Activity, ProgressCapsDoneAtAKnownTotal) {
    struct Case {
        std::uint64_t done, total, want_done;
    };
    Activity list;
    auto task = list.start("import", "Importing");
    for (const auto& c : {Case{50, 40, 40}, Case{50, 0, 50}, Case{3, 10, 3}}) {
        task.progress(c.done, c.total);
        const auto info = list.list().at(0);
        EXPECT_EQ(info.done, c.want_done);
        EXPECT_EQ(info.total, c.total);
    }
    task.set_unit(Unit::bytes);
    EXPECT_EQ(list.list().at(0).unit, Unit::bytes);
}

// The flag is made by the caller and shared with the task, so code that knows only the flag sees
// the cancel too. A row already cancelling is no longer among the running cancellable ones.
TEST(Activity, CancelSetsTheFlagTheTaskWatches) {
    Activity list;
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto task = list.start("export", "Exporting", Cancel::shared(flag));
    EXPECT_TRUE(list.list().at(0).cancellable);
    EXPECT_FALSE(task.is_cancelled());
    ASSERT_TRUE(list.cancel(task.id()));
    EXPECT_TRUE(flag->load());
    EXPECT_TRUE(task.is_cancelled());
    const auto info = list.list().at(0);
    EXPECT_TRUE(info.cancelling);
    EXPECT_TRUE(list.running_cancellable().empty());
}

// Two rows refuse for different reasons: `fixed` was started without a cancel flag, `paused` has
// one but is switched off. The refusal must leave that flag unset, and switching the row back on
// through its handle makes the same request succeed.
TEST(Activity, CancelRefusals) {
    Activity list;
    auto fixed = list.start("cache", "Tidying the thumbnail cache");
    auto paused = list.start("import", "Copying", Cancel::new_flag());
    paused.set_cancellable(false);
    // A task already gone is not found; one that can't stop is a refused request.
    using zorva::base::ErrorCause, zorva::base::ErrorKind;
    EXPECT_EQ(list.cancel(99).error(), (ErrorCause{ErrorKind::NotFound, "no task 99"}));
    EXPECT_EQ(list.cancel(fixed.id()).error(),
              (ErrorCause{ErrorKind::Invalid, "Tidying the thumbnail cache can't be cancelled"}));
    EXPECT_EQ(list.cancel(paused.id()).error(), (ErrorCause{ErrorKind::Invalid, "Copying can't be cancelled"}));
    EXPECT_FALSE(paused.is_cancelled());
    paused.handle().set_cancellable(true);
    EXPECT_TRUE(list.cancel(paused.id()));
}

// Of four rows only A and B count: C has no flag and D is switched off.
TEST(Activity, CancelAllCountsTheFlagsItSet) {
    Activity list;
    auto a = list.start("export", "A", Cancel::new_flag());
    auto b = list.start("import", "B", Cancel::new_flag());
    auto fixed = list.start("cache", "C");
    auto paused = list.start("scan", "D", Cancel::new_flag());
    paused.set_cancellable(false);
    EXPECT_EQ(list.running_cancellable().size(), 2u);
    EXPECT_EQ(list.cancel_all(), 2u);
    EXPECT_TRUE(a.is_cancelled());
    EXPECT_TRUE(b.is_cancelled());
    EXPECT_FALSE(paused.is_cancelled());
    EXPECT_EQ(list.cancel_all(), 2u);  // rows already cancelling count again
}

TEST(Activity, RowLeavesWhenItsGuardIsDroppedEvenByAFailingTask) {
    Activity list;
    auto keep = list.start("export", "Exporting");
    // The exception unwinds past `task`, so the guard goes without a normal return. The join makes
    // sure that has happened before the rows are counted.
    std::thread([list] {
        try {
            auto task = list.start("import", "Importing");
            throw std::runtime_error("card removed");
        } catch (const std::runtime_error&) {
        }
    }).join();
    ASSERT_EQ(list.list().size(), 1u);
    EXPECT_EQ(list.list()[0].label, "Exporting");

    // Moving a guard hands over its row without adding or removing one: Exporting and Scanning
    // make two.
    auto moved = list.start("scan", "Scanning");
    auto other = std::move(moved);
    EXPECT_EQ(list.list().size(), 2u);
}

TEST(Activity, TaskInfoJsonKeepsItsKeyOrder) {
    // The check compares text rather than parsed JSON, because a parsed object would not show a
    // change in key order.
    TaskInfo info{7, "import", "Importing", 3, 10, Unit::percent, "IMG_1.CR3", true, false, 12};
    EXPECT_EQ(zorva::json::to_text(info),
              R"({"id":7,"kind":"import","label":"Importing","done":3,"total":10,"unit":"percent",)"
              R"("detail":"IMG_1.CR3","cancellable":true,"cancelling":false,"ageMs":12})");
}

// Workers start, update and drop rows while the UI thread lists and cancels: every listed
// row is whole (its own label, done never past a known total) and the list ends empty.
TEST(Activity, RowsComeAndGoWhileAnotherThreadLists) {
    // Declared before the workers, as is `finished`, so if an assertion leaves the test early the
    // threads are joined before what they use is destroyed.
    Activity list;
    constexpr int WORKERS = 4, ROUNDS = 200;
    std::atomic<int> finished = 0;
    std::vector<std::jthread> workers;
    for (int w = 0; w < WORKERS; ++w) {
        workers.emplace_back([&list, &finished, w] {
            for (int r = 0; r < ROUNDS; ++r) {
                auto task = list.start("worker", "Worker " + std::to_string(w), Cancel::new_flag());
                for (std::uint64_t done = 0; done <= 10; ++done) {
                    // The value runs past the total on purpose: in round 2 the last step reports
                    // 12 of 10, which must be listed as 10.
                    task.progress(done + r % 3, 10).detail("file " + std::to_string(done));
                    if (task.is_cancelled()) break;
                }
                task.set_unit(r % 2 ? Unit::bytes : Unit::count).set_cancellable(r % 2 == 0);
            }
            ++finished;
        });
    }
    std::size_t seen = 0;
    // Listing and cancelling go on until all four workers have finished, so rows are read at every
    // stage of their life. A row without progress yet also passes the check below, with 0 of 0.
    while (finished < WORKERS) {
        for (const auto& row : list.list()) {
            ++seen;
            ASSERT_EQ(row.label.rfind("Worker ", 0), 0u);
            ASSERT_LE(row.done, row.total);
            ASSERT_EQ(row.kind, "worker");
        }
        (void)list.cancel_all();
    }
    // Clearing the vector joins the threads, so no worker is still running when the list must be
    // empty.
    workers.clear();
    EXPECT_TRUE(list.list().empty());
    (void)seen;
}

}  // namespace
