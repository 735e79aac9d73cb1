// Appending commands, failing appends, synchronous snapshots and crashes during them.

#include <cstdlib>
#include <limits>
#include <optional>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

#include "journal_samples.h"

namespace {

using namespace zorva_test;
using zorva::base::log::Capture;

// A command takes one number and one log line however many operations it has, so reading the log
// back yields either the whole command or none of it.
TEST(JournalAppend, ACommandOfSeveralOperationsIsOneBatchRecord) {
    auto disk = library_with(0);
    auto opened = open_ok(disk);
    const Command one = {add_photo(1)};
    const Command three = {add_photo(2), rate(2, 5), flag(2, zmo::Flag::Pick)};
    ASSERT_TRUE(opened.journal.append(one));
    ASSERT_TRUE(opened.journal.append(three));
    // An empty command succeeds without writing: the sequence number, the record count and the
    // append count below all stay at 2.
    ASSERT_TRUE(opened.journal.append(Command{}));
    EXPECT_EQ(opened.journal.seq(), 2u);
    EXPECT_EQ(opened.journal.log_records(), 2u);
    // The single operation is logged as it is, and the three are wrapped in a batch under number
    // 2. Each record ends in a newline, which log_bytes() counts too.
    const std::string expected =
        zjn::encode_record(1, one[0]) + "\n" + zjn::encode_record(2, zop::Batch{three}) + "\n";
    EXPECT_EQ(disk->durable_files().at("catalog.log"), expected);
    EXPECT_EQ(opened.journal.log_bytes(), expected.size());
    EXPECT_EQ(opened.journal.stats().appends, 2u);
}

TEST(JournalAppend, CommandsTooDeepToWrapStaySeparateRecords) {
    zop::Op deep = rate(1, 1);
    // This operation already uses up the permitted nesting. One more batch around the command
    // would pass the limit, so its two operations are logged as records 1 and 2.
    for (int i = 0; i < zop::Op::MAX_BATCH_NESTING; ++i) deep = zop::Batch{{deep}};
    auto disk = library_with(0);
    auto opened = open_ok(disk);
    ASSERT_TRUE(opened.journal.append(Command{add_photo(1), deep}));
    EXPECT_EQ(opened.journal.seq(), 2u);
    EXPECT_EQ(disk->durable_files().at("catalog.log"),
              zjn::encode_record(1, add_photo(1)) + "\n" + zjn::encode_record(2, deep) + "\n");
}

TEST(JournalAppend, AFailedAppendIsCutBackAndTheNextOneReusesTheNumbers) {
    auto disk = library_with(20);
    auto opened = open_ok(disk);
    const std::string before = disk->durable_files().at("catalog.log");
    // Only the append's own sync fails; the cut-back works.
    auto syncs = std::make_shared<int>(0);
    // The count sits behind a shared pointer so that copies of the lambda go on counting together.
    // The first sync fails and later ones succeed.
    disk->fail_if = [syncs](Step s, const std::string&) { return s == Step::SyncData && (*syncs)++ == 0; };
    auto r = opened.journal.append(command(20));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "catalog storage: injected sync failure on catalog.log");
    // The sync fails after the write, so equal contents here mean that the record's bytes were
    // taken out of the file again.
    EXPECT_EQ(disk->files().at("catalog.log"), before);
    EXPECT_FALSE(opened.journal.log_dirty());
    EXPECT_EQ(opened.journal.seq(), 20u);
    disk->fail_if = nullptr;
    // The failed attempt used up no number: the retry becomes record 21 and the log equals one
    // that never saw a failure.
    ASSERT_TRUE(opened.journal.append(command(20)));
    EXPECT_EQ(disk->durable_files().at("catalog.log"), log_of(21));
}

TEST(JournalAppend, WhenTheCutBackFailsTooTheNextAppendCutsFirst) {
    auto disk = library_with(20);
    auto opened = open_ok(disk);
    const std::string before = disk->durable_files().at("catalog.log");
    // A failing write still leaves its first 9 bytes in the file. With truncation failing as well,
    // those bytes stay behind the 20 good records and the journal has to remember that its log is
    // dirty.
    disk->torn_keep = 9;
    disk->fail_if = [](Step s, const std::string&) { return s == Step::Write || s == Step::Truncate; };
    Capture capture;
    ASSERT_FALSE(opened.journal.append(command(20)));
    EXPECT_TRUE(opened.journal.log_dirty());
    EXPECT_EQ(disk->files().at("catalog.log"), before + log_of(21).substr(before.size(), 9));
    EXPECT_TRUE(logged(capture, "catalog: can't cut the log back after a failed append: injected truncate failure on "
                                "catalog.log"))
        << joined(capture);

    // The write works again but cutting doesn't: nothing is appended, still dirty.
    disk->fail_if = [](Step s, const std::string&) { return s == Step::Truncate; };
    // A dirty log is cut before anything is written. Appending straight after the 9 stray bytes
    // would join them to the new record and make that line unreadable.
    auto r = opened.journal.append(command(20));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "catalog storage: injected truncate failure on catalog.log");
    EXPECT_TRUE(opened.journal.log_dirty());

    disk->fail_if = nullptr;
    ASSERT_TRUE(opened.journal.append(command(20)));
    EXPECT_FALSE(opened.journal.log_dirty());
    EXPECT_EQ(disk->durable_files().at("catalog.log"), log_of(21));
    // Losing power right after the append shows that the cut is durable too: on reopening there is
    // no torn tail left to drop.
    disk->power_loss();
    auto reopened = open_ok(disk);
    EXPECT_EQ(reopened.catalog, state_after(21));
    EXPECT_EQ(reopened.report.torn_bytes, 0u);
}

// The torn write leaves a different number of bytes in each round, from none to at most 500. The
// 22 commands that succeeded must come back, and the 23rd, command(22), must not.
TEST(JournalAppend, ATornAppendFollowedByPowerLossReopensToTheAcknowledgedCommands) {
    for (std::size_t keep : {0u, 1u, 7u, 30u, 500u}) {
        auto disk = library_with(0);
        auto opened = open_ok(disk);
        for (std::uint64_t n = 0; n < 22; ++n) ASSERT_TRUE(opened.journal.append(command(n)));
        disk->torn_keep = keep;
        disk->fail_if = [](Step s, const std::string&) { return s == Step::Write; };
        ASSERT_FALSE(opened.journal.append(command(22)));
        disk->power_loss();
        // Failures are switched off before reopening so that recovery itself can write to the
        // disk.
        disk->fail_if = nullptr;
        auto reopened = open_ok(disk);
        EXPECT_EQ(reopened.catalog, state_after(22)) << keep;
        EXPECT_EQ(disk->durable_files().at("catalog.log"), log_of(22)) << keep;
    }
}

TEST(JournalAppend, TheCounterNeverWrapsAround) {
    auto disk = std::make_shared<Disk>();
    // The snapshot's number is 2^63 - 1. Adding UINT64_MAX in 64 bits would wrap to 2^63 - 2, one
    // lower than before, and numbers that run backwards would break the test for which records a
    // snapshot already covers. The call has to fail instead.
    disk->put("catalog.snap", snapshot_of(9223372036854775807ull, zc::Catalog()));
    auto opened = open_ok(disk);
    auto r = opened.journal.snapshot_with_unlogged(zc::Catalog(), UINT64_MAX);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "corrupt catalog data: catalog.snap: op counter overflow");
}

TEST(JournalSnapshot, AStandaloneSnapshotEmptiesTheLog) {
    auto disk = library_with(25);
    auto opened = open_ok(disk);
    // The snapshot takes over what the 25 records held, so the log can be emptied.
    ASSERT_TRUE(opened.journal.snapshot(opened.catalog));
    auto files = disk->durable_files();
    EXPECT_EQ(files.at("catalog.snap"), snapshot_of(25, state_after(25)));
    EXPECT_EQ(files.at("catalog.log"), "");
    EXPECT_EQ(opened.journal.log_records(), 0u);
    EXPECT_EQ(opened.journal.log_bytes(), 0u);
    const auto stats = opened.journal.stats();
    EXPECT_EQ(stats.snapshots, 1u);
    EXPECT_EQ(stats.last_snapshot.records, 25u);
    EXPECT_EQ(stats.last_snapshot.bytes, files.at("catalog.snap").size());
    EXPECT_FALSE(stats.last_snapshot.background);
    ASSERT_TRUE(opened.journal.append(command(25)));
    // Emptying the log doesn't restart the numbers. The new record is number 26, which is what
    // remains of a 26-record log once its first 25 are cut off.
    EXPECT_EQ(disk->durable_files().at("catalog.log"), log_of(26).substr(log_of(25).size()));
}

TEST(JournalSnapshot, UnloggedOperationsUseUpTheirNumbers) {
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.snap", snapshot_of(100, zc::Catalog()));
    auto opened = open_ok(disk);
    // The three operations never reach the log, but the snapshot is numbered 100 + 3 = 103, so the
    // next append can't reuse one of their numbers.
    ASSERT_TRUE(opened.journal.snapshot_with_unlogged(opened.catalog, 3));
    EXPECT_EQ(opened.journal.seq(), 103u);
    EXPECT_EQ(opened.journal.snapshot_seq(), 103u);
    EXPECT_EQ(disk->durable_files().at("catalog.snap"), snapshot_of(103, zc::Catalog()));
}

TEST(JournalSnapshot, AFailedSnapshotHoldsOffTheNextAutomaticOne) {
    auto disk = library_with(30);
    auto opened = open_ok(disk);
    // The new snapshot fails while being renamed into place. The old one and the full log are then
    // still there, and together they give the complete state.
    disk->fail_if = [](Step s, const std::string& n) { return s == Step::Rename && n == "catalog.snap"; };
    auto r = opened.journal.snapshot(opened.catalog);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "catalog storage: injected rename failure on catalog.snap");
    EXPECT_EQ(opened.journal.stats().failed_snapshots, 1u);
    // The next automatic attempt waits until 2000 past the 30 commands so far, so a disk that
    // keeps failing isn't given a new snapshot at every append.
    EXPECT_EQ(opened.journal.retry_at(), 2030u);
    EXPECT_EQ(disk->durable_files().at("catalog.log"), log_of(30));
    EXPECT_EQ(disk->durable_files().at("catalog.snap"), snapshot_of(0, zc::Catalog()));
}

TEST(JournalSnapshot, ALogThatCantBeResetLeavesOldRecordsThatAreSkippedLater) {
    auto disk = library_with(30);
    auto opened = open_ok(disk);
    // The snapshot is already in place when replacing the log fails, so the call reports an error
    // although the snapshot counts on reopening.
    disk->fail_if = [](Step s, const std::string& n) { return s == Step::Create && n == "catalog.log.tmp"; };
    ASSERT_FALSE(opened.journal.snapshot(opened.catalog));
    disk->fail_if = nullptr;
    ASSERT_TRUE(opened.journal.append(command(30)));
    auto reopened = open_ok(disk);
    // Records 1 to 30 are covered by the snapshot and skipped by number; replaying them would
    // apply them twice. Record 31 is the one still to apply.
    EXPECT_EQ(reopened.report.skipped, 30u);
    EXPECT_EQ(reopened.report.replayed, 1u);
    EXPECT_EQ(reopened.catalog, state_after(31));
}

// Stops the machine at every step of a snapshot in turn, then reopens after power loss.
TEST(JournalSnapshot, ACrashAtAnyStepOfASnapshotLosesNothing) {
    const zc::Catalog expected = state_after(26);
    // Each round starts from a new disk and crashes one step later. The loop ends with the first
    // round in which the snapshot finishes before the crash point, and the limit of 100 keeps it
    // from running forever.
    for (std::uint64_t step = 0;; ++step) {
        auto disk = library_with(25);
        auto opened = open_ok(disk);
        ASSERT_TRUE(opened.journal.append(command(25)));
        // Appending writes to the log and leaves the catalog alone, so the command is applied here
        // by hand. Otherwise the snapshot would claim number 26 with the state of 25.
        apply_commands(opened.catalog, 25, 26);
        // crash_at counts from the disk's creation, so the steps taken by opening and appending
        // are added.
        disk->crash_at = disk->steps() + step;
        const bool done = opened.journal.snapshot(opened.catalog).has_value();
        const bool crashed = disk->crashed();
        disk->power_loss();
        auto reopened = open_ok(disk);
        // Whichever files the crash left, old snapshot with full log, new snapshot with old log or
        // new snapshot with empty log, must lead to the same 26 commands.
        ASSERT_EQ(reopened.catalog, expected) << "crash at step " << step;
        ASSERT_EQ(reopened.journal.seq(), 26u) << "crash at step " << step;
        EXPECT_FALSE(reopened.report.damaged_copy);
        // After a reopen the library goes on normally.
        ASSERT_TRUE(reopened.journal.append(command(26)));
        ASSERT_EQ(open_ok(disk).catalog, state_after(27));
        if (done && !crashed) break;
        ASSERT_LT(step, 100u);
    }
}

TEST(JournalStorable, NumbersThatArentFiniteCantBeSaved) {
    EXPECT_TRUE(zjn::Journal::check_storable(rate(1, 2)));
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        auto r = zjn::Journal::check_storable(zop::SetAsShotWb{zmo::PhotoId{1}, std::pair{v, 0.0}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(),
                  "invalid: the change holds a number that isn't finite (NaN or infinity), so it can't be saved");
    }
}

// A large batch is checked member by member; the answer stays the journal reader's on the
// whole text: a number that can't be written anywhere in it, at any depth, is found, and a
// batch nested too deeply is refused.
TEST(JournalStorable, BatchesAnswerAsTheirWholeTextReadsBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One edit per photo as the develop commands make it: the document set and pushed to History.
    const auto edit = [](std::uint64_t id, double exposure) {
        // Exposure and contrast follow from the photo's id, so neighbouring photos get different
        // documents. In edits(), id 1 gives exposure 1 / 10 - 2 = -1.9 and contrast 1.
        zorva::develop::settings::DevelopSettings doc;
        doc.light.exposure = exposure;
        doc.light.contrast = static_cast<double>(id % 50);
        // Both operations refer to the same shared document, as the edit and its History entry
        // hold equal settings.
        const zmo::SharedSettings shared(doc);
        return zop::Op(zop::Batch{{zop::SetDevelop{zmo::PhotoId{id}, shared, "Paste Settings", std::nullopt},
                                   zop::PushHistory{zmo::PhotoId{id}, {"Paste Settings", shared}}}});
    };
    const auto edits = [&](std::uint64_t photos) {
        zop::Batch batch;
        for (std::uint64_t id = 1; id <= photos; ++id) batch.ops.push_back(edit(id, double(id % 40) / 10 - 2));
        return batch;
    };
    // Wraps one rating in the given number of batches, so the limit and one beyond it can be tried
    // exactly.
    const auto nested = [](int batches) {
        zop::Op deep = rate(1, 1);
        for (int i = 0; i < batches; ++i) deep = zop::Batch{{deep}};
        return deep;
    };
    // The bad number sits in the last of a thousand members, so a check that stops early would
    // miss it.
    zop::Batch bad_last = edits(1000);
    bad_last.ops.back() = zop::Batch{{rate(1000, 2), zop::SetAsShotWb{zmo::PhotoId{1000}, std::pair{5000.0, nan}}}};
    zop::Batch bad_deep = edits(3);
    // The bad number is two batches below the outer one, in the second of three members, so
    // members have to be searched to their full depth.
    bad_deep.ops[1] = zop::Batch{{zop::Batch{{zop::SetAsShotWb{zmo::PhotoId{2}, std::pair{nan, 0.0}}}}}};
    zop::Batch bad_document = edits(10);
    bad_document.ops[4] = edit(5, nan);
    zop::Batch wb_last = edits(2);
    // A plain operation after two batch members: the check must not stop at the batches. It also
    // covers negative infinity.
    wb_last.ops.push_back(zop::SetAsShotWb{zmo::PhotoId{1}, std::pair{-std::numeric_limits<double>::infinity(), 0.0}});

    struct Case {
        const char* name;
        zop::Op op;
        std::optional<bool> storable;  // none: whatever reading the whole text back says
    };
    const Case cases[] = {
        {"EditsOfAThousandPhotos", edits(1000), true},
        {"EmptyBatch", zop::Batch{}, true},
        {"NotFiniteInTheLastMember", bad_last, false},
        {"NotFiniteInAMemberOfAMember", bad_deep, false},
        {"NotFiniteAfterTheMembersBatches", wb_last, false},
        {"NotFiniteInOneDocument", bad_document, std::nullopt},
        {"NestedToTheLimit", nested(zop::Op::MAX_BATCH_NESTING), true},
        {"NestedBeyondTheLimit", nested(zop::Op::MAX_BATCH_NESTING + 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing the operation as text and reading it back is the reference answer, and
        // check_storable() must agree with it. Cases with a fixed expectation first make sure that
        // the reference itself says what the case is meant to show.
        const bool reads_back = zorva::json::from_text<zop::Op>(zorva::json::to_text(c.op)).has_value();
        if (c.storable) ASSERT_EQ(reads_back, *c.storable);
        const auto r = zjn::Journal::check_storable(c.op);
        EXPECT_EQ(r.has_value(), reads_back);
        if (!r)
            EXPECT_EQ(r.error().message(),
                      "invalid: the change holds a number that isn't finite (NaN or infinity), so it can't be saved");
    }
}

TEST(JournalStats, JsonKeysInOrder) {
    zjn::PersistStats s;
    s.appends = 3;
    s.snapshot_running = true;
    EXPECT_EQ(zorva::json::to_text(s),
              R"({"appends":3,"lastAppendMs":0.0,"maxAppendMs":0.0,"snapshots":0,"lastSnapshot":{"serializeMs":0.0,)"
              R"("writeSyncMs":0.0,"resetMs":0.0,"totalMs":0.0,"blockingMs":0.0,"background":false,"bytes":0,)"
              R"("records":0},"maxSnapshotMs":0.0,"maxBlockingMs":0.0,"snapshotRunning":true,"failedSnapshots":0})");
}

// The profiling switch is read once per process, so the test runs itself again in a
// fresh process with ZORVA_PROFILE set, and reads what that one prints.
TEST(JournalProfiling, PrintsOneLinePerAppendAndSnapshot) {
    // This branch runs in the second process, where the environment variable is set. The exit code
    // carries the result, and the profiling lines go to stderr, which is the parent's pipe.
    if (std::getenv("ZORVA_PROFILE_CHILD")) {
        auto disk = library_with(0);
        auto opened = zjn::Journal::open(store_on(disk));
        const bool ok = zjn::profiling() && opened && opened->journal.append(Command{add_photo(1), rate(1, 2)}) &&
                        opened->journal.snapshot(opened->catalog);
        // _exit() doesn't flush stdio buffers, so this has to be done first. Leaving this way also
        // skips the rest of the test run in the child.
        std::fflush(stderr);
        ::_exit(ok ? 0 : 1);
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    // Replacing the process image gives the switch a fresh first read, which a fork alone
    // wouldn't, as it copies what the parent has already read.
    if (pid == 0) {
        ::dup2(fds[1], 2);
        ::setenv("ZORVA_PROFILE", "", 1);
        ::setenv("ZORVA_PROFILE_CHILD", "1", 1);
        // Limits the new process to this one test, which finds ZORVA_PROFILE_CHILD set and doesn't
        // start a third process.
        const std::string filter = "--gtest_filter=JournalProfiling.PrintsOneLinePerAppendAndSnapshot";
        ::execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its own writing end, without which the read below would never see the
    // end of the data. Reading comes before waiting, because a child blocked on a full pipe would
    // never exit.
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Status 127 means that the program couldn't be started again; 1 means that profiling was off
    // or that a journal call failed.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    // Two operations appended as one command give a single line saying 2, while the snapshot line
    // counts 1 record. The times vary, so just their form is matched.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(catalog: append 2 op\(s\), \d+ B: \d+\.\d\d ms\n)"))) << text;
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(catalog: snapshot of 1 records, \d+ B: serialize \d+\.\d ms, write\+sync \d+\.\d ms, )"
                         R"(log reset \d+\.\d ms, total \d+\.\d ms, blocking \d+\.\d ms\n)")))
        << text;
}

}  // namespace
