// "slideshow.export" and "slideshow.exportStatus" through the session: one export at a time,
// the reply, waiting for the result, the activity row, cancelling, a refused preparation that
// keeps the last run, a thread that cannot be started, and a run outliving its library.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva/engine/cmd/slideshow/slideshow.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/slideshow/export/run.h"

namespace slideshow_export_command {
namespace {

using nlohmann::json;
using zorva::engine::Session;
namespace cmd = zorva::engine::cmd;
namespace fs = std::filesystem;

// The prefix is the same for every refusal of the export, including those that have nothing to do
// with its parameters, such as a thread that can't start.
std::string refused(std::string_view message) {
    return "invalid parameters for `slideshow.export`: " + std::string(message);
}

// Tests that need a run in progress keep its thread body in `held`, so they can look at the
// running state for as long as they like without racing a real thread.
class SlideshowExportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        zorva::engine::demo::load(s);
        // Set outright, because the expected seconds and frame counts below are worked out from 4
        // seconds a slide.
        s.library.prefs.slideshow_playback.slide_duration = 4;
    }
    // Parameters for a small PDF of the demo photos 1 to `slides`, written to the test's own
    // temporary folder.
    json pdf(int slides = 3) const {
        json ids = json::array();
        for (int i = 1; i <= slides; ++i) ids.push_back(i);
        return {{"format", "pdf"}, {"size", 128}, {"ids", ids}, {"path", (out / "show.pdf").string()}};
    }
    // Starts the export with its thread held back until `release`.
    cmd::Outcome start_held(const json& params) {
        // The body is stored instead of started. The run counts as running from here until the
        // body has been run or dropped.
        return cmd::slideshow::export_with(s, params, [this](std::move_only_function<void()> body) {
            held = std::move(body);
        });
    }
    // Runs the held body on a real thread and waits for it, so the run has ended on return. It
    // needs a `start_held` that succeeded before it, as calling an empty `std::move_only_function`
    // is undefined.
    void release() {
        std::thread worker(std::move(held));
        worker.join();
    }
    std::size_t export_rows() const {
        std::size_t n = 0;
        // Other kinds of activity may be listed too, so just the export rows are counted.
        for (const auto& row : s.activity.list()) n += row.kind == "export";
        return n;
    }
    Session s;
    zorva_test::TempDir out;
    // Declared last and so destroyed first: a body still held at the end of a test is dropped
    // while the session and the folder still exist.
    std::move_only_function<void()> held;
};

TEST_F(SlideshowExportCommand, StatusBeforeAnyExport) {
    auto status = s.execute("slideshow.exportStatus", json::object());
    ASSERT_TRUE(status);
    // Compared whole: with no run to tell of, there is no `done`, `result` or `error` key.
    EXPECT_EQ(*status, (json{{"running", false}}));
}

TEST_F(SlideshowExportCommand, WaitingGivesTheResultAndTheStatusRepeatsIt) {
    json params = pdf();
    // With `wait` the command returns after the export has ended and answers with its result, not
    // with a task id.
    params["wait"] = true;
    auto result = s.execute("slideshow.export", params);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ((*result)["pages"], 3);
    EXPECT_GT((*result)["bytes"].get<std::uint64_t>(), 0u);
    EXPECT_TRUE(fs::is_regular_file(out / "show.pdf"));
    EXPECT_EQ(export_rows(), 0u);  // the row lived only while the command ran
    auto status = s.execute("slideshow.exportStatus", json::object());
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["result"], *result);
    EXPECT_EQ((*status)["running"], false);
    EXPECT_EQ((*status)["done"], 3);

    params["format"] = "video";
    params["path"] = (out / "none.mp4").string();
    // With no usable photo in the list the export is refused before it begins, so the message
    // carries the usual prefix.
    params["ids"] = json::array({999});
    auto failed = s.execute("slideshow.export", params);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), refused("none of the photos can be exported"));
}

TEST_F(SlideshowExportCommand, OneAtATimeWithItsReplyAndRow) {
    auto reply = start_held(pdf());
    ASSERT_TRUE(reply) << reply.error().message();
    // The task id is the one value not known beforehand, so it is taken from the reply and the
    // rest is compared exactly. Three slides of 4 seconds make 12.0, and a size of 128 is the
    // width, with 72 as its 16:9 height.
    const auto task = (*reply)["taskId"].get<std::uint64_t>();
    EXPECT_EQ(*reply, (json{{"taskId", task},
                            {"background", true},
                            {"format", "pdf"},
                            {"path", (out / "show.pdf").string()},
                            {"slides", 3},
                            {"seconds", 12.0},
                            {"total", 3},
                            {"width", 128},
                            {"height", 72},
                            {"warnings", json::array()}}));
    ASSERT_EQ(export_rows(), 1u);
    EXPECT_EQ(s.activity.list().at(0).label, "Exporting slideshow");
    EXPECT_EQ(s.activity.list().at(0).detail, (out / "show.pdf").string());
    EXPECT_TRUE(s.activity.list().at(0).cancellable);

    auto second = s.execute("slideshow.export", json{{"bogus", 1}});
    ASSERT_FALSE(second);  // refused before its parameters are read
    EXPECT_EQ(second.error().message(), refused("a slideshow export is already running (activity.cancel stops it)"));
    // The refused second request must not have disturbed the first run.
    EXPECT_EQ((*s.execute("slideshow.exportStatus", json::object()))["running"], true);

    release();
    EXPECT_EQ(export_rows(), 0u);
    const json status = *s.execute("slideshow.exportStatus", json::object());
    EXPECT_EQ(status["running"], false);
    EXPECT_EQ(status["result"]["pages"], 3);
    // The slot is free again once the run has ended, with nothing to reset in between.
    auto third = start_held(pdf(1));
    ASSERT_TRUE(third) << third.error().message();
    release();
}

TEST_F(SlideshowExportCommand, AVideoCountsFramesAndStopsWhenCancelled) {
    json params = pdf();
    params["format"] = "video";
    params["fps"] = 25;
    params["size"] = 64;
    params["path"] = (out / "show.mp4").string();
    auto reply = start_held(params);
    ASSERT_TRUE(reply) << reply.error().message();
    // A video counts frames where a PDF counts pages: 3 slides of 4 seconds at 25 frames a second
    // make 300.
    EXPECT_EQ((*reply)["total"], 300);
    const json running = *s.execute("slideshow.exportStatus", json::object());
    EXPECT_EQ(running["total"], 300);
    EXPECT_EQ(running["done"], 0);
    // Cancelled while the body is still held, so the body finds the request already made when it
    // starts.
    ASSERT_TRUE(s.execute("activity.cancel", json{{"id", (*reply)["taskId"]}}));
    release();
    const json status = *s.execute("slideshow.exportStatus", json::object());
    EXPECT_EQ(status["running"], false);
    EXPECT_EQ(status["cancelled"], true);
    EXPECT_EQ(status["error"], "Slideshow export cancelled");
    // A cancelled export leaves neither the video nor any partial file in the folder.
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST_F(SlideshowExportCommand, ARefusedPreparationKeepsTheLastRun) {
    json params = pdf(1);
    params["wait"] = true;
    ASSERT_TRUE(s.execute("slideshow.export", params));
    // Kept to check that the session still holds this same run after the refusals, and not a new
    // one put in its place.
    const auto last = s.slideshow_export;
    // An unknown key and an empty list of ids are both refused during preparation, before a new
    // run takes the slot.
    for (const json& bad : {json{{"format", "pdf"}, {"path", "/x"}, {"zeta", 1}},
                            json{{"format", "pdf"}, {"path", "/x"}, {"ids", json::array()}}}) {
        auto r = s.execute("slideshow.export", bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(export_rows(), 0u);
        EXPECT_EQ(s.slideshow_export, last);
    }
}

TEST_F(SlideshowExportCommand, AThreadThatCannotStartLeavesTheRunFinished) {
    auto r = cmd::slideshow::export_with(s, pdf(), [](std::move_only_function<void()>) {
        // This is what the `std::thread` constructor throws when the system has no thread to give.
        throw std::system_error(EAGAIN, std::generic_category());
    });
    ASSERT_FALSE(r);
    // The system's wording differs between platforms, so it is asked for here and not written out.
    const std::string why = std::error_code(EAGAIN, std::generic_category()).message();
    EXPECT_EQ(r.error().message(), refused("could not start: " + why));
    EXPECT_EQ(r.error().kind(), zorva::base::ErrorKind::Io) << "the system's refusal, not the request's";
    EXPECT_EQ(export_rows(), 0u);
    // Unlike a refused preparation, this failure does become the last run: it is finished, and its
    // status gives the reason.
    const json status = *s.execute("slideshow.exportStatus", json::object());
    EXPECT_EQ(status["running"], false);
    EXPECT_EQ(status["error"], "could not start: " + why);
    EXPECT_FALSE(fs::exists(out / "show.pdf"));
    // The failed start must not keep the export slot occupied.
    auto next = start_held(pdf(1));
    EXPECT_TRUE(next) << next.error().message();
    release();
}

TEST_F(SlideshowExportCommand, ADroppedThreadBodyStillFinishesTheRun) {
    auto reply = start_held(pdf(1));
    ASSERT_TRUE(reply);
    // Destroys the body without ever calling it. The run must still end, without a result, or the
    // slot and the activity row would stay taken for good.
    held = nullptr;
    EXPECT_FALSE(s.slideshow_export->running());
    EXPECT_FALSE(s.slideshow_export->result());
    EXPECT_EQ(export_rows(), 0u);
}

// Another library opened while an export runs: the run is still told (it holds the one export
// slot) until it ends, and its end, written where it was asked, is not the new library's.
TEST_F(SlideshowExportCommand, TheEndOfARunOfALibraryLeftIsNotTheNewOnes) {
    auto reply = start_held(pdf());
    ASSERT_TRUE(reply) << reply.error().message();
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(out / "Other", true));
    EXPECT_EQ((*s.execute("slideshow.exportStatus", json::object()))["running"], true);
    auto second = s.execute("slideshow.export", pdf(1));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), refused("a slideshow export is already running (activity.cancel stops it)"));

    release();
    // The file goes to the path given at the start, whichever library is open by then.
    EXPECT_TRUE(fs::is_regular_file(out / "show.pdf"));
    // The finished run belongs to the library that was left, so the status reads as if no export
    // had been made.
    EXPECT_EQ(*s.execute("slideshow.exportStatus", json::object()), (json{{"running", false}}));

    // The next export is the new library's own.
    json next = pdf(1);
    next["path"] = (out / "next.pdf").string();
    next["wait"] = true;
    ASSERT_TRUE(s.execute("slideshow.export", next));
    EXPECT_EQ((*s.execute("slideshow.exportStatus", json::object()))["result"]["pages"], 1);
}

// The export's thread holds quit up until its run has finished; once quit has begun no export
// starts, and the refusal leaves a finished run that says why.
TEST_F(SlideshowExportCommand, TheExportsThreadHoldsQuitUntilItsRunHasFinished) {
    auto reply = start_held(pdf(1));
    ASSERT_TRUE(reply) << reply.error().message();
    // The hold is taken when the export starts, before its thread has run at all.
    EXPECT_EQ(s.long_threads.held(), 1u);
    s.long_threads.close();
    // The body is still held, so this short wait has to run out.
    EXPECT_FALSE(s.long_threads.wait_idle(std::chrono::milliseconds(1)));
    const auto run = s.slideshow_export;
    // Started by hand because `release` would join first. Here the wait below must be what notices
    // the end, which shows that the hold is given back after the run has finished and not before.
    std::thread worker(std::move(held));
    ASSERT_TRUE(s.long_threads.wait_idle(std::chrono::seconds(60)));
    EXPECT_FALSE(run->running()) << "the token went back before the run finished";
    worker.join();
    EXPECT_TRUE(fs::is_regular_file(out / "show.pdf"));

    auto refused_now = s.execute("slideshow.export", pdf(1));
    ASSERT_FALSE(refused_now);
    EXPECT_EQ(refused_now.error().message(), refused("could not start: Kelvara Zorva is closing"));
    // The kind sets this apart from a system that can't start a thread, which is reported as Io.
    EXPECT_EQ(refused_now.error().kind(), zorva::base::ErrorKind::Cancelled) << "stopped by the quit";
    EXPECT_EQ(export_rows(), 0u);
    const json status = *s.execute("slideshow.exportStatus", json::object());
    EXPECT_EQ(status["running"], false);
    EXPECT_EQ(status["error"], "could not start: Kelvara Zorva is closing");
}

}  // namespace
}  // namespace slideshow_export_command
