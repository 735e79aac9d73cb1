#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva/base/log_capture.h"
#include "zorva/engine/apple_photos/imports.h"
#include "wait_until.h"

namespace {

namespace ap = zorva::engine::apple_photos;
using nlohmann::json;
using namespace std::chrono_literals;

// Photos answering with one id a file, at once.
std::shared_ptr<const ap::PhotosRunner> photos() {
    return std::make_shared<const ap::PhotosRunner>([](const std::vector<std::string>& args, std::chrono::milliseconds) {
        std::string out;
        // The file paths start at index 124 of the arguments, so three files are answered with
        // id-0, id-1 and id-2, one to a line.
        for (std::size_t i = 124; i < args.size(); ++i) out += "id-" + std::to_string(i - 124) + "\n";
        return std::expected<ap::ScriptOutput, ap::RunError>(ap::ScriptOutput{out, "", 0});
    });
}

// Photos holding every run until the test lets it go.
struct Gate {
    // Guards both flags, which the test and the job's thread set and read. The runner keeps a
    // pointer to this object, so the Gate must outlive any job using it.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;
    void let_go() {
        std::lock_guard l(lock);
        open = true;
        changed.notify_all();
    }
    // Returns once the job is inside its runner. Without this wait, a check for a busy registry
    // could run before the import had reached Photos.
    void wait_entered() {
        std::unique_lock l(lock);
        changed.wait(l, [&] { return entered; });
    }
    std::shared_ptr<const ap::PhotosRunner> runner() {
        return std::make_shared<const ap::PhotosRunner>([this](const std::vector<std::string>&,
                                                               std::chrono::milliseconds) {
            std::unique_lock l(lock);
            // Announced before blocking, since the test may be waiting for it. The wait that
            // follows releases the lock, which lets let_go take it.
            entered = true;
            changed.notify_all();
            changed.wait(l, [&] { return open; });
            return std::expected<ap::ScriptOutput, ap::RunError>(
                ap::ScriptOutput{"a\n", "", 0});
        });
    }
};

// Real files on disk, f0.jpg and up, because an import refuses a path that does not exist. They
// last as long as this object, which owns the folder.
struct Files {
    zorva_test::TempDir tmp;
    std::vector<std::string> paths;
    explicit Files(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            paths.push_back((tmp / ("f" + std::to_string(i) + ".jpg")).string());
            zorva_test::write_text(paths.back(), "x");
        }
    }
    // The form in which an export reports its results: one object a file, with its path.
    json entries() const {
        json out = json::array();
        for (const auto& p : paths) out.push_back(json{{"path", p}});
        return out;
    }
};

// A failed assertion returns from this helper only; the calling test is marked as failed but
// carries on.
void wait_finished(const ap::ImportJob& job) {
    ASSERT_TRUE(zorva_test::wait_until([&] { return job.finished(); }, std::chrono::minutes(2), std::chrono::milliseconds(1)));
}

TEST(PhotosImports, RefusalsNameTheJobThatBlocksAndUseNoNumber) {
    ap::Imports imports;
    // The spaces around the album name are trimmed. The reservation takes number 1 at once,
    // although its files are not known yet and `requested` is still 0.
    auto reserved = imports.reserve(photos(), "  Trip ");
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved->album(), "Trip");
    EXPECT_EQ(reserved->job()->job(), 1u);
    EXPECT_EQ(reserved->job()->json(),
              (json{{"album", "Trip"}, {"exporting", true}, {"job", 1}, {"requested", 0}, {"running", true}}));
    EXPECT_EQ(imports.begin(3, "", false).error().message,
              "An export is about to add its files to Apple Photos (import 1). Wait for it to finish "
              "(export.photosImports), then try again.");
    Files files(3);
    // The job is fetched before the hand-over so that its result can be read afterwards. run()
    // works on the calling thread, so the count is there as soon as it returns.
    auto job1 = reserved->job();
    reserved->run(files.entries(), false);
    EXPECT_EQ(job1->json().at("imported"), 3);

    Gate gate;
    // Started in the background, since the gate would otherwise block this thread before it could
    // open it.
    auto running = ap::import_job(gate.runner(), imports, files.paths, "", true, nullptr);
    ASSERT_TRUE(running);
    EXPECT_EQ((*running)->job(), 2u);
    gate.wait_entered();
    EXPECT_EQ(imports.begin(1, "", false).error().message,
              "Apple Photos is still adding 3 file(s) from an earlier request (import 2). Wait for it to finish "
              "(export.photosImports), then try again.");
    // Both ways of starting must refuse with the same error while job 2 is running.
    EXPECT_EQ(imports.reserve(photos(), "").error(), imports.begin(1, "", false).error());
    gate.let_go();
    wait_finished(**running);
    auto next = imports.begin(1, "", false);
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)->job(), 3u);  // the refusals used no number
    // The length is given because a plain literal would end at the NUL. The name is refused for
    // itself here, although job 3 has begun and has not finished.
    EXPECT_EQ(imports.reserve(photos(), std::string("a\0b", 3)).error().message, "an album name can't contain a NUL character");
}

TEST(PhotosImports, TheRegistryKeepsTheNewestThirtyTwo) {
    ap::Imports imports;
    Files files(1);
    // Each import runs in the foreground and is over before the next begins, so none is refused.
    // 33 jobs are one too many for the registry, and number 1 is the one dropped.
    for (int i = 0; i < 33; ++i) ASSERT_TRUE(ap::import_job(photos(), imports, files.paths, "", false, nullptr));
    const auto all = imports.all();
    ASSERT_EQ(all.size(), 32u);
    EXPECT_EQ(all.front()->job(), 2u);
    EXPECT_EQ(all.back()->job(), 33u);
    EXPECT_EQ(imports.get(1), nullptr);
    EXPECT_EQ(imports.get(33)->json().at("ids"), json::array({"id-0"}));
}

TEST(PhotosImports, AnnouncedOnceWhicheverThreadAsks) {
    ap::Imports imports;
    Files files(2);
    auto foreground = ap::import_job(photos(), imports, files.paths, "", false, nullptr);
    ASSERT_TRUE(foreground);
    // A foreground import has nothing to announce, since its caller already has the answer.
    EXPECT_FALSE((*foreground)->take_announcement());  // quiet

    zorva::engine::Activity activity;
    Gate gate;
    // Only this job is given an activity list, so exactly one row appears, with the album as its
    // detail.
    auto background = ap::import_job(gate.runner(), imports, files.paths, "Trip", true, &activity);
    ASSERT_TRUE(background);
    gate.wait_entered();
    const auto rows = activity.list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, "applePhotos");
    EXPECT_EQ(rows[0].label, "Adding to Apple Photos");
    EXPECT_EQ(rows[0].detail, "Trip");
    // Asking too early must not use up the announcement, which is still to be claimed below.
    EXPECT_FALSE((*background)->take_announcement());  // not ended yet
    gate.let_go();
    wait_finished(**background);
    std::atomic<int> yes{0};
    std::vector<std::thread> askers;
    // Eight threads ask at the same moment and add up their yes answers. A sum of 1 shows that
    // asking and claiming are one step.
    for (int i = 0; i < 8; ++i) askers.emplace_back([&] { yes += (*background)->take_announcement() ? 1 : 0; });
    for (auto& t : askers) t.join();
    EXPECT_EQ(yes.load(), 1);
    // The row goes with the thread.
    EXPECT_TRUE(zorva_test::wait_until([&] { return activity.list().empty(); }, std::chrono::minutes(2), std::chrono::milliseconds(1)));
}

TEST(PhotosImports, ReservationsEndEveryWay) {
    Files files(2);
    struct Row {
        const char* name;
        bool cancelled;
        bool no_files;
        json expected;
    };
    // The cancelled row is handed real files, so it shows that cancelling outweighs them. The
    // other row shows an export in which nothing could be written.
    const Row rows[] = {
        {"cancelled", true, false,
         {{"album", nullptr}, {"cancelled", true}, {"job", 1}, {"requested", 0}, {"running", false},
          {"skipped", "the export was cancelled"}}},
        {"nothing_written", false, true,
         {{"album", nullptr}, {"job", 1}, {"requested", 0}, {"running", false}, {"skipped", "the export wrote no files"}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new registry for each row, so the job number is 1 every time.
        ap::Imports imports;
        auto reservation = imports.reserve(photos(), "");
        ASSERT_TRUE(reservation);
        // An entry that carries an error and no path counts as no file.
        json entries = r.no_files ? json::array({json{{"photo", 1}, {"error", "x"}}}) : files.entries();
        EXPECT_EQ(reservation->run(entries, r.cancelled), r.expected);
        // A reservation can be used once, however the first hand-over ended: the second is refused
        // even though it is not cancelled.
        EXPECT_EQ(reservation->run(entries, false), (json{{"error", "this import was already handed its files"}}));
    }
    ap::Imports imports;
    std::shared_ptr<ap::ImportJob> dropped;
    {
        auto reservation = imports.reserve(photos(), "");
        // The job is kept beyond its reservation. Letting the reservation go without calling run()
        // must end the job, or it would block the registry; the reserve further down succeeds
        // because it has ended.
        dropped = reservation->job();
    }
    EXPECT_EQ(dropped->json().at("skipped"), "the export ended before writing its files");
    EXPECT_FALSE(dropped->json().contains("cancelled"));
    // A file gone before the hand-over: the check's message.
    auto reservation = imports.reserve(photos(), "");
    ASSERT_TRUE(reservation);
    const json gone = json::array({json{{"path", "/no/such/file.jpg"}}});
    EXPECT_EQ(reservation->run(gone, false).at("error"), "no such file: /no/such/file.jpg");
}

TEST(PhotosImports, RelativePathsOfAnExportAreMadeAbsolute) {
    zorva_test::TempDir tmp;
    const auto here = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is put back before the checks, and
    // later tests do not start in a temporary folder.
    std::filesystem::current_path(tmp.path());
    zorva_test::write_text(tmp / "out.jpg", "x");
    ap::Imports imports;
    std::vector<std::string> seen;
    auto runner = std::make_shared<const ap::PhotosRunner>(
        [&](const std::vector<std::string>& args, std::chrono::milliseconds) {
            // Keeps only the file arguments, to compare what Photos was given with the full path
            // of `out.jpg`.
            seen.assign(args.begin() + 124, args.end());
            return std::expected<ap::ScriptOutput, ap::RunError>(ap::ScriptOutput{"id\n", "", 0});
        });
    auto reservation = imports.reserve(runner, "");
    const json answer = reservation->run(json::array({json{{"path", "out.jpg"}}}), false);
    std::filesystem::current_path(here);
    EXPECT_EQ(seen, std::vector<std::string>{(tmp / "out.jpg").string()});
    EXPECT_EQ(answer.at("imported"), 1);
}

TEST(PhotosImports, AThrowingRunnerEndsTheHandOverAndTheRegistryStaysUsable) {
    // Created before the import so that it catches the line logged when the runner throws.
    zorva::base::log::Capture log;
    ap::Imports imports;
    Files files(1);
    auto throwing = std::make_shared<const ap::PhotosRunner>(
        [](const std::vector<std::string>&, std::chrono::milliseconds) -> std::expected<ap::ScriptOutput, ap::RunError> {
            throw std::runtime_error("osascript vanished");
        });
    // Runs in the foreground, so the exception has been dealt with by the time this returns. It
    // must come back as a finished job with an error and not escape to the caller.
    auto job = ap::import_job(throwing, imports, files.paths, "", false, nullptr);
    ASSERT_TRUE(job);
    // The job's message is general; the exception's own text goes to the log only, which is
    // checked next.
    EXPECT_EQ((*job)->json().at("error"), "Adding to Apple Photos stopped unexpectedly.");
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.find("the Apple Photos import failed unexpectedly: osascript vanished") != std::string::npos;
    EXPECT_TRUE(logged);
    // A job that failed must also count as ended, or this import would be refused as one too many.
    EXPECT_TRUE(ap::import_job(photos(), imports, files.paths, "", false, nullptr));
}

}  // namespace
