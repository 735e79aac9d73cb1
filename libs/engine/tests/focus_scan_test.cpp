// The background focus-point scan over Sony maker-note files: candidates, paces, batches and
// their commits, the library followed, the scanned-photos file, refusals and the budget of
// bytes read per file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "focus_fixtures.h"
#include "in_child.h"
#include "zorva/base/log_capture.h"
#include "shared_tools.h"
#include "zorva/engine/library/focus_scan.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/fsx/sweep.h"
#include "zorva/json/value_dump.h"
#include "zorva/meta/focus_read.h"

namespace focus_scan_tests {
namespace {

namespace fs = std::filesystem;
namespace fsn = zorva::engine::focus_scan;
namespace zm = zorva::catalog::model;
namespace mt = zorva::meta::testing;
using Json = nlohmann::json;
using zorva::engine::Session;

constexpr auto LE = zorva::tiff::ByteOrder::Little;

// A Sony ILCE-1 file with a focus point, or (with `point` off) one whose note has none.
mt::Bytes sony_file(bool point, std::size_t strip_bytes = 0) {
    mt::SonyShot shot;
    if (point)
        shot.note = {mt::byte_entry(0x201B, 3), mt::byte_entry(0x201C, 3),
                     mt::short_entry(LE, 0x2027, {6000, 4000, 1500, 1000})};
    else
        shot.note = {mt::byte_entry(0x201B, 3)};
    shot.strip_bytes = strip_bytes;
    return mt::sony_tiff(shot);
}

// Pumps until no job runs (at most ten seconds).
Json pump_until_done(Session& s) {
    Json out;
    for (int i = 0; i < 2000; ++i) {
        out = fsn::pump(s, {{"pace", "normal"}});
        if (!out["active"].get<bool>()) return out;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // ADD_FAILURE does not stop the test; the last answer is returned, so the caller's own checks
    // run on it as well.
    ADD_FAILURE() << "the scan never finished: " << zorva::json::dump_text(out);
    return out;
}

// Each test works on a real library in one temporary folder and on photo files in another, with no
// job started until it calls pump or a command. Keeping the folders apart lets a test list the
// photos folder without meeting the library's own files.
class FocusScan : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running on a session without a library.
    void SetUp() override { ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(library.path(), false)); }

    // A photo of a supported camera whose file is `name` in the photos folder.
    void add(std::uint64_t id, const std::string& name, std::string camera = "SONY ILCE-1") {
        auto p = samples::photo(id);
        p.source = zm::Source::file((photos / name).string());
        p.file_name = name;
        p.meta.camera = std::move(camera);
        samples::add(s, std::move(p));
    }
    void add_file(std::uint64_t id, const std::string& name, const mt::Bytes& bytes) {
        zorva_test::write_file(photos / name, bytes);
        add(id, name);
    }
    // Dereferences without a check, so the id must be in the catalog.
    const zm::Photo& photo(std::uint64_t id) const { return *s.library.catalog.find_photo(zm::PhotoId{id}); }

    // Declared before the session, so both folders are still there when the session is destroyed.
    zorva_test::TempDir library, photos;
    std::unique_ptr<Session> session = std::make_unique<Session>(Session().with_fs());
    // Bound to *session, so it has to be declared after it: members are initialised in the order
    // of declaration.
    Session& s = *session;
};

TEST_F(FocusScan, CandidatesAreUnreadSupportedFilesInPathOrder) {
    add(1, "b.arw");
    add(2, "a.JPG");
    add(3, "c.jpeg");
    add(4, "d.cr3");                      // not a format read
    add(5, "e.arw", "Canon EOS R5");      // not a camera read
    add(6, "f.arw");
    add(7, "g.arw");
    add(8, "h.arw");
    // Photo 6 already has a point, which makes it no candidate even when it is named.
    auto with_point = photo(6);
    with_point.meta.focus = zorva::meta::focus::FocusPoint{};
    ASSERT_TRUE(s.library.catalog.apply(zorva::catalog::ops::SetMeta{zm::PhotoId{6}, with_point.meta}));
    auto gone = photo(7);
    ASSERT_TRUE(s.library.catalog.apply(zorva::catalog::ops::SetDeleted{zm::PhotoId{7}, true}));
    // Must come before the insert below: taking up a library loads that library's own list of
    // scanned photos, which would replace what was inserted.
    fsn::follow_library(s);
    s.focus_scan.scanned.insert(zm::PhotoId{8});
    const auto paths = [](const auto& list) {
        std::vector<std::pair<std::uint64_t, std::string>> out;
        for (const auto& [id, path] : list) out.emplace_back(id.value, fs::path(path).filename().string());
        return out;
    };
    using List = std::vector<std::pair<std::uint64_t, std::string>>;
    // Ordered by path and not by id, and the ending is compared without regard to case, since
    // a.JPG is taken.
    EXPECT_EQ(paths(fsn::candidates(s, std::nullopt)), (List{{2, "a.JPG"}, {1, "b.arw"}, {3, "c.jpeg"}}));
    // Named photos are read again although looked at, each once; a point already read stays.
    const std::vector<zm::PhotoId> ids{zm::PhotoId{8}, zm::PhotoId{1}, zm::PhotoId{8}, zm::PhotoId{6}, zm::PhotoId{42}};
    // 8 is named twice and comes once, 6 has its point, and 42 is no photo of the catalog. The
    // result is in path order, not in the order of the ids given.
    EXPECT_EQ(paths(fsn::candidates(s, ids)), (List{{1, "b.arw"}, {8, "h.arw"}}));
}

TEST_F(FocusScan, ARunStoresPointsRemembersPhotosWithoutAndRetriesUnreadable) {
    add_file(1, "found.arw", sony_file(true));
    add_file(2, "none.arw", sony_file(false));
    add(3, "missing.arw");
    // A FIFO without a writer would block a plain open for reading, so the run ending at all shows
    // that the reader does not wait on it.
    ASSERT_EQ(::mkfifo((photos / "pipe.arw").c_str(), 0600), 0);
    add(4, "pipe.arw");
    // Remembered to show that storing points adds no undo step: the scan is not an edit the user
    // made.
    const auto undo_before = s.library.stacks.undo.size();
    const auto out = pump_until_done(s);
    ASSERT_TRUE(out["last"].is_object()) << zorva::json::dump_text(out);
    const auto& last = out["last"];
    EXPECT_EQ(last["total"], 4);
    EXPECT_EQ(last["done"], 4);
    EXPECT_EQ(last["found"], 1);
    EXPECT_EQ(last["none"], 1);
    EXPECT_EQ(last["unavailable"], 2);  // the FIFO did not hold the reader
    EXPECT_EQ(last["cancelled"], false);
    EXPECT_GT(last["bytesRead"].get<std::uint64_t>(), 0u);
    // Only photo 2 counts as looked at. Photo 1 has its point, which already keeps it out of later
    // scans, and the two unreadable files must be tried again.
    EXPECT_EQ(out["lookedAt"], 1);
    ASSERT_TRUE(photo(1).meta.focus);
    EXPECT_FALSE(photo(2).meta.focus);
    EXPECT_EQ(s.library.stacks.undo.size(), undo_before);
    // The file holds the header and the one photo read without a point.
    std::string want = "BNFP";
    want += '\x01';
    // The two bytes are the length of the tag, 12, low byte first. The explicit sizes here and
    // below keep the zero bytes, at which a plain literal would end.
    want += std::string("\x0c\x00", 2) + "sony-focus-1";
    // The id of photo 2 in eight bytes, low byte first.
    want += std::string("\x02\x00\x00\x00\x00\x00\x00\x00", 8);
    EXPECT_EQ(zorva_test::read_text(library / "focus-scanned.bin"), want);
    // Started once per opening: the unreadable ones wait for a command.
    EXPECT_EQ(fsn::pump(s, {})["active"], false);
    const auto again = fsn::read_points(s, {{"wait", true}});
    ASSERT_TRUE(again) << again.error().message();
    // The missing file and the FIFO are queued again; the photo with a point and the one listed as
    // scanned are not.
    EXPECT_EQ((*again)["queued"], 2);
    EXPECT_EQ((*again)["running"], false);
    EXPECT_EQ((*again)["last"]["unavailable"], 2);
}

TEST_F(FocusScan, PointsStoredByTheCommandsWriteNoSidecar) {
    // With automatic sidecars on, an ordinary edit would write one, so a folder without any
    // afterwards means something.
    s.library.prefs.auto_xmp = true;
    add_file(1, "found.arw", sony_file(true));
    const auto read = s.execute("photo.readFocusPoints", {{"wait", true}});
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ((*read)["last"]["found"], 1);
    ASSERT_TRUE(photo(1).meta.focus);
    for (const auto& entry : fs::directory_iterator(photos.path()))
        EXPECT_NE(entry.path().extension(), ".xmp") << entry.path();
    // An edit afterwards writes its sidecar as ever.
    s.library.view.selection = {zm::PhotoId{1}};
    // Shows that the automatic sidecar does work in this setup; without it, the check above could
    // pass because nothing ever writes one.
    const auto rated = s.execute("photo.rate", {{"ids", {1}}, {"rating", 3}});
    ASSERT_TRUE(rated) << rated.error().message();
    std::string listed;
    for (const auto& entry : fs::directory_iterator(photos.path())) listed += entry.path().filename().string() + " ";
    // Either way of naming a sidecar will do, since this test is about whether one is written.
    EXPECT_TRUE(fs::exists(photos / "found.xmp") || fs::exists(photos / "found.arw.xmp")) << listed;
}

TEST_F(FocusScan, NoCandidatesStartsNothing) {
    add(1, "d.cr3");
    const auto out = fsn::pump(s, {});
    EXPECT_EQ(out, zorva::json::parse_text(R"({"active": false, "running": null, "last": null, "lookedAt": 0})"));
    // The one automatic start of this opening is used up even though there was nothing to read.
    EXPECT_TRUE(s.focus_scan.started);
}

TEST_F(FocusScan, PausedReadsNothingAndLightRestsBeforeEachFile) {
    for (std::uint64_t i = 1; i <= 5; ++i) add_file(i, fmt::format("{}.arw", i), sony_file(false));
    // This call starts the run with its pace already at pause, so no file can slip through before
    // the pause.
    auto out = fsn::pump(s, {{"pace", "pause"}});
    ASSERT_EQ(out["active"], true);
    // Time enough for a reader that ignored the pause to get through some of these small files and
    // show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    out = fsn::pump(s, {{"pace", "pause"}});
    EXPECT_EQ(out["running"], zorva::json::parse_text(R"({"done": 0, "total": 5, "found": 0})"));
    const auto rows = s.activity.list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, "focus");
    EXPECT_EQ(rows[0].label, "Reading focus points");
    EXPECT_EQ(rows[0].done, 0u);
    EXPECT_EQ(rows[0].total, 5u);

    const auto t0 = std::chrono::steady_clock::now();
    // Ends when the run is over, or after 2000 rounds of 2 ms so that a stuck run fails the checks
    // below instead of hanging.
    for (int i = 0; i < 2000 && fsn::pump(s, {{"pace", "light"}})["active"].get<bool>(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Five files with a rest of 40 ms before each take at least 200 ms, however fast the reads
    // are.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(5 * 40));
    EXPECT_EQ(s.focus_scan.last->done, 5u);
    EXPECT_TRUE(s.activity.list().empty());
}

// A reader held at a gate: file i is read once `open` passes i. The reader thread shares it,
// so that a thread still running when a test ends never reads a freed gate.
struct Gate {
    // `open` is how many files may pass and `taken` how many were asked for. After release(2) from
    // the start, files 0 and 1 pass, while the reader may already have taken file 2 and be waiting
    // on it.
    std::atomic<std::size_t> open{0}, taken{0};
    // Lets `n` more files through and waits until they were sent.
    void release(std::size_t n) {
        // There must be a run with at least n more files to read, or the wait that follows does
        // not end.
        open += n;
        while (taken.load() < open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A file counts as taken before its outcome has been sent, so the last one gets a moment
        // to arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};

// Touches no file: each path gives an outcome without a point and a count of 100 bytes, so photos
// in these tests need no file on disk.
fsn::FocusScan::ReadFile held_at(std::shared_ptr<Gate> gate) {
    return [gate](const std::string&) -> std::expected<zorva::meta::focus_read::HeaderRead, zorva::base::ErrorCause> {
        // The value before the increment is the file's index, so the first file waits until `open`
        // is above 0.
        const auto i = gate->taken++;
        while (gate->open.load() <= i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return zorva::meta::focus_read::HeaderRead{std::nullopt, 100};
    };
}

// Outcomes are counted as done when a pump takes them in, but they reach the list of scanned
// photos in batches. A batch is committed at 200 waiting outcomes, at three seconds since the last
// commit, or at the end of the run.
TEST_F(FocusScan, CommitsAtTwoHundredOutcomesOrThreeSeconds) {
    for (std::uint64_t i = 1; i <= 300; ++i) add(i, fmt::format("{:03}.arw", i));
    const auto gate = std::make_shared<Gate>();
    // A clock moved by hand, so the three-second limit is tested to the millisecond without
    // waiting for it.
    auto now = std::chrono::steady_clock::time_point{};
    s.focus_scan.clock = [&] { return now; };
    s.focus_scan.read_file = held_at(gate);
    fsn::pump(s, {});
    gate->release(150);
    EXPECT_EQ(fsn::pump(s, {})["running"]["done"], 150);
    EXPECT_EQ(s.focus_scan.scanned.size(), 0u);  // 150 wait
    // 150 and 60 make 210, which passes 200, and the whole batch is committed rather than the
    // first 200.
    gate->release(60);
    fsn::pump(s, {});
    EXPECT_EQ(s.focus_scan.scanned.size(), 210u);
    // These ten start a new batch, which is far below the size limit and has to wait for the time
    // limit.
    gate->release(10);
    fsn::pump(s, {});
    EXPECT_EQ(s.focus_scan.scanned.size(), 210u);
    // One millisecond short of the limit: nothing is committed yet, and the next step of 1 ms
    // releases the ten.
    now += std::chrono::milliseconds(2999);
    fsn::pump(s, {});
    EXPECT_EQ(s.focus_scan.scanned.size(), 210u);
    now += std::chrono::milliseconds(1);
    fsn::pump(s, {});
    EXPECT_EQ(s.focus_scan.scanned.size(), 220u);
    // The last 80 reach neither limit; they are committed because the run ends with them.
    gate->release(80);
    const zorva::base::log::Capture log;
    const auto out = fsn::pump(s, {});
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // Compares the end of the line, so whatever the log puts in front does not matter. 300 files
    // of 100 bytes are 30000 bytes, or 29 KB at 1024 bytes each, and the 3.0 s come from the clock
    // moved by hand.
    EXPECT_TRUE(lines.back().ends_with(
        "zorva_engine::focus_scan: focus points: read 300 of 300 photos (0 found, 300 without, 0 unavailable, 29 KB) "
        "in 3.0 s"))
        << lines.back();
    EXPECT_EQ(out["active"], false);
    EXPECT_EQ(out["lookedAt"], 300);
    EXPECT_EQ(out["last"]["bytesRead"], 30000);
    EXPECT_DOUBLE_EQ(out["last"]["seconds"].get<double>(), 3.0);
}

// The limit keeps a single pump short when many outcomes have piled up. Of 6000 waiting, the first
// call takes 5000 and leaves the run active, and the second takes the other 1000 and ends it.
TEST_F(FocusScan, AStepTakesInAtMostFiveThousandOutcomes) {
    for (std::uint64_t i = 1; i <= 6000; ++i) add(i, fmt::format("{:04}.arw", i));
    const auto gate = std::make_shared<Gate>();
    s.focus_scan.read_file = held_at(gate);
    fsn::pump(s, {});
    gate->release(6000);
    EXPECT_EQ(fsn::pump(s, {})["running"]["done"], 5000);
    const auto out = fsn::pump(s, {});
    EXPECT_EQ(out["active"], false);
    EXPECT_EQ(out["last"]["done"], 6000);
}

// An outcome belongs to the path that was read. If the photo points elsewhere by the time the
// outcome is taken in, storing the point could attach it to a different file.
TEST_F(FocusScan, AFileRenamedDuringTheRunIsNotUpdated) {
    add_file(1, "a.arw", sony_file(true));
    add_file(2, "b.arw", sony_file(true));
    const auto gate = std::make_shared<Gate>();
    const auto real = fsn::FocusScan::ReadFile(fsn::read_focus);
    // Waits at the gate first and then does the real read, so the test decides when the files are
    // read.
    s.focus_scan.read_file = [held = held_at(gate), real](const std::string& path) {
        (void)held(path);
        return real(path);
    };
    fsn::pump(s, {});
    // Both files are read under their old paths, but no pump has taken the outcomes in yet; the
    // relink falls into that gap.
    gate->release(2);
    ASSERT_TRUE(s.library.catalog.apply(zorva::catalog::ops::Relink{zm::PhotoId{2}, "c.arw", zm::Source::file((photos / "c.arw").string()), std::nullopt}));
    pump_until_done(s);
    EXPECT_TRUE(photo(1).meta.focus);
    EXPECT_FALSE(photo(2).meta.focus);
}

TEST_F(FocusScan, CancelledRunsSayWhetherTheyEndedEarly) {
    for (std::uint64_t i = 1; i <= 5; ++i) add(i, fmt::format("{}.arw", i));
    const auto gate = std::make_shared<Gate>();
    s.focus_scan.read_file = held_at(gate);
    fsn::pump(s, {});
    gate->release(2);
    // Takes in the two outcomes before the cancel, so the count of 2 below is settled.
    fsn::pump(s, {});
    // Cancelling goes through the activity list, where the scan is the single job; the run is
    // closed by the pump that follows.
    ASSERT_EQ(s.activity.cancel_all(), 1u);
    const auto out = fsn::pump(s, {});
    EXPECT_EQ(out["active"], false);
    EXPECT_EQ(out["last"]["done"], 2);
    EXPECT_EQ(out["last"]["cancelled"], true);
    gate->open = 1000;  // the thread sees the flag and ends
}

TEST_F(FocusScan, AnotherLibraryDropsTheRunAndLoadsItsOwnList) {
    for (std::uint64_t i = 1; i <= 3; ++i) add(i, fmt::format("{}.arw", i));
    const auto gate = std::make_shared<Gate>();
    s.focus_scan.read_file = held_at(gate);
    fsn::pump(s, {});
    // Two outcomes have been sent and not taken in when the other library is opened.
    gate->release(2);
    const zorva_test::TempDir other;
    std::string list = "BNFP";
    list += '\x01';
    list += std::string("\x0c\x00", 2) + "sony-focus-1";
    // Two ids of eight bytes each, 7 and 9, which give the lookedAt of 2 below. No photo with
    // these ids is needed for them to count.
    list += std::string("\x07\x00\x00\x00\x00\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00\x00", 16);
    zorva_test::write_text(other / "focus-scanned.bin", list);
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(other.path(), false));
    const auto out = fsn::pump(s, {{"pace", "pause"}});
    // Lets the reader thread of the dropped run pass its gate, so that it can end instead of
    // waiting on.
    gate->open = 1000;
    EXPECT_EQ(out["lookedAt"], 2);
    EXPECT_EQ(out["active"], false);
    // The first library's outcomes were dropped: nothing was written for it.
    EXPECT_FALSE(fs::exists(library / "focus-scanned.bin"));
    // Loading the list does not rewrite it: the file is byte for byte what the test put there.
    EXPECT_EQ(zorva_test::read_text(other / "focus-scanned.bin"), list);
}

TEST_F(FocusScan, IdsMustBeAListOfPhotoIds) {
    add(1, "a.arw");
    // Covers a negative number, a fraction, a string, a bare number and an object. One bad element
    // among good ones refuses the whole list, and the message is the same for all of them.
    for (const char* ids : {"-1", "[1, -2]", "[2.5]", "\"1\"", "5", "[1, \"a\"]", "{}"}) {
        SCOPED_TRACE(ids);
        const auto out = fsn::read_points(s, {{"ids", zorva::json::parse_text(ids)}});
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().message(), "invalid parameters for `photo.readFocusPoints`: `ids` must be a list of photo ids");
    }
    // An empty list is valid and asks for nothing; it does not fall back to the photos that a call
    // without ids would take.
    EXPECT_EQ(*fsn::read_points(s, {{"ids", Json::array()}}), zorva::json::parse_text(R"({"queued": 0, "running": false})"));
    const auto queued = s.execute("photo.readFocusPoints", {{"ids", {1}}});
    ASSERT_TRUE(queued) << queued.error().message();
    EXPECT_EQ(*queued, zorva::json::parse_text(R"({"queued": 1, "running": true})"));
    // A request during a run is no error: it queues nothing more and reports the run that is going
    // on.
    const auto busy = fsn::read_points(s, {});
    ASSERT_TRUE(busy);
    EXPECT_EQ((*busy)["queued"], 0);
    EXPECT_EQ((*busy)["running"], true);
    // Lets the queued read finish before the fixture removes the folders.
    pump_until_done(s);
}

TEST_F(FocusScan, BytesReadStayWithinTheHeaderBudget) {
    const struct {
        const char* name;
        mt::Bytes bytes;
        bool found;
    } cases[] = {
        {"small", sony_file(true), true},
        // Pixel data ahead of the EXIF directory pushes the note far into the file: only the
        // pages that hold it are read.
        {"note_after_the_pixels", sony_file(true, 8u << 20), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = photos / "f.arw";
        zorva_test::write_file(path, c.bytes);
        // Filled by the call with the bytes actually read, which is compared with three limits
        // below.
        std::uint64_t counted = 0;
        const auto read = fsn::read_focus_counting(path.string(), counted);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->focus.has_value(), c.found);
        EXPECT_LE(counted, zorva::meta::focus_read::BUDGET_BYTES);
        // No more than the file holds, so the small file must not be read over and over.
        EXPECT_LE(counted, c.bytes.size());
        // 256 KiB, against more than 8 MiB of pixel data in the second case: the reader has to
        // skip the pixels to stay below it.
        EXPECT_LT(counted, 256u << 10);
    }
    // Refused with a message of its own rather than opened and waited on, as the reader accepts
    // regular files alone.
    ASSERT_EQ(::mkfifo((photos / "pipe.arw").c_str(), 0600), 0);
    const auto fifo = fsn::read_focus((photos / "pipe.arw").string());
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().message, (photos / "pipe.arw").string() + ": not a regular file");
}

// The temporary files of this program in a folder.
std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (zorva::fsx::temp_owner(e.path().filename().string())) out.push_back(e.path().filename().string());
    return out;
}

TEST(FocusScanned, FileLayoutAppendsAndRewrites) {
    const zorva_test::TempDir dir;
    const auto file = dir / "focus-scanned.bin";
    // Made with a four-byte mark and a tag; both go into the header, and a file whose header
    // differs is not taken over.
    zorva::engine::faces_index::Scanned scanned({'B', 'N', 'F', 'P'}, "sony-focus-1");
    // Ties the list to a path and loads what is there; with no file yet, the list starts empty.
    scanned.reset(file);
    scanned.insert(zm::PhotoId{5});
    // A second insert of the same id adds nothing, so the file below holds one record.
    scanned.insert(zm::PhotoId{5});
    ASSERT_TRUE(scanned.save());
    const std::string head = scanned.header();
    // Seven bytes come before the tag: the mark, the byte 1, and the tag's length of 12 in two
    // bytes.
    EXPECT_EQ(head, std::string("BNFP\x01\x0c\x00", 7) + "sony-focus-1");
    EXPECT_EQ(zorva_test::read_text(file), head + std::string("\x05\0\0\0\0\0\0\0", 8));
    // 0x0102 is stored low byte first, as 02 01 and six zero bytes, and lands behind the record
    // already in the file.
    scanned.insert(zm::PhotoId{0x0102});
    ASSERT_TRUE(scanned.save());
    EXPECT_EQ(zorva_test::read_text(file), head + std::string("\x05\0\0\0\0\0\0\0\x02\x01\0\0\0\0\0\0", 16));
    // A damaged tail loads what is whole and is rewritten without it.
    zorva_test::write_text(file, head + std::string("\x05\0\0\0\0\0\0\0\x09\0\0", 11));
    scanned.reset(file);
    EXPECT_EQ(scanned.size(), 1u);
    // Nothing was inserted since loading, yet this save has work to do: the three stray bytes must
    // go, or a later append would land behind them and shift its records.
    ASSERT_TRUE(scanned.save());
    EXPECT_EQ(zorva_test::read_text(file), head + std::string("\x05\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});
    // Another tag's file is ignored and replaced.
    zorva_test::write_text(file, std::string("BNFS\x01\x03\x00", 7) + "abc" + std::string(8, '\x01'));
    scanned.reset(file);
    EXPECT_EQ(scanned.size(), 0u);
    scanned.insert(zm::PhotoId{3});
    ASSERT_TRUE(scanned.save());
    EXPECT_EQ(zorva_test::read_text(file), head + std::string("\x03\0\0\0\0\0\0\0", 8));
}

// A rewrite goes to a file beside the old one and then takes its place by a rename, so a stop at
// any moment before the rename leaves the old content whole.
TEST(FocusScanned, AKillBetweenThePartFileAndTheRenameKeepsTheOldFile) {
    const zorva_test::TempDir dir;
    const auto file = dir / "focus-scanned.bin";
    // A header that does not match makes save() rewrite the file instead of appending to it, which
    // is the path with a rename.
    const std::string old = std::string("BNFS\x01\x03\x00", 7) + "abc";
    zorva_test::write_text(file, old);
    // Runs in a child process because SIGKILL cannot be caught and would end the test program
    // itself.
    const auto got = zorva_test::in_child([&](std::string&) {
        zorva::engine::faces_index::Scanned scanned({'B', 'N', 'F', 'P'}, "sony-focus-1");
        scanned.reset(file);
        scanned.insert(zm::PhotoId{1});
        // Called when the new file is written and the rename has not happened, which is the gap
        // this test is about.
        scanned.before_rename = [] { std::raise(SIGKILL); };
        (void)scanned.save();
    });
    // The child was killed before it could report, so save() did reach the hook.
    EXPECT_EQ(got, "[child failed]");
    EXPECT_EQ(zorva_test::read_text(file), old);
    EXPECT_EQ(temporaries_in(dir.path()).size(), 1u) << "the killed write's file, for the next opening's sweep";
}

}  // namespace
}  // namespace focus_scan_tests
