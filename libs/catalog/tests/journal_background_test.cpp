// Snapshots on the "catalog-snapshot" thread.

#include <latch>
#include <pthread.h>

#include "journal_samples.h"
#include "zorva/base/thread_name.h"
#include "wait_until.h"

namespace {

using namespace zorva_test;
using zorva::base::log::Capture;

// Holds the snapshot thread at its first step until released, and notes who it is.
struct Gate {
    // Counted down by the snapshot thread once it stands at its first step; a test that waits for
    // it knows that the snapshot is under way and hasn't created its file yet.
    std::latch reached{1};
    // Counted down by the test to let the thread go on. A latch can't be reset, so every test
    // needs its own Gate and must release it exactly once.
    std::latch release{1};
    std::string thread_name;
    std::string os_name;
    bool fail = false;

    void install(Disk& disk) {
        // The lambda keeps a pointer to this Gate, so the Gate has to live as long as the disk can
        // still call it. Steps on other files return at once, which lets appends to the log go on
        // while the snapshot is held.
        disk.fail_if = [this](Step s, const std::string& name) {
            if (name != "catalog.snap.tmp") return false;
            // The name is empty just the first time, so a later snapshot passes without stopping.
            // Without this it would count the latch down again, which a latch at zero doesn't
            // allow.
            if (s == Step::Create && thread_name.empty()) {
                thread_name = std::string(zorva::base::current_thread_name());
                char os[32] = {};
                pthread_getname_np(pthread_self(), os, sizeof os);
                os_name = os;
                reached.count_down();
                release.wait();
            }
            // Asking for the thread's name limits the failure to the background writer; a snapshot
            // written on the test's own thread succeeds even with fail set.
            return fail && s == Step::Write && zorva::base::current_thread_name() == "catalog-snapshot";
        };
    }
};

TEST(JournalBackground, RecordsAppendedMeanwhileAreAllThatIsLeftInTheLog) {
    auto disk = library_with(25);
    auto opened = open_ok(disk);
    Gate gate;
    gate.install(*disk);
    ASSERT_TRUE(opened.journal.snapshot_in_background(opened.catalog));
    gate.reached.wait();
    EXPECT_TRUE(opened.journal.stats().snapshot_running);
    // While one snapshot runs no other is due, however long the log has become.
    EXPECT_FALSE(opened.journal.snapshot_due());
    { auto p = opened.journal.poll(); EXPECT_TRUE(p && !*p); }
    // A second start does nothing.
    ASSERT_TRUE(opened.journal.snapshot_in_background(opened.catalog));
    // These commands change the catalog while the snapshot is held before its first write. The
    // file must still show the state after 25 commands, so the writer can't be affected by later
    // changes.
    for (std::uint64_t n = 25; n < 28; ++n) {
        ASSERT_TRUE(opened.journal.append(command(n)));
        apply_commands(opened.catalog, n, n + 1);
    }
    gate.release.count_down();
    // Waiting also finishes the job on the calling side: it trims the log and updates the numbers
    // checked below.
    ASSERT_TRUE(opened.journal.wait());
    EXPECT_FALSE(opened.journal.stats().snapshot_running);

    auto files = disk->durable_files();
    EXPECT_EQ(files.at("catalog.snap"), snapshot_of(25, state_after(25)));
    // Trimming drops records 1 to 25, which the snapshot covers, and keeps 26 to 28. Simply
    // emptying the log would lose those three.
    EXPECT_EQ(files.at("catalog.log"), log_of(28).substr(log_of(25).size()));
    EXPECT_EQ(opened.journal.snapshot_seq(), 25u);
    EXPECT_EQ(opened.journal.seq(), 28u);
    EXPECT_EQ(opened.journal.log_records(), 3u);
    EXPECT_EQ(opened.journal.log_bytes(), files.at("catalog.log").size());
    const auto stats = opened.journal.stats();
    EXPECT_EQ(stats.snapshots, 1u);
    EXPECT_TRUE(stats.last_snapshot.background);
    EXPECT_EQ(stats.last_snapshot.records, 25u);
    EXPECT_EQ(stats.last_snapshot.bytes, files.at("catalog.snap").size());

    // The thread keeps its full name for log lines; the system gets 15 bytes of it.
    EXPECT_EQ(gate.thread_name, "catalog-snapshot");
    EXPECT_EQ(gate.os_name, "catalog-snapsho");

    EXPECT_EQ(open_ok(disk).catalog, state_after(28));
}

TEST(JournalBackground, PollAnswersTrueOnceWhenTheThreadHasEnded) {
    auto disk = library_with(3);
    auto opened = open_ok(disk);
    ASSERT_TRUE(opened.journal.snapshot_in_background(opened.catalog));
    // Starts out holding false, the same answer as "not finished yet". The loop below ends on true
    // or on an error, and the assertion after it tells the two apart.
    std::expected<bool, zc::CatalogError> polled;
    EXPECT_TRUE(zorva_test::wait_until(
        [&] {
            polled = opened.journal.poll();
            return !polled || *polled;
        },
        std::chrono::minutes(1), std::chrono::milliseconds(1)));
    ASSERT_TRUE(polled);
    { auto p = opened.journal.poll(); EXPECT_TRUE(p && !*p); }
    // Nothing has called wait() yet, so it was poll() that emptied the log. The wait() that
    // follows finds nothing pending and succeeds.
    EXPECT_EQ(disk->durable_files().at("catalog.log"), "");
    EXPECT_TRUE(opened.journal.wait());
}

TEST(JournalBackground, WithoutABackgroundWriterItIsASynchronousSnapshot) {
    auto disk = library_with(4);
    // With no background writer the snapshot is complete when the call returns, so the files can
    // be checked without waiting, and the statistics don't mark it as a background one.
    disk->background = false;
    auto opened = open_ok(disk);
    ASSERT_TRUE(opened.journal.snapshot_in_background(opened.catalog));
    EXPECT_FALSE(opened.journal.stats().snapshot_running);
    EXPECT_EQ(opened.journal.stats().snapshots, 1u);
    EXPECT_FALSE(opened.journal.stats().last_snapshot.background);
    EXPECT_EQ(disk->durable_files().at("catalog.snap"), snapshot_of(4, state_after(4)));
    EXPECT_EQ(disk->durable_files().at("catalog.log"), "");
}

TEST(JournalBackground, AFailedWriteKeepsTheWholeLogAndHoldsOffRetries) {
    auto disk = library_with(500);
    auto opened = open_ok(disk);
    Gate gate;
    gate.fail = true;
    gate.install(*disk);
    Capture capture;
    ASSERT_TRUE(opened.journal.snapshot_in_background(opened.catalog));
    gate.reached.wait();
    ASSERT_TRUE(opened.journal.append(command(500)));
    gate.release.count_down();
    // Starting the snapshot succeeded, so the write error comes out here, when the result is
    // collected.
    auto r = opened.journal.wait();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "catalog storage: injected write failure on catalog.snap.tmp");
    EXPECT_TRUE(logged(capture, "catalog: background snapshot failed: injected write failure on catalog.snap.tmp"))
        << joined(capture);
    EXPECT_EQ(opened.journal.stats().failed_snapshots, 1u);
    // 501 commands so far plus 2000. The failed attempt leaves the old snapshot in place, so the
    // log must keep its 501 records, including the one appended during the attempt.
    EXPECT_EQ(opened.journal.retry_at(), 2501u);
    EXPECT_EQ(disk->durable_files().at("catalog.log"), log_of(501));
    EXPECT_EQ(disk->durable_files().at("catalog.snap"), snapshot_of(0, zc::Catalog()));
    EXPECT_EQ(opened.journal.log_records(), 501u);
    EXPECT_FALSE(opened.journal.snapshot_due());
}

TEST(JournalBackground, ASynchronousSnapshotCollectsAFailedPendingOneAndWritesAnyway) {
    auto disk = library_with(6);
    auto opened = open_ok(disk);
    Gate gate;
    gate.fail = true;
    gate.install(*disk);
    Capture capture;
    ASSERT_TRUE(opened.journal.snapshot_in_background(opened.catalog));
    gate.reached.wait();
    gate.release.count_down();
    // The pending snapshot is collected first, and its failure is logged and counted but not
    // returned. This call then writes its own, which is why one failed and one successful snapshot
    // are counted.
    ASSERT_TRUE(opened.journal.snapshot(opened.catalog));
    EXPECT_TRUE(logged(capture, "catalog: background snapshot failed (catalog storage: injected write failure on "
                                "catalog.snap.tmp); writing one now"))
        << joined(capture);
    EXPECT_EQ(disk->durable_files().at("catalog.snap"), snapshot_of(6, state_after(6)));
    EXPECT_EQ(opened.journal.stats().failed_snapshots, 1u);
    EXPECT_EQ(opened.journal.stats().snapshots, 1u);
}

TEST(JournalBackground, ALogThatCantBeTrimmedKeepsAllRecords) {
    auto disk = library_with(8);
    auto opened = open_ok(disk);
    Gate gate;
    gate.install(*disk);
    ASSERT_TRUE(opened.journal.snapshot_in_background(opened.catalog));
    gate.reached.wait();
    disk->fail_if = [](Step s, const std::string& n) { return s == Step::Rename && n == "catalog.log"; };
    ASSERT_TRUE(opened.journal.append(command(8)));
    gate.release.count_down();
    Capture capture;
    auto r = opened.journal.wait();
    ASSERT_FALSE(r);
    EXPECT_TRUE(logged(capture, "catalog: can't trim the log after a snapshot: injected rename failure on catalog.log"))
        << joined(capture);
    // The snapshot itself is in place and counts as number 8; trimming the log is what failed. The
    // next attempt is held off until 9 + 2000 = 2009.
    EXPECT_EQ(opened.journal.snapshot_seq(), 8u);
    EXPECT_EQ(opened.journal.retry_at(), 2009u);
    disk->fail_if = nullptr;
    auto reopened = open_ok(disk);
    // The untrimmed log repeats the 8 commands that the snapshot covers. They are skipped by
    // number, and the ninth is applied on top.
    EXPECT_EQ(reopened.report.skipped, 8u);
    EXPECT_EQ(reopened.catalog, state_after(9));
}

TEST(JournalBackground, DroppingTheJournalWaitsAndLeavesTheLogWhole) {
    auto disk = library_with(10);
    // Declared outside the block because the journal's destructor waits for the snapshot thread,
    // which still uses the gate.
    Gate gate;
    {
        auto opened = open_ok(disk);
        gate.install(*disk);
        ASSERT_TRUE(opened.journal.snapshot_in_background(opened.catalog));
        gate.reached.wait();
        ASSERT_TRUE(opened.journal.append(command(10)));
        gate.release.count_down();
    }
    auto files = disk->durable_files();
    EXPECT_EQ(files.at("catalog.snap"), snapshot_of(10, state_after(10)));
    // Dropping the journal lets the snapshot finish but doesn't trim the log, so all 11 records
    // stay. Reopening skips the first 10.
    EXPECT_EQ(files.at("catalog.log"), log_of(11));
    disk->fail_if = nullptr;
    auto reopened = open_ok(disk);
    EXPECT_EQ(reopened.report.skipped, 10u);
    EXPECT_EQ(reopened.catalog, state_after(11));
}

// Power fails while a background snapshot runs and commands go on being appended.
TEST(JournalBackground, PowerLossWhilePendingKeepsEveryAcknowledgedCommand) {
    // Moves the crash point one step at a time, counted from where the snapshot thread is held, so
    // that it falls into appends as well as into the snapshot's own steps.
    for (std::uint64_t crash_after = 0; crash_after < 30; ++crash_after) {
        auto disk = library_with(20);
        auto opened = open_ok(disk);
        Gate gate;
        gate.install(*disk);
        ASSERT_TRUE(opened.journal.snapshot_in_background(opened.catalog));
        gate.reached.wait();
        disk->fail_if = nullptr;
        disk->crash_at = disk->steps() + crash_after;
        std::uint64_t acknowledged = 20;
        bool released = false;
        for (std::uint64_t n = 20; n < 24; ++n) {
            // Two commands are appended while the thread is held, and the other two run alongside
            // it, so log and snapshot writes can mix in any order.
            if (n == 22) {
                gate.release.count_down();
                released = true;
            }
            if (!opened.journal.append(command(n))) break;
            acknowledged = n + 1;
        }
        // If an append failed before command 22, the thread is still held and wait() would hang.
        // The flag keeps the latch from being counted down twice.
        if (!released) gate.release.count_down();
        (void)opened.journal.wait();
        disk->power_loss();
        auto reopened = open_ok(disk);
        const auto seq = reopened.journal.seq();
        // A command can reach the disk without its append having reported success, so the
        // recovered number may be higher than the acknowledged one but not lower. The catalog is
        // therefore compared with the state for the number actually recovered.
        ASSERT_GE(seq, acknowledged) << "crash after " << crash_after;
        ASSERT_EQ(reopened.catalog, state_after(seq)) << "crash after " << crash_after;
    }
}

}  // namespace
