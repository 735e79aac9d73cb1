// "faces.pump" called frame after frame: a whole scan through the real worker threads with a
// tiny recogniser and a detector that answers chosen faces, the pace, pausing, switching
// recognition off and on, a recogniser that fails to load, and stale results.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "face_recognize_fixture.h"
#include "wait_until.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/faces/worker.h"
#include "zorva/engine/library/opening.h"

namespace face_pump_tests {
namespace {

using namespace face_recognize_fixture;
namespace imp = zorva::engine::cmd::face_recognize::imp;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

// One frame's call, wrapped as the command table's run is (the journal and sidecar marks).
json pump(zorva::engine::Session& s, json params = json::object()) {
    auto got = s.run_command("faces.pump", std::nullopt,
                             [&](zorva::engine::Session& session) { return imp::pump(session, params); });
    EXPECT_TRUE(got);
    return got ? *got : json();
}

std::optional<zorva::engine::TaskInfo> finding(const zorva::engine::Session& s) {
    for (const auto& task : s.activity.list())
        if (task.label == "Finding faces") return task;
    return std::nullopt;
}

std::size_t finding_rows(const zorva::engine::Session& s) {
    std::size_t n = 0;
    for (const auto& task : s.activity.list()) n += task.label == "Finding faces";
    return n;
}

// Three photos with faces to embed (one named), two to search; ten processor threads.
struct Library : Faces {
    explicit Library(bool with_photos = true) {
        session.processors = [] { return std::uint64_t{10}; };
        session.faces.detector = std::make_shared<OneFace>();
        if (with_photos) add_photos();
    }

    // Added as steps, so that a library on disk keeps them; a library read back has them already.
    void add_photos() {
        if (session.library.catalog.find_photo(zm::PhotoId{1})) return;
        for (auto photo : {photo_with(1, {face(0.1, 0.1, 0.3, 0.4)}),
                           photo_with(2, {face(0.1, 0.1, 0.3, 0.4, "Ann"), face(0.6, 0.1, 0.8, 0.4)}),
                           photo_with(3, {face(0.5, 0.5, 0.7, 0.9)}), photo_with(4, {}), photo_with(5, {})})
            EXPECT_TRUE(session.commit("Add Photo", zorva::catalog::ops::AddPhoto{std::move(photo)}));
    }

    std::size_t embedded = 0;  // by the frames of run_dry
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;  // of the "Finding faces" row, frame by frame

    // Frames until nothing is outstanding; the worker's threads do the work meanwhile.
    json run_dry(json params = json::object()) {
        json last;
        EXPECT_TRUE(zorva_test::wait_until(
            [&] {
                last = pump(session, params);
                embedded += last.value("embedded", std::size_t{0});
                if (const auto row = finding(session)) progress.emplace_back(row->done, row->total);
                return last.value("pendingPhotos", 1) == 0;
            },
            30s, 5ms));
        return last;
    }
};

TEST(FacePumpPace, WorkersPerPace) {
    struct Row {
        const char* why;
        json pace;
        std::uint64_t budget;
        std::size_t want;
    };
    const std::uint64_t roomy = 16 * 1024 * MIB;
    const std::vector<Row> rows = {
        {"pause", "pause", roomy, 0}, {"light", "light", roomy, 1},     {"normal", "normal", roomy, 5},
        {"full", "full", roomy, 8},   {"upper case", "FULL", roomy, 5}, {"a number", 3, roomy, 5},
        {"absent", nullptr, roomy, 5}, {"700 MiB, full", "full", 700 * MIB, 1}, {"700 MiB, light", "light", 700 * MIB, 1},
        {"700 MiB, pause", "pause", 700 * MIB, 0},
    };
    for (const auto& row : rows) {
        const json params = row.pace.is_null() ? json::object() : json{{"pace", row.pace}};
        EXPECT_EQ(imp::pace_workers(imp::pace_of(params), 10, row.budget, std::nullopt), row.want) << row.why;
    }
    // The environment's cap wins over the budget.
    EXPECT_EQ(imp::pace_workers(3, 10, 700 * MIB, 6), 6u);
    EXPECT_EQ(imp::pace_workers(3, 10, roomy, 3), 3u);
    EXPECT_EQ(imp::pace_workers(3, 100, roomy, 100), 24u);
}

TEST(FacePump, WholeScanEmbedsSearchesAndEnds) {
    Library f;
    auto& s = f.session;
    samples::EnvVar threads("ZORVA_FACE_THREADS", std::string("8"));
    const auto steps = s.library.stacks.undo.size();
    const auto first = pump(s, {{"pace", "light"}});
    ASSERT_EQ(first["active"], true) << first.dump();
    EXPECT_EQ(first["workers"], 1);
    EXPECT_EQ(first["inFlight"], 3);  // workers + 2
    EXPECT_EQ(first["pendingPhotos"], 5);
    ASSERT_TRUE(finding(s));
    EXPECT_EQ(finding(s)->kind, "faces");
    EXPECT_EQ(finding(s)->done, 0u);
    EXPECT_EQ(finding(s)->total, 5u);
    EXPECT_FALSE(finding(s)->cancellable);
    // The named photo first, then the other faces, then the searches.
    EXPECT_EQ(s.library.face_files.in_flight, (std::set<std::uint64_t>{1, 2, 3}));

    const auto last = f.run_dry({{"pace", "full"}});
    EXPECT_EQ(last["active"], true);
    EXPECT_EQ(last["indexedFaces"], 6);  // four faces known, two found
    EXPECT_EQ(last["searchedPhotos"], 2);
    EXPECT_EQ(finding_rows(s), 0u);
    // The row rises over the five photos of the run; the frame with none outstanding ends it.
    ASSERT_FALSE(f.progress.empty());
    EXPECT_TRUE(std::ranges::is_sorted(f.progress));
    for (const auto& [done, total] : f.progress) {
        EXPECT_EQ(total, 5u);
        EXPECT_LT(done, 5u);
    }
    for (std::uint64_t id : {4, 5}) {
        const auto& regions = s.library.catalog.find_photo(zm::PhotoId{id})->meta.regions;
        ASSERT_EQ(regions.size(), 1u) << id;
        EXPECT_EQ(regions[0].description, "Detected by YuNet 2023mar");
    }
    EXPECT_EQ(s.library.stacks.undo.size(), steps);
    // Nothing changes on later frames: no photo is searched twice, no region added twice.
    EXPECT_EQ(pump(s)["pendingPhotos"], 0);
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{4})->meta.regions.size(), 1u);
}

TEST(FacePump, PauseHandsOutNothingButTakesResultsIn) {
    Library f;
    auto& s = f.session;
    ASSERT_EQ(pump(s, {{"pace", "light"}})["inFlight"], 3);
    ASSERT_TRUE(s.faces.worker);
    const auto& limit = *s.faces.worker->limit();
    // Paused: jobs still waiting at the gate stay there; the finished ones are taken in.
    json paused;
    ASSERT_TRUE(zorva_test::wait_until(
        [&] {
            paused = pump(s, {{"pace", "pause"}});
            return limit.running() == 0 && paused["inFlight"] == limit.waiting();
        },
        30s, 5ms));
    EXPECT_EQ(paused["workers"], 0);
    EXPECT_EQ(limit.allowed.load(), 0u);
    EXPECT_EQ(s.library.face_files.pending.size(), 2u);
    EXPECT_EQ(paused["pendingPhotos"], 2 + paused["inFlight"].get<int>());
    EXPECT_EQ(finding_rows(s), 1u);
    EXPECT_EQ(f.run_dry()["pendingPhotos"], 0);
}

TEST(FacePump, SwitchedOffWithinASecondAndOnAgainWithTheSameQueue) {
    Library f;
    auto& s = f.session;
    ASSERT_EQ(pump(s, {{"pace", "light"}})["active"], true);
    choose(f.models, "tiny", false);
    f.advance(999ms);
    EXPECT_EQ(pump(s, {{"pace", "pause"}})["active"], true);
    f.advance(1ms);
    EXPECT_EQ(pump(s), json({{"active", false}}));
    EXPECT_EQ(finding_rows(s), 0u);
    EXPECT_EQ(s.library.face_files.pending.size(), 2u);

    choose(f.models, "tiny", true);
    f.advance(1s);
    EXPECT_EQ(pump(s, {{"pace", "pause"}})["active"], true);
    EXPECT_EQ(s.library.face_files.pending.size(), 2u);
    EXPECT_EQ(f.run_dry()["indexedFaces"], 6);
}

TEST(FacePump, ARecogniserThatFailsRestsThreeSeconds) {
    Library f;
    auto& s = f.session;
    install(f.models, tiny_manifest("broken", std::nullopt), "not a network");
    choose(f.models, "broken");
    EXPECT_EQ(pump(s)["active"], false);
    choose(f.models, "tiny");
    f.advance(2999ms);
    EXPECT_EQ(pump(s)["active"], false);
    f.advance(1ms);
    EXPECT_EQ(pump(s, {{"pace", "pause"}})["active"], true);
}

TEST(FacePump, InactiveWithoutAFolderOrAChoiceAndIdleOnAnEmptyLibrary) {
    Faces f;
    auto& s = f.session;
    const auto idle = pump(s);
    EXPECT_EQ(idle["active"], true);
    EXPECT_EQ(idle["pendingPhotos"], 0);
    EXPECT_EQ(idle["inFlight"], 0);
    EXPECT_FALSE(s.faces.worker);
    EXPECT_EQ(finding_rows(s), 0u);
    s.face_models_dir.reset();
    EXPECT_EQ(pump(s), json({{"active", false}}));
}

TEST(FacePump, ResultsOfAnotherRecogniserOrLibraryAreDropped) {
    Library f;
    auto& s = f.session;
    ASSERT_EQ(pump(s, {{"pace", "light"}})["inFlight"], 3);
    // The same id with another file while three photos are out.
    install(f.models, tiny_manifest("tiny", std::string(64, 'c')), Faces::network(2));
    f.advance(1s);
    const auto after = pump(s, {{"pace", "pause"}});
    EXPECT_EQ(after["inFlight"], 0);
    EXPECT_EQ(s.library.face_files.index.model(), "tiny@" + std::string(64, 'c'));
    ASSERT_TRUE(s.faces.worker);
    // What the new file gives for the three photos that were out with the old one.
    const auto recogniser = imp::current_with(s, "faces.index", false);
    ASSERT_TRUE(recogniser);
    std::vector<zorva::engine::faces_worker::Done> want;
    for (std::uint64_t id : {1, 2, 3}) {
        const auto job = imp::prepare(s, zm::PhotoId{id}, false);
        ASSERT_TRUE(job) << id;
        want.push_back(zorva::engine::faces_worker::process(*job, *recogniser));
    }
    // Once every job, old and new, came back, the index holds the new file's embeddings.
    f.run_dry();
    ASSERT_TRUE(zorva_test::wait_until(
        [&] {
            pump(s);
            const auto& limit = *s.faces.worker->limit();
            return limit.running() == 0 && limit.waiting() == 0 && s.library.face_files.in_flight.empty();
        },
        30s, 5ms));
    pump(s);
    EXPECT_EQ(s.library.face_files.index.size(), 6u);
    for (const auto& done : want)
        for (const auto& face : done.faces) {
            ASSERT_TRUE(face.embedding);
            const auto kept = s.library.face_files.index.get(done.photo, face.box);
            ASSERT_TRUE(kept) << done.photo.value;
            EXPECT_EQ(std::vector<float>(kept->values().begin(), kept->values().end()), *face.embedding)
                << done.photo.value;
        }
}

TEST(FacePump, PhotosWaitWhileNoWorkerThreadCanStart) {
    Library f;
    auto& s = f.session;
    s.long_threads.close();  // as while quitting: no thread of the worker starts
    for (int frame = 0; frame < 3; ++frame) {
        const auto got = pump(s, {{"pace", "light"}});
        EXPECT_EQ(got["inFlight"], 0);
        EXPECT_EQ(got["pendingPhotos"], 5) << "frame " << frame;
    }
    EXPECT_FALSE(s.faces.worker);
    // Once threads start again the scan does every photo.
    s.long_threads = zorva::base::ShutdownGate();
    const auto last = f.run_dry({{"pace", "full"}});
    EXPECT_EQ(last["indexedFaces"], 6);
    EXPECT_EQ(last["searchedPhotos"], 2);
}

TEST(FacePump, ClosingTheSessionMidScanReturns) {
    Library f;
    ASSERT_EQ(pump(f.session, {{"pace", "light"}})["inFlight"], 3);
    f.session = zorva::engine::Session();  // the jobs in hand are not waited for
    EXPECT_FALSE(f.session.faces.worker);
}

// The same library kept on disk: the face files written, then read back by the next session.
struct DiskLibrary : Library {
    fs::path folder;
    explicit DiskLibrary(fs::path where) : Library(false), folder(std::move(where)) {
        EXPECT_TRUE(zorva::engine::LibraryFiles{session}.open_library(folder, false));
        add_photos();
    }
};

TEST(FacePump, TheFaceFilesAreWrittenAndTheNextSessionGoesOnFromThem) {
    zorva_test::TempDir kept;
    std::size_t header = 0;
    {
        DiskLibrary f(kept.path() / "library");
        auto& s = f.session;
        EXPECT_EQ(f.run_dry()["indexedFaces"], 6);
        f.advance(3s);
        pump(s);
        header = s.library.face_files.index.header().size();
        EXPECT_EQ(fs::file_size(f.folder / "face-embeddings-tiny.bin"), header + 6 * (40 + 4 * DIM));
        EXPECT_TRUE(fs::exists(f.folder / "face-scanned.bin"));
    }
    DiskLibrary again(kept.path() / "library");  // opens the same folder afresh
    auto& s = again.session;
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{4})->meta.regions.size(), 1u);
    const auto first = pump(s, {{"pace", "full"}});
    EXPECT_EQ(first["indexedFaces"], 6);
    EXPECT_EQ(first["searchedPhotos"], 2);
    EXPECT_EQ(first["pendingPhotos"], 0);
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{4})->meta.regions.size(), 1u);
}

// The child's part of the next test: a whole scan of the library in ZORVA_FACE_PUMP_CHILD, its
// files saved, then the process killed without any clean-up.
TEST(FacePumpChild, ScansSavesAndIsKilled) {
    const char* where = std::getenv("ZORVA_FACE_PUMP_CHILD");
    if (!where) GTEST_SKIP() << "run by FacePump.AKilledSessionLeavesFilesTheNextOneGoesOnFrom";
    DiskLibrary f{fs::path(where)};
    f.run_dry({{"pace", "full"}});
    f.advance(3s);
    pump(f.session);
    ::kill(::getpid(), SIGKILL);
}

TEST(FacePump, AKilledSessionLeavesFilesTheNextOneGoesOnFrom) {
    zorva_test::TempDir kept;
    const fs::path folder = kept.path() / "library";
    const std::string env = "ZORVA_FACE_PUMP_CHILD=" + folder.string();
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=FacePumpChild.ScansSavesAndIsKilled"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(const_cast<char*>(env.c_str()));
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    DiskLibrary again(folder);
    auto& s = again.session;
    const auto first = pump(s, {{"pace", "full"}});
    EXPECT_EQ(first["indexedFaces"], 6);
    EXPECT_EQ(first["searchedPhotos"], 2);
    EXPECT_EQ(first["pendingPhotos"], 0);
    for (std::uint64_t id : {4, 5}) EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{id})->meta.regions.size(), 1u);
}

TEST(FacePump, AnotherLibraryOpenedMidScanDropsTheOldResults) {
    zorva_test::TempDir kept;
    DiskLibrary f(kept.path() / "library");
    auto& s = f.session;
    ASSERT_EQ(pump(s, {{"pace", "light"}})["inFlight"], 3);
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(kept.path() / "other", false));
    ASSERT_TRUE(zorva_test::wait_until(
        [&] {
            const auto got = pump(s);
            const auto& limit = *s.faces.worker->limit();
            return got["indexedFaces"] == 0 && limit.running() == 0 && limit.waiting() == 0;
        },
        30s, 5ms));
    EXPECT_EQ(pump(s)["indexedFaces"], 0);
    EXPECT_EQ(s.library.face_files.index.path(), kept.path() / "other" / "face-embeddings-tiny.bin");
}

}  // namespace
}  // namespace face_pump_tests
