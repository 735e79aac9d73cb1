// Opening a library: new folders, replay, skipped and refused records, torn and damaged
// logs, snapshots of other versions.

#include <fmt/format.h>

#include "journal_samples.h"
#include "zorva/catalog/journal/snapshot.h"

namespace {

using namespace zorva_test;
using zorva::base::log::Capture;

// Compared byte for byte, line feed included, with what opening an empty folder writes. Some
// failure tests also use it as a valid starting file at seq 0, so that nothing needs upgrading.
const std::string EMPTY_SNAPSHOT =
    R"({"format":"brennil-catalog","version":9,"seq":0,"catalog":{"photos":{},"albums":{},"next_photo":1,"next_album":1,"next_stack":1}})"
    "\n";

TEST(JournalOpen, ANewFolderGetsAnEmptySnapshotAndNoLog) {
    auto disk = std::make_shared<Disk>();
    auto opened = open_ok(disk);
    EXPECT_TRUE(opened.report.new_library);
    EXPECT_EQ(opened.catalog, zc::Catalog());
    // The whole map is compared, so a `catalog.log` created too early would fail here, as would a
    // leftover temporary file.
    EXPECT_EQ(disk->durable_files(), (std::map<std::string, std::string>{{"catalog.snap", EMPTY_SNAPSHOT}}));
    EXPECT_EQ(opened.journal.seq(), 0u);
}

TEST(JournalOpen, ANewLibrarysSnapshotThatCantBeWrittenIsOnlyAWarning) {
    auto disk = std::make_shared<Disk>();
    // Fails each write, whatever the file. Opening must still succeed, because an empty library
    // has nothing to lose yet. The expected message names `catalog.snap.tmp`, as the snapshot is
    // written under that temporary name first.
    disk->fail_if = [](Step s, const std::string&) { return s == Step::Write; };
    Capture capture;
    auto opened = open_ok(disk);
    EXPECT_TRUE(opened.report.new_library);
    EXPECT_TRUE(logged(capture, "catalog: can't write the new library's snapshot: injected write failure on "
                                "catalog.snap.tmp"))
        << joined(capture);
}

// A missing snapshot beside an existing log counts as format version 0. All 30 records are
// replayed from an empty catalog, then the result is saved as a snapshot at seq 30 and the log is
// emptied but not removed. The journal therefore ends with `seq()` and `snapshot_seq()` equal.
TEST(JournalOpen, ALogWithoutASnapshotReplaysFromOneAndIsUpgraded) {
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.log", log_of(30));
    Capture capture;
    auto opened = open_ok(disk);
    EXPECT_EQ(opened.catalog, state_after(30));
    EXPECT_EQ(opened.catalog.op_count(), 0u);
    EXPECT_EQ(opened.report.replayed, 30u);
    EXPECT_EQ(opened.report.upgraded_from, std::optional<std::uint32_t>(0));
    EXPECT_TRUE(logged(capture, "catalog: upgraded from format v0 to v9")) << joined(capture);
    EXPECT_EQ(disk->durable_files().at("catalog.snap"), snapshot_of(30, state_after(30)));
    EXPECT_EQ(disk->durable_files().at("catalog.log"), "");
    EXPECT_EQ(opened.journal.seq(), 30u);
    EXPECT_EQ(opened.journal.snapshot_seq(), 30u);
}

TEST(JournalOpen, RecordsAlreadyInTheSnapshotAreSkipped) {
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.snap", snapshot_of(25, state_after(25)));
    // Records 23 to 30.
    std::string log = log_of(30);
    // `log_of(22)` is a prefix of `log_of(30)`, so cutting off its length leaves 8 whole records.
    // The snapshot stands at 25: records 23, 24 and 25 are skipped and 26 to 30 are replayed, 3 +
    // 5 = 8.
    log = log.substr(log_of(22).size());
    disk->put("catalog.log", log);
    auto opened = open_ok(disk);
    EXPECT_EQ(opened.report.snapshot_seq, 25u);
    EXPECT_EQ(opened.report.skipped, 3u);
    EXPECT_EQ(opened.report.replayed, 5u);
    EXPECT_EQ(opened.journal.seq(), 30u);
    // Counts what is in the file, skipped records included, not just the 5 that were replayed. The
    // log is not rewritten to drop the skipped ones, as the last check shows.
    EXPECT_EQ(opened.journal.log_records(), 8u);
    EXPECT_EQ(opened.journal.log_bytes(), log.size());
    EXPECT_EQ(opened.catalog, state_after(30));
    EXPECT_FALSE(opened.report.upgraded_from);
    EXPECT_EQ(disk->durable_files().at("catalog.log"), log);
}

TEST(JournalOpen, ALastRecordWithoutItsLineFeedIsReplayedAndGetsOne) {
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.snap", snapshot_of(0, zc::Catalog()));
    std::string log = log_of(3);
    // Removes only the line feed, so the record's text and checksum are still whole and nothing
    // counts as torn. Opening has to add the missing byte on disk, or the next append would
    // continue on the same line. `log_bytes()` includes the added byte.
    log.pop_back();
    disk->put("catalog.log", log);
    auto opened = open_ok(disk);
    EXPECT_EQ(opened.report.replayed, 3u);
    EXPECT_EQ(opened.report.torn_bytes, 0u);
    EXPECT_EQ(disk->durable_files().at("catalog.log"), log_of(3));
    EXPECT_EQ(opened.journal.log_bytes(), log_of(3).size());
}

TEST(JournalOpen, BlankLinesAndCarriageReturnsAreIgnored) {
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.snap", snapshot_of(0, zc::Catalog()));
    const std::string a = zjn::encode_record(1, add_photo(1));
    const std::string b = zjn::encode_record(2, rate(1, 4));
    // Covers lines that are empty or hold only spaces, tabs or carriage returns, and records
    // followed by one or two carriage returns. None of these adds to `log_records()` or to the
    // torn bytes, so a log whose line ends were changed still opens.
    disk->put("catalog.log", "\n  \t\n" + a + "\r\r\n\r\n" + b + "\r\n   \n");
    auto opened = open_ok(disk);
    EXPECT_EQ(opened.report.replayed, 2u);
    EXPECT_EQ(opened.journal.log_records(), 2u);
    EXPECT_EQ(opened.report.torn_bytes, 0u);
    EXPECT_EQ(opened.catalog.photo(zmo::PhotoId{1})->rating, 4);
}

TEST(JournalOpen, RefusedRecordsUseTheirNumbersAndAreReportedOneByOne) {
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.snap", snapshot_of(0, zc::Catalog()));
    // Record 2 rates photo 9, which doesn't exist. It is readable and in order, so it is a refused
    // command and not damage: it counts as failed, still uses up number 2, and record 3 follows
    // without a gap. Hence 2 replayed, 1 failed and seq 3.
    disk->put("catalog.log", zjn::encode_record(1, add_photo(1)) + "\n" + zjn::encode_record(2, rate(9, 2)) + "\n" +
                                 zjn::encode_record(3, rate(1, 5)) + "\n");
    Capture capture;
    auto opened = open_ok(disk);
    EXPECT_EQ(opened.report.replayed, 2u);
    EXPECT_EQ(opened.report.failed, 1u);
    EXPECT_EQ(opened.journal.seq(), 3u);
    EXPECT_EQ(opened.catalog.photo(zmo::PhotoId{1})->rating, 5);
    EXPECT_TRUE(logged(capture, "catalog log: record 2 was refused and left out: no such photo PhotoId(9)"))
        << joined(capture);
}

TEST(JournalOpen, AHalfWrittenRecordBeforeACompleteOneInTheSameLineIsSkipped) {
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.snap", snapshot_of(0, zc::Catalog()));
    const std::string one = zjn::encode_record(1, add_photo(1));
    // The first 20 bytes of a record numbered 2, as a write that stopped midway would leave them.
    // The complete record after it has the same number, since the failed one never took effect.
    // The ratings differ on purpose: ending at 2 and not 3 shows which of the two was applied.
    const std::string torn = zjn::encode_record(2, rate(1, 3)).substr(0, 20);
    const std::string two = zjn::encode_record(2, rate(1, 2));
    disk->put("catalog.log", one + "\n" + torn + two + "\n");
    Capture capture;
    auto opened = open_ok(disk);
    EXPECT_EQ(opened.report.partial_records, 1u);
    EXPECT_EQ(opened.report.replayed, 2u);
    EXPECT_EQ(opened.catalog.photo(zmo::PhotoId{1})->rating, 2);
    EXPECT_TRUE(logged(capture, "catalog log: skipped a partial record (20 bytes) left by a failed write"))
        << joined(capture);
}

// Every cut of the log is tried; the cuts are shared out among CUT_PARTS tests that ctest runs at once.
constexpr std::size_t CUT_PARTS = 8;

// The parameter is the zero-based index of the share of cuts, from 0 to CUT_PARTS - 1.
class JournalCut : public ::testing::TestWithParam<std::size_t> {};

TEST_P(JournalCut, ALogCutAtAnyByteReopensToTheWholeRecordsBeforeTheCut) {
    // Four photos, then ratings and flags, the sixth command of three operations: every kind
    // of record, in a log short enough to reopen at each of its bytes.
    constexpr std::uint64_t PHOTOS = 4, N = 9;
    const std::string log = log_of(N, PHOTOS);
    const std::size_t part = GetParam();
    // There are `log.size() + 1` cuts, as both the empty and the complete log are tried.
    // Multiplying before dividing makes each part end where the next begins, with no cut lost or
    // repeated. With 1000 bytes there are 1001 cuts: part 0 takes 0 to 124 and part 7 takes 875 to
    // 1000.
    const std::size_t first_cut = (log.size() + 1) * part / CUT_PARTS;
    const std::size_t end_cut = (log.size() + 1) * (part + 1) / CUT_PARTS;
    std::vector<zc::Catalog> states;
    std::vector<std::string> logs;
    // Runs to N + 1 because a log kept whole has N records, and the append at the end of the loop
    // is then compared with `logs[N + 1]`.
    for (std::uint64_t k = 0; k <= N + 1; ++k) {
        states.push_back(state_after(k, PHOTOS));
        logs.push_back(log_of(k, PHOTOS));
    }
    // Whole records within the first `cut` bytes (a last one may lack its line feed).
    const auto records_within = [&](std::size_t cut) {
        // Relies on each log being a prefix of the next. If `logs[1]` has 100 bytes, a cut at 99
        // keeps record 1, as only its line feed is missing, while a cut at 98 keeps none.
        std::uint64_t k = 0;
        while (k < N && logs[k + 1].size() - 1 <= cut) ++k;
        return k;
    };
    for (std::size_t cut = first_cut; cut < end_cut; ++cut) {
        auto disk = std::make_shared<Disk>();
        disk->put("catalog.snap", snapshot_of(0, zc::Catalog()));
        disk->put("catalog.log", log.substr(0, cut));
        auto opened = open_ok(disk);
        const std::uint64_t k = records_within(cut);
        ASSERT_EQ(opened.journal.seq(), k) << "cut at " << cut;
        ASSERT_EQ(opened.catalog, states[k]) << "cut at " << cut;
        const std::string& kept = logs[k];
        // The file on disk must already be repaired when opening returns: a torn tail is gone and
        // a missing line feed is there, so both cases end as exactly `logs[k]`.
        ASSERT_EQ(disk->durable_files().at("catalog.log"), kept) << "cut at " << cut;
        ASSERT_EQ(opened.journal.log_bytes(), kept.size());
        ASSERT_FALSE(opened.report.damaged_copy);
        // If `logs[1]` has 100 bytes and record 2 is longer than 30, a cut at 130 keeps 100 bytes
        // and reports 30 as torn. At 99 the kept log is longer than the cut, because the line feed
        // is added, and nothing is torn. With no whole record, `kept` is empty and the reported
        // length is the cut itself.
        const std::size_t torn = cut > kept.size() ? cut - kept.size() : 0;
        ASSERT_EQ(opened.report.torn_bytes, cut == kept.size() - 1 ? 0 : torn) << "cut at " << cut;
        // The log goes on from there.
        ASSERT_TRUE(opened.journal.append(command(k, PHOTOS)));
        // `command(k)` becomes record k + 1. An exact match shows that the append starts right
        // after the repaired end, with no stray bytes or joined lines between.
        ASSERT_EQ(disk->durable_files().at("catalog.log"), logs[k + 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, JournalCut, ::testing::Range(std::size_t{0}, CUT_PARTS),
                         [](const auto& info) {
                             // Names count from one, as in `part1of8`. GoogleTest needs each name
                             // to be unique and accepts only letters, digits and underscores,
                             // which is why no slash or dash is used.
                             return "part" + std::to_string(info.param + 1) + "of" + std::to_string(CUT_PARTS);
                         });

TEST(JournalOpen, ATornTailIsCutWithAWarningNamingItsLength) {
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.snap", snapshot_of(0, zc::Catalog()));
    // The unfinished text has 12 bytes and the two line feeds after it count too, which gives the
    // 14 reported. Blank lines after a torn record go with it and don't turn it into damage in the
    // middle of the log.
    disk->put("catalog.log", log_of(2) + "{\"seq\":3,\"cr\n\n");
    Capture capture;
    auto opened = open_ok(disk);
    EXPECT_EQ(opened.report.torn_bytes, 14u);
    EXPECT_TRUE(logged(capture, "catalog log: dropped a torn final record (14 bytes)")) << joined(capture);
    EXPECT_EQ(disk->durable_files().at("catalog.log"), log_of(2));
}

// Separates the two ways a bad record is treated. With no readable record after it, the line is
// cut off as a torn tail. With readable records after it, cutting would lose them without trace,
// so the complete log is set aside first. In both cases replay stops before the bad record, and
// later ones are not applied even though they can be read.
TEST(JournalOpen, OneFlippedByteInAnyRecordKeepsEverythingBeforeIt) {
    constexpr std::uint64_t N = 12;
    const std::string log = log_of(N);
    for (std::uint64_t bad = 0; bad < N; ++bad) {
        // `bad` counts from zero, so it is also the number of good records before the damaged one,
        // whose own number is `bad + 1`. `start` is the offset of its first byte and `line_end`
        // that of its line feed.
        const std::size_t start = log_of(bad).size();
        const std::size_t line_end = log_of(bad + 1).size() - 1;
        // A byte in the middle of the operation text.
        const std::size_t op_start = log.find(",\"op\":", start) + 6;
        std::string damaged = log;
        // Changes one bit halfway through the operation, which the checksum covers. The record's
        // number stays intact, so the failure can't come from the numbering.
        damaged[(op_start + line_end) / 2] ^= 0x04;
        auto disk = std::make_shared<Disk>();
        disk->put("catalog.snap", snapshot_of(0, zc::Catalog()));
        disk->put("catalog.log", damaged);
        Capture capture;
        auto opened = open_ok(disk);
        ASSERT_EQ(opened.catalog, state_after(bad)) << "record " << bad + 1;
        ASSERT_EQ(opened.journal.seq(), bad);
        auto files = disk->durable_files();
        if (bad + 1 == N) {
            // Nothing readable after it: a torn tail.
            EXPECT_EQ(files.at("catalog.log"), log_of(bad));
            // The complete bad line counts as torn, its line feed included, and not only the bytes
            // from the flipped one on.
            EXPECT_EQ(opened.report.torn_bytes, log.size() - start);
            EXPECT_FALSE(opened.report.damaged_copy);
            continue;
        }
        // The suffix is the last operation recovered, not the number of the bad record: damage in
        // record 4 gives `catalog.log.damaged-3`.
        const std::string copy = "catalog.log.damaged-" + std::to_string(bad);
        EXPECT_EQ(opened.report.damaged_copy, std::optional<std::string>(copy));
        EXPECT_EQ(files.at(copy), damaged);
        EXPECT_EQ(files.at("catalog.log"), "");
        // The recovered state moves into a snapshot and the log starts empty, so the next opening
        // won't meet the same damage again.
        EXPECT_EQ(files.at("catalog.snap"), snapshot_of(bad, state_after(bad)));
        // The byte in the message is where the damaged line starts, not the flipped byte itself.
        EXPECT_TRUE(logged(capture, fmt::format("catalog log damaged at byte {}; kept as {}; state recovered up to op {}",
                                                start, copy, bad)))
            << joined(capture);
    }
}

TEST(JournalOpen, ASecondRecoveryNeverOverwritesTheFirstCopy) {
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.snap", snapshot_of(0, zc::Catalog()));
    // The readable records after the first line make this damage and not a torn tail. Nothing
    // before it can be replayed, so recovery stops at op 0.
    const std::string damaged = "garbage\n" + log_of(2);
    disk->put("catalog.log", damaged);
    EXPECT_EQ(open_ok(disk).report.damaged_copy, std::optional<std::string>("catalog.log.damaged-0"));
    // Damage at the very start again, so this recovery also stops at op 0 and wants the name that
    // the first copy holds. It has to take the suffix `-2` instead. The texts differ so that an
    // overwritten copy would show.
    const std::string again = "more garbage\n" + log_of(1);
    disk->put("catalog.log", again);
    EXPECT_EQ(open_ok(disk).report.damaged_copy, std::optional<std::string>("catalog.log.damaged-0-2"));
    auto files = disk->durable_files();
    EXPECT_EQ(files.at("catalog.log.damaged-0"), damaged);
    EXPECT_EQ(files.at("catalog.log.damaged-0-2"), again);
}

TEST(JournalOpen, AGapInTheNumbersIsDamage) {
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.snap", snapshot_of(0, zc::Catalog()));
    // Both later records are readable and have good checksums, but 3 comes where 2 is expected.
    // Replaying them would apply changes on top of a state that lacks one, so replay stops at 1
    // and the rating stays 0.
    const std::string log = zjn::encode_record(1, add_photo(1)) + "\n" + zjn::encode_record(3, rate(1, 1)) + "\n" +
                            zjn::encode_record(4, rate(1, 2)) + "\n";
    disk->put("catalog.log", log);
    auto opened = open_ok(disk);
    EXPECT_EQ(opened.journal.seq(), 1u);
    EXPECT_EQ(opened.report.damaged_copy, std::optional<std::string>("catalog.log.damaged-1"));
    EXPECT_EQ(opened.catalog.photo(zmo::PhotoId{1})->rating, 0);
}

// A record whose checksum is right but whose operation name is unknown here. The good checksum
// matters: with a bad one the line would count as damage and not as a change from a newer version.
std::string newer_record(std::uint64_t seq) {
    const std::string op = R"({"op":"setSparkle","id":7})";
    return "{\"seq\":" + std::to_string(seq) + ",\"crc\":" + std::to_string(zjn::crc32_of(op)) + ",\"op\":" + op + "}";
}

const std::string NEWER_PREFIX = "this library was written by a newer version of Kelvara Zorva (";
const std::string NEWER_SUFFIX = "); update Kelvara Zorva to open it. The library was left unchanged.";

// `name` becomes the test's name, and `message` is the complete error text. An empty `snap` means
// no snapshot file at all, while an empty `log` still creates an empty log.
struct Refusal {
    const char* name;
    std::string snap;
    std::string log;
    std::string message;
};

class JournalRefusesToOpen : public ::testing::TestWithParam<Refusal> {};

TEST_P(JournalRefusesToOpen, LeavingBothFilesByteIdentical) {
    const auto& c = GetParam();
    auto disk = std::make_shared<Disk>();
    if (!c.snap.empty()) disk->put("catalog.snap", c.snap);
    disk->put("catalog.log", c.log);
    const auto before = disk->durable_files();
    auto r = zjn::Journal::open(store_on(disk));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    // Checks both views of the disk, so a change that was written but not yet made durable would
    // fail as well. Repairs and upgrades must therefore wait until the library is known to be
    // readable.
    EXPECT_EQ(disk->files(), before);
    EXPECT_EQ(disk->durable_files(), before);
}

// The first argument is the raw text of the leading fields without the opening brace, so a case
// can give any tag, version or number.
std::string snap_with(const std::string& head_and_seq, const std::string& catalog_text) {
    return "{" + head_and_seq + ",\"catalog\":" + catalog_text + "}\n";
}

// Has no `next_stack`, unlike the catalog in EMPTY_SNAPSHOT. It is used just in files that must be
// refused.
const std::string EMPTY_CATALOG = R"({"photos":{},"albums":{},"next_photo":1,"next_album":1})";

// Version10 has a catalog that isn't even an object, so the version must be judged before the
// catalog is read. The format tag is compared with case. 9223372036854775808 is 2^63, one above
// the largest seq accepted. In the log, an unknown change with a good checksum stops the opening
// even where readable records follow it. It does so even after damage: the junk line alone would
// lead to recovery, but record 7 further on shows a newer version at work, so nothing may be
// rewritten.
INSTANTIATE_TEST_SUITE_P(
    Cases, JournalRefusesToOpen,
    ::testing::Values(
        Refusal{"Version10", snap_with(R"("format":"brennil-catalog","version":10,"seq":0)", "[1,2]"), log_of(2),
                NEWER_PREFIX + "catalog.snap is catalog format v10; this version reads catalog format v9 and older" +
                    NEWER_SUFFIX},
        Refusal{"FormatTagInOtherCase", snap_with(R"("format":"Brennil-Catalog","version":9,"seq":0)", EMPTY_CATALOG),
                "",
                "corrupt catalog data: catalog.snap: not a Kelvara Zorva catalog (format \"Brennil-Catalog\")"},
        Refusal{"SeqOutOfRange",
                snap_with(R"("format":"brennil-catalog","version":9,"seq":9223372036854775808)", EMPTY_CATALOG), "",
                "corrupt catalog data: catalog.snap: seq 9223372036854775808 is out of range"},
        Refusal{"NewerChangeInTheLog", "", log_of(2) + newer_record(3) + "\n" + zjn::encode_record(4, rate(1, 1)) + "\n",
                NEWER_PREFIX +
                    "catalog.log record 3 holds a change this version doesn't know; this version reads catalog "
                    "format v9 and older" +
                    NEWER_SUFFIX},
        Refusal{"NewerChangeAfterDamage", "", log_of(2) + "junk\n" + log_of(1) + newer_record(7) + "\n",
                NEWER_PREFIX +
                    "catalog.log record 7 holds a change this version doesn't know; this version reads catalog "
                    "format v9 and older" +
                    NEWER_SUFFIX}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JournalOpen, SnapshotReadingErrorsNameTheFile) {
    struct Case {
        std::string snap;
        std::string starts;
    };
    // The last two cases, text after the closing brace and an empty file, fix just the part of the
    // message that names the file. An empty snapshot is an error, unlike a missing one, and must
    // not be taken for a new library.
    const Case cases[] = {
        {"{\"format\":\"brennil-catalog\",\"version\":9,\"seq\":0,\"catalog\":{\"photos\":{}}}\n",
         "corrupt catalog data: catalog.snap: missing field `albums`"},
        {"{\"version\":9,\"seq\":0}\n", "corrupt catalog data: catalog.snap: missing field `format`"},
        {"{\"format\":\"brennil-catalog\",\"version\":9,\"version\":9}", "corrupt catalog data: catalog.snap: duplicate field `version`"},
        {"{\"format\":\"brennil-catalog\",\"version\":9,\"seq\":0,\"catalog\":" + EMPTY_CATALOG + "} x",
         "corrupt catalog data: catalog.snap: "},
        {"", "corrupt catalog data: catalog.snap: "},
    };
    for (const auto& c : cases) {
        auto disk = std::make_shared<Disk>();
        disk->put("catalog.snap", c.snap);
        auto r = zjn::Journal::open(store_on(disk));
        ASSERT_FALSE(r) << c.snap;
        EXPECT_TRUE(r.error().message().starts_with(c.starts)) << r.error().message();
        EXPECT_EQ(disk->durable_files().at("catalog.snap"), c.snap);
    }
}

TEST(JournalOpen, OlderVersionsAreReadAndRewrittenAsTheCurrentOne) {
    const zc::Catalog five = state_after(5);
    for (std::uint32_t version = 0; version <= 9; ++version) {
        auto disk = std::make_shared<Disk>();
        disk->put("catalog.snap", snapshot_of(5, five, version));
        // Leaves records 6 and 7, which follow directly on the snapshot at 5.
        disk->put("catalog.log", log_of(7).substr(log_of(5).size()));
        auto opened = open_ok(disk);
        EXPECT_EQ(opened.catalog, state_after(7));
        if (version == 9) {
            EXPECT_FALSE(opened.report.upgraded_from);
            // The current version is left alone: the snapshot stays at 5 even though two records
            // were replayed. Older ones are rewritten at 7, after the replay, and their log is
            // emptied.
            EXPECT_EQ(disk->durable_files().at("catalog.snap"), snapshot_of(5, five, 9));
        } else {
            EXPECT_EQ(opened.report.upgraded_from, std::optional<std::uint32_t>(version));
            EXPECT_EQ(disk->durable_files().at("catalog.snap"), snapshot_of(7, state_after(7)));
            EXPECT_EQ(disk->durable_files().at("catalog.log"), "");
        }
    }
}

TEST(JournalOpen, ARepairedSnapshotReportsEachRepair) {
    std::string snap = snapshot_of(1, state_after(1));
    // The photo filed under 1 says it is photo 5.
    const auto at = snap.find("\"id\":1");
    ASSERT_NE(at, std::string::npos);
    // The key wins over the `id` inside: the photo stays filed under 1 and its `id` is set back to
    // 1. The repair is reported and the opening goes on, where other faults in a snapshot make it
    // fail.
    snap.replace(at, 6, "\"id\":5");
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.snap", snap);
    Capture capture;
    auto opened = open_ok(disk);
    EXPECT_EQ(opened.report.repairs, std::vector<std::string>{"photo 5 was filed as 1"});
    EXPECT_TRUE(logged(capture, "catalog.snap: photo 5 was filed as 1")) << joined(capture);
    EXPECT_EQ(opened.catalog.photo(zmo::PhotoId{1})->id, zmo::PhotoId{1});
}

TEST(JournalOpen, TheLargestSnapshotNumberIsAccepted) {
    auto disk = std::make_shared<Disk>();
    // 2^63 - 1, the upper limit; the SeqOutOfRange case above is one more and is refused.
    disk->put("catalog.snap", snapshot_of(9223372036854775807ull, zc::Catalog()));
    auto opened = open_ok(disk);
    EXPECT_EQ(opened.journal.seq(), 9223372036854775807ull);
}

TEST(JournalOpen, UnreadableFilesFailWithAStorageError) {
    for (const char* name : {"catalog.snap", "catalog.log"}) {
        auto disk = std::make_shared<Disk>();
        disk->put("catalog.snap", EMPTY_SNAPSHOT);
        // A file that exists but can't be read must not be treated as missing. That would open a
        // library without its snapshot or without the latest changes in its log.
        disk->fail_if = [name](Step s, const std::string& n) { return s == Step::Read && n == name; };
        auto r = zjn::Journal::open(store_on(disk));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), std::string("catalog storage: injected read failure on ") + name);
    }
}

TEST(JournalOpen, RecoveryStepsThatFailStopTheOpening) {
    // Cutting a torn tail fails.
    auto torn = std::make_shared<Disk>();
    torn->put("catalog.snap", EMPTY_SNAPSHOT);
    torn->put("catalog.log", log_of(1) + "{\"seq\":2");
    // Opening can't go on with the tail still in place, because the next append would land after
    // the torn bytes.
    torn->fail_if = [](Step s, const std::string&) { return s == Step::Truncate; };
    auto r = zjn::Journal::open(store_on(torn));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "catalog storage: injected truncate failure on catalog.log");
    EXPECT_EQ(torn->durable_files().at("catalog.log"), log_of(1) + "{\"seq\":2");

    // Writing the damaged copy fails.
    auto damaged = std::make_shared<Disk>();
    damaged->put("catalog.snap", EMPTY_SNAPSHOT);
    damaged->put("catalog.log", "junk\n" + log_of(1));
    // Matching by prefix also catches the temporary name that the copy is first written under. The
    // log must stay as it was when this fails, as it is still the only place that holds the
    // damaged data.
    damaged->fail_if = [](Step s, const std::string& n) { return s == Step::Write && n.starts_with("catalog.log.damaged"); };
    r = zjn::Journal::open(store_on(damaged));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "catalog storage: injected write failure on catalog.log.damaged-0.tmp");
    EXPECT_EQ(damaged->durable_files().at("catalog.log"), "junk\n" + log_of(1));
}

}  // namespace
