/*
 * Runs a session over an in-memory library whose appends and snapshots can be made to fail by
 * flags, and checks which changes survive. A command commits operations into the session's queue,
 * persisting appends that queue to the log, and a snapshot later replaces the log's records. The
 * tests set a failure flag, run a command, closing or switch, and then read the queue, the stored
 * error and the log lines. What reached the store is judged by opening a second session over the
 * same shared files. Flags go up after the photos are added, so that just the change under test is
 * left waiting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>

#include "engine_samples.h"
#include "in_child.h"
#include "library_stores.h"
#include "zorva/base/log_capture.h"
#include "zorva/engine/library/storage.h"
#include "zorva/engine/library/stores.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/develop/edits.h"

namespace {

namespace library = zorva::engine::library;
using zorva::engine::EngineError;
using zorva::engine::Session;
using samples::MemFiles;
using samples::MemStore;
using ::testing::Contains;
using ::testing::HasSubstr;
using Instant = std::chrono::steady_clock::time_point;

constexpr std::string_view DISK_FULL = "the disk is full";

// A session over a library held in memory, with a clock moved by hand.
struct Fixture {
    // Shared by the test, both stores and any reopened session, so a flag set here also takes
    // effect on stores that are already open.
    std::shared_ptr<MemFiles> files = std::make_shared<MemFiles>();
    std::shared_ptr<Instant> now = std::make_shared<Instant>(std::chrono::seconds(1000));
    Session s;

    Fixture() {
        // The lambda copies the shared pointer, not the time, so advancing `*now` in a test moves
        // the session's clock as well. The clock goes in before the library is opened.
        s = Session().with_instant_clock([now = now] { return *now; });
        open(s);
    }
    std::expected<void, EngineError> open(Session& into) {
        // Both stores sit on the same files, and the files outlive the session. Calling this again
        // with another session therefore reads the same library.
        return zorva::engine::LibraryFiles{into}.open_stores(library::LibraryStores{"/memory", std::make_unique<MemStore>(files),
                                                       std::make_unique<MemStore>(files), false},
                                false, std::nullopt);
    }
    // A fresh session reading what reached the store.
    Session reopened() {
        // The queue belongs to the first session's memory, so a change still waiting there is
        // missing here. That makes this the test of what was really written.
        Session other;
        EXPECT_TRUE(open(other));
        return other;
    }
    // One command committing one operation.
    zorva::engine::cmd::Outcome rate(std::uint64_t id, std::uint8_t stars) {
        // The outcome can fail in two ways: the commit is refused inside the body, or the append
        // after the body fails. In the second case the new rating is already in the catalog
        // although the command reports an error.
        return s.run_command("photo.setRating", nlohmann::json::object(), [=](Session& x) -> zorva::engine::cmd::Outcome {
            if (auto done = x.commit("Rating", samples::zo::SetRating{samples::zm::PhotoId{id}, stars}); !done)
                return std::unexpected(done.error());
            return nlohmann::json(nullptr);
        });
    }
    void add_photos(std::uint64_t count) {
        // ASSERT_TRUE leaves this helper and not the calling test, and it needs a function that
        // returns void.
        auto done = samples::add_photos(s, count);
        ASSERT_TRUE(done) << done.error().message();
    }
    // The id must belong to a photo in that session's catalog, as the result of the lookup is
    // dereferenced directly. After add_photos(2) the tests use ids 1 and 2.
    std::uint8_t rating_in(const Session& x, std::uint64_t id) const {
        return x.library.catalog.find_photo(samples::zm::PhotoId{id})->rating;
    }
    const zorva::catalog::journal::Journal& journal() const { return *s.library.storage->journal; }
};

TEST(Persist, FailedAppendIsHeldAndRetriedAfterTwoSeconds) {
    Fixture f;
    f.add_photos(2);
    // Raised after the two photos are stored, so the rating is the single change that the log line
    // counts.
    f.files->fail_append = true;
    zorva::base::log::Capture log;

    const auto failed = f.rate(1, 3);
    ASSERT_FALSE(failed);
    ASSERT_TRUE(failed.error().get_if<EngineError::NotSaved>()) << failed.error().message();
    EXPECT_THAT(failed.error().message(), HasSubstr("saved in memory but not written to disk: "));
    EXPECT_THAT(failed.error().message(), HasSubstr(std::string(DISK_FULL) + "; Kelvara Zorva will retry"));
    EXPECT_THAT(log.lines(), Contains(HasSubstr("library: 1 change(s) not written to disk: ")));
    EXPECT_EQ(f.rating_in(f.s, 1), 3);  // kept in memory

    const auto unsaved = zorva::engine::LibraryStatus{f.s}.unsaved();
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(unsaved->first, 1u);
    EXPECT_EQ(f.s.library.storage->last_error, unsaved->second);

    // A command that queues nothing retries at once, and its own result stands.
    const int tried = f.files->appends;
    // The clock has not moved since the failure, yet the append count rises by one. The two-second
    // wait therefore binds persist_if_dirty and not the persist that follows a command. As the
    // body queued nothing, the append that fails again is not turned into this command's error.
    const auto read_only = f.s.run_command("look", std::nullopt, [](Session&) -> zorva::engine::cmd::Outcome { return 1; });
    ASSERT_TRUE(read_only);
    EXPECT_EQ(f.files->appends, tried + 1);

    // A second failing command: two operations wait now.
    ASSERT_FALSE(f.rate(2, 4));
    EXPECT_EQ(zorva::engine::LibraryStatus{f.s}.unsaved()->first, 2u);

    // The frame loop waits two seconds after the last failure.
    const int before = f.files->appends;
    *f.now += std::chrono::milliseconds(1999);
    // The last failure was at 1000 s on the hand-moved clock, which now reads 1001.999 s, one
    // millisecond too early for a retry.
    zorva::engine::LibraryFiles{f.s}.persist_if_dirty();
    EXPECT_EQ(f.files->appends, before);
    *f.now += std::chrono::milliseconds(1);
    // At 1002.000 s the wait is over, so the limit itself counts as due. This try fails too and
    // starts a new wait, up to 1004 s.
    zorva::engine::LibraryFiles{f.s}.persist_if_dirty();
    EXPECT_EQ(f.files->appends, before + 1);
    EXPECT_TRUE(zorva::engine::LibraryStatus{f.s}.unsaved());

    f.files->fail_append = false;
    *f.now += std::chrono::milliseconds(500);
    // The store would accept the append by now, but the clock reads 1002.5 s and the next try is
    // due at 1004 s. The call after it comes at 1004.5 s and writes both ratings.
    zorva::engine::LibraryFiles{f.s}.persist_if_dirty();  // still waiting
    EXPECT_TRUE(zorva::engine::LibraryStatus{f.s}.unsaved());
    *f.now += std::chrono::seconds(2);
    zorva::engine::LibraryFiles{f.s}.persist_if_dirty();
    EXPECT_FALSE(zorva::engine::LibraryStatus{f.s}.unsaved());
    // A successful append has to clear the queue, the error text and the retry time together,
    // since the status is read from this state.
    EXPECT_TRUE(f.s.library.queued.empty());
    EXPECT_EQ(f.s.library.storage->last_error, std::nullopt);
    EXPECT_EQ(f.s.library.storage->retry_at, std::nullopt);
    EXPECT_THAT(log.lines(), Contains(HasSubstr("library: queued changes written to disk")));

    const auto other = f.reopened();
    EXPECT_EQ(f.rating_in(other, 1), 3);
    EXPECT_EQ(f.rating_in(other, 2), 4);
}

TEST(Persist, ClosingSavesWhatTheAppendCouldNot) {
    Fixture f;
    f.add_photos(1);
    f.files->fail_append = true;
    ASSERT_FALSE(f.rate(1, 5));
    zorva::base::log::Capture log;
    // Closing tries the append first. When that fails it writes a snapshot of the catalog in
    // memory, which already contains the queued rating, so nothing is lost and closing succeeds.
    const auto closed = zorva::engine::LibraryFiles{f.s}.close_library();
    ASSERT_TRUE(closed) << closed.error().message();
    EXPECT_THAT(log.lines(), Contains(HasSubstr("library: 1 queued change(s) saved in the closing snapshot")));
    EXPECT_FALSE(zorva::engine::LibraryStatus{f.s}.unsaved());
    EXPECT_TRUE(f.s.library.queued.empty());
    // The storage is still read after closing, so close_library has to leave it in place with its
    // error cleared.
    EXPECT_EQ(f.s.library.storage->last_error, std::nullopt);
    f.files->fail_append = false;
    // The append never went through, so the 5 can come from the closing snapshot alone.
    EXPECT_EQ(f.rating_in(f.reopened(), 1), 5);
}

TEST(Persist, ClosingWithBothWritesFailingSaysBoth) {
    Fixture f;
    f.add_photos(1);
    f.files->fail_append = true;
    f.files->fail_snapshot = true;
    ASSERT_FALSE(f.rate(1, 5));
    // The token changes when a library is really closed, as the end of this test shows. Finding it
    // equal after the attempt proves that the library stayed open.
    const auto token = f.s.library.token;
    const auto closed = zorva::engine::LibraryFiles{f.s}.close_library();
    ASSERT_FALSE(closed);
    const auto* not_saved = closed.error().get_if<EngineError::NotSaved>();
    ASSERT_TRUE(not_saved) << closed.error().message();
    // The append's error comes first and the snapshot's follows, so one message explains both
    // attempts.
    EXPECT_THAT(not_saved->message, HasSubstr(std::string(DISK_FULL) + "; snapshot: "));
    EXPECT_THAT(not_saved->message, HasSubstr("the snapshot can't be written"));
    EXPECT_EQ(f.s.library.token, token);  // not closed
    EXPECT_EQ(f.s.library.queued.size(), 1u);     // still held

    // A snapshot failing alone is the catalog's error.
    f.files->fail_append = false;
    // Persisting directly does not wait for the two seconds either: the clock stands still and the
    // queue is written. Closing then has just the snapshot left to fail on.
    ASSERT_TRUE(zorva::engine::LibraryFiles{f.s}.persist());
    const auto again = zorva::engine::LibraryFiles{f.s}.close_library();
    ASSERT_FALSE(again);
    // The error kind tells whether changes are at risk: NotSaved while they exist in memory alone,
    // Catalog once the log holds them and merely the snapshot is missing.
    EXPECT_EQ(again.error().code(), EngineError::Code::Catalog);
    f.files->fail_snapshot = false;
    ASSERT_TRUE(zorva::engine::LibraryFiles{f.s}.close_library());
    EXPECT_NE(f.s.library.token, token);
}

TEST(Persist, SnapshotStartsAtTwoThousandRecordsOutsideInteractions) {
    Fixture f;
    f.add_photos(1);
    f.s.library.view.active = samples::zm::PhotoId{1};
    // Compacting empties the log, so the count below starts from 0 and not from the record that
    // adding the photo left.
    ASSERT_TRUE(zorva::engine::LibraryFiles{f.s}.compact_library());
    const int snapshots = f.files->snapshots;
    // The remainder runs from 0 to 5, which keeps the stars in range, and two ratings in a row
    // differ. One command adds one record, so 1999 rounds stay one short of the limit.
    for (int i = 0; i < 1999; ++i) ASSERT_TRUE(f.rate(1, static_cast<std::uint8_t>(i % 6)));
    EXPECT_EQ(f.journal().log_records(), 1999u);
    EXPECT_EQ(f.files->snapshots, snapshots);

    // The 2000th record during an interaction starts none; compacting is refused.
    ASSERT_TRUE(zorva::engine::DevelopEdits{f.s}.begin_interaction("Exposure"));
    ASSERT_TRUE(f.rate(1, 1));
    EXPECT_EQ(f.journal().log_records(), 2000u);
    EXPECT_EQ(f.files->snapshots, snapshots);
    const auto refused = zorva::engine::LibraryFiles{f.s}.compact_library();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "can't compact during an interaction");
    EXPECT_EQ(f.files->snapshots, snapshots);
    // Unlike compact_library, this call reports no refusal; during an interaction it just writes
    // nothing.
    zorva::engine::LibraryFiles{f.s}.compact_soon();
    EXPECT_EQ(f.files->snapshots, snapshots);

    // Outside it the next persist writes one.
    ASSERT_TRUE(zorva::engine::DevelopEdits{f.s}.cancel_interaction());
    ASSERT_TRUE(f.rate(1, 2));
    EXPECT_EQ(f.files->snapshots, snapshots + 1);
    // Zero records show that the snapshot came after this rating's append. Had ending the
    // interaction written it, the rating would have been left in the log as one record.
    EXPECT_EQ(f.journal().log_records(), 0u);
}

TEST(Persist, FailedSnapshotWaitsTwoThousandMoreRecords) {
    Fixture f;
    f.add_photos(1);
    ASSERT_TRUE(zorva::engine::LibraryFiles{f.s}.compact_library());
    f.files->fail_snapshot = true;
    zorva::base::log::Capture log;
    // The 2000th rating starts the failing snapshot and its command still succeeds, because its
    // record is already in the log. The failure shows up in last_error and in the log lines.
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(f.rate(1, static_cast<std::uint8_t>(i % 6)));
    // Read after the failed attempt, so the one more expected below is the later, successful
    // snapshot.
    const int tried = f.files->snapshots;
    ASSERT_TRUE(f.s.library.storage->last_error);
    EXPECT_THAT(*f.s.library.storage->last_error, HasSubstr("compaction: "));
    EXPECT_THAT(log.lines(), Contains(HasSubstr("library: compaction: ")));
    // The journal's retry_at is a number of records, unlike the storage's, which is a time: 2000
    // records at the failure plus 2000 more gives 4000.
    EXPECT_EQ(f.journal().retry_at(), 4000u);

    f.files->fail_snapshot = false;
    for (int i = 0; i < 1999; ++i) ASSERT_TRUE(f.rate(1, static_cast<std::uint8_t>(i % 6)));
    EXPECT_EQ(f.files->snapshots, tried);
    // The loop brought the log to 3999 records and ended on a rating of 0 (1998 % 6). Setting 0
    // again still adds a record, the 4000th, and so starts the snapshot.
    ASSERT_TRUE(f.rate(1, 0));
    EXPECT_EQ(f.files->snapshots, tried + 1);
    EXPECT_EQ(f.journal().log_records(), 0u);
    EXPECT_EQ(f.journal().retry_at(), 0u);
}

TEST(OpenStores, EachLoadNumbersItsChangesApart) {
    // In a process of its own, the first load numbers from 4294967296, the second from
    // 8589934592; after earlier loads in this process, from the next multiples.
    auto files = std::make_shared<MemFiles>();
    Session s;
    // The counter is shared by the whole process and earlier tests may have raised it, so the
    // expected numbers are worked out from its present value.
    const std::uint64_t first = library::LOADS.load();
    for (std::uint64_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_stores(library::LibraryStores{"/memory", std::make_unique<MemStore>(files),
                                                         std::make_unique<MemStore>(files), false},
                                  false, std::nullopt));
        // A load gets a block of 2^32 numbers to itself. With the counter at 0 the two loads start
        // at 1 * 4294967296 and 2 * 4294967296, so their changes can't share a number unless one
        // load makes 2^32 of them.
        EXPECT_EQ(s.library.catalog.op_count(), (first + i + 1) * 4294967296u);
    }
    const auto out = zorva_test::in_child([](std::string& out) {
        library::LOADS.store(0);  // as in a process that loaded nothing yet
        auto files = std::make_shared<MemFiles>();
        Session s;
        for (int i = 0; i < 2; ++i) {
            if (!zorva::engine::LibraryFiles{s}.open_stores(library::LibraryStores{"/memory", std::make_unique<MemStore>(files),
                                                      std::make_unique<MemStore>(files), false},
                               false, std::nullopt))
                return;
            // A failed open returns early and leaves the text short, so the comparison in the
            // parent fails and no assertion is needed in the child.
            out += std::to_string(s.library.catalog.op_count()) + " ";
        }
    });
    EXPECT_EQ(out, "4294967296 8589934592 ");
}

TEST(OpenStores, UnreadableJournalLeavesTheOpenLibrary) {
    Fixture f;
    f.add_photos(1);
    ASSERT_TRUE(f.rate(1, 2));
    const auto generation = f.s.library_generation();
    const auto token = f.s.library.token;

    auto bad = std::make_shared<MemFiles>();
    // These bytes can't be read as a snapshot, so opening fails while the new journal is being
    // loaded. The folder, generation and token compared below must still be the old ones, which
    // means loading comes before the session is changed.
    bad->files["catalog.snap"] = "not a snapshot";
    const auto opened = zorva::engine::LibraryFiles{f.s}.open_stores(
        library::LibraryStores{"/other", std::make_unique<MemStore>(bad), std::make_unique<MemStore>(bad), false},
        false, std::nullopt);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code(), EngineError::Code::Catalog);
    EXPECT_EQ(f.s.library.storage->folder, "/memory");
    EXPECT_EQ(f.s.library_generation(), generation);
    EXPECT_EQ(f.s.library.token, token);
    EXPECT_EQ(f.rating_in(f.s, 1), 2);
}

// The new library's seeded snapshot fails: the open library, its catalog, its journal and
// its waiting changes stay, and later changes still reach its own log.
TEST(OpenStores, FailedSeededSnapshotSwitchesNothing) {
    Fixture f;
    f.add_photos(2);
    // Drops the undo steps left by adding photos, so the single step counted below is the
    // rating's.
    f.s.library.stacks.undo.clear();
    ASSERT_TRUE(f.rate(1, 2));
    ASSERT_EQ(f.s.library.stacks.undo.size(), 1u);

    // The new library's first snapshot is written whole; the seeded one is streamed.
    struct FailSeededSnapshot : MemStore {
        using MemStore::MemStore;
        samples::zs::IoResult<std::uint64_t> write_atomic_with(std::string_view name,
                                                               const samples::zs::StreamWriter& w) override {
            // Fails the streamed snapshot by its name and passes other streamed writes on to
            // MemStore, so opening gets as far as the seeding step before it breaks.
            if (name == "catalog.snap")
                return std::unexpected(zorva::fsx::IoError::make(zorva::fsx::IoKind::Other, "no room for it"));
            return MemStore::write_atomic_with(name, w);
        }
    };
    auto fresh = std::make_shared<MemFiles>();
    // The flag after the stores is true here and false in the other tests; with it, opening also
    // writes the seeded snapshot.
    const auto opened = zorva::engine::LibraryFiles{f.s}.open_stores(library::LibraryStores{"/new", std::make_unique<FailSeededSnapshot>(fresh),
                                                               std::make_unique<MemStore>(fresh), false},
                                        true, std::nullopt);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code(), EngineError::Code::Catalog);
    EXPECT_THAT(opened.error().message(), HasSubstr("no room for it"));
    EXPECT_EQ(f.s.library.storage->folder, "/memory");
    EXPECT_EQ(f.s.library.stacks.undo.size(), 1u);

    ASSERT_TRUE(f.rate(2, 4));
    const auto other = f.reopened();
    EXPECT_EQ(f.rating_in(other, 1), 2);
    EXPECT_EQ(f.rating_in(other, 2), 4);
    // A missing log and an empty one both count as nothing written. The count is checked first
    // because operator[] would add the entry.
    EXPECT_EQ(fresh->files.count("catalog.log") ? fresh->files["catalog.log"] : std::string(), "");
}

// Switching away from a library whose changes could not be written: they are saved first,
// or the switch is refused.
TEST(OpenStores, PreviousLibrarysWaitingChangesAreKept) {
    Fixture f;
    f.add_photos(2);
    f.files->fail_append = true;
    ASSERT_FALSE(f.rate(1, 3));
    // With both writes failing, the old library has no way left to save its change, so the switch
    // must be refused.
    f.files->fail_snapshot = true;

    auto next = std::make_shared<MemFiles>();
    // Opening takes over the two stores, so a new pair is made for each attempt, over the same
    // files.
    const auto switch_to = [&] {
        return zorva::engine::LibraryFiles{f.s}.open_stores(
            library::LibraryStores{"/next", std::make_unique<MemStore>(next), std::make_unique<MemStore>(next), false},
            false, std::nullopt);
    };
    const auto refused = switch_to();
    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().get_if<EngineError::NotSaved>()) << refused.error().message();
    EXPECT_THAT(refused.error().message(), HasSubstr(std::string(DISK_FULL) + "; snapshot: "));
    EXPECT_EQ(f.s.library.storage->folder, "/memory");
    EXPECT_EQ(f.s.library.queued.size(), 1u);
    // Still empty after the refusal: the old library's changes are dealt with before anything is
    // written to the new one.
    EXPECT_TRUE(next->files.empty());

    // The append still fails, the snapshot works now: the switch goes through and the
    // change is in the library left.
    f.files->fail_snapshot = false;
    zorva::base::log::Capture log;
    ASSERT_TRUE(switch_to());
    EXPECT_EQ(f.s.library.storage->folder, "/next");
    EXPECT_TRUE(f.s.library.queued.empty());
    EXPECT_THAT(log.lines(), Contains(HasSubstr("library: 1 queued change(s) saved in the closing snapshot")));
    f.files->fail_append = false;
    // The session has moved on to `next`, but reopened() reads the first library's files, where
    // the closing snapshot put the rating.
    EXPECT_EQ(f.rating_in(f.reopened(), 1), 3);
}

TEST(OpenStores, OpenInteractionEndsAsOneStepBeforeTheSwitch) {
    Fixture f;
    f.add_photos(1);
    f.s.library.view.active = samples::zm::PhotoId{1};
    ASSERT_TRUE(zorva::engine::DevelopEdits{f.s}.begin_interaction("Exposure"));
    // Copies the develop settings, so that the edit reaches the catalog through set_develop and
    // not by changing the stored document in place.
    auto doc = *f.s.library.catalog.find_photo(samples::zm::PhotoId{1})->develop;
    doc.light.exposure = 1.5;
    ASSERT_TRUE(zorva::engine::DevelopEdits{f.s}.set_develop(samples::zm::PhotoId{1}, doc, "Exposure"));
    auto next = std::make_shared<MemFiles>();
    ASSERT_TRUE(zorva::engine::LibraryFiles{f.s}.open_stores(
        library::LibraryStores{"/next", std::make_unique<MemStore>(next), std::make_unique<MemStore>(next), false},
        false, std::nullopt));
    EXPECT_FALSE(f.s.library.interaction);
    const auto other = f.reopened();
    // Read from the library that was left: the open interaction's exposure was committed and
    // written there before the new library took its place.
    EXPECT_EQ(other.library.catalog.find_photo(samples::zm::PhotoId{1})->develop->light.exposure, 1.5);
}

TEST(Library, ReportAndWarningsWithoutALibrary) {
    Session s;
    const auto report = zorva::engine::LibraryStatus{s}.loaded_report();
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().message(), "library closed while opening");
    EXPECT_TRUE(zorva::engine::LibraryFiles{s}.take_library_warnings().empty());
    EXPECT_FALSE(zorva::engine::LibraryStatus{s}.unsaved());
    // With no library there is nothing to write or close, and both calls count that as success and
    // not as an error.
    EXPECT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    EXPECT_TRUE(zorva::engine::LibraryFiles{s}.close_library());
}

}  // namespace
