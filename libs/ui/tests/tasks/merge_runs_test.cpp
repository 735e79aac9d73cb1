// The merge runs over the merge stand-in: the preview kept in step with the dialog, the
// full-size merge's activity entry, outcome and toasts, the batches of bracket sets, and
// what "ui.inspect" and the menus read of them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "fixtures/merge_library.h"
#include "zorva/codecs/display.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/engine/render/display.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/tasks/merge_runs.h"
#include "renderer_probe.h"
#include "zorva/engine/library/opening.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::MergeLibrary;
using testing_support::options_of;
namespace kinds = state::dialogs;

// Three frames of one size, two stops apart. Fixtures built on it select ids 1 to 3, and the label
// test spells out its exposures as "-2.0 / +0.0 / +2.0 EV", so changing an entry changes what
// those tests expect.
const std::vector<std::string> BRACKET = {"ev=-2 w=48 h=32", "ev=0 w=48 h=32", "ev=2 w=48 h=32"};

// The dialog open over the bracket, its first preview started.
struct PreviewFixture {
    // Opening the dialog starts nothing by itself; the poll does. The worker it starts stays
    // queued in the library fixture until a test calls run_next, run_all or finish, so each test
    // decides when the thread "ends".
    PreviewFixture() : m(BRACKET) {
        m.select({1, 2, 3});
        // EXPECT and not ASSERT, because the fatal macros return from the enclosing function and
        // so cannot be used in a constructor.
        EXPECT_TRUE(merge::open(m.app, "merge.hdr"));
        m.poll();
    }
    // Edits the open dialog's options in place and polls once. Nothing reports the edit: the poll
    // finds it by comparing the options with those of the preview. Needs an open dialog, since the
    // pointer is not checked.
    void change(const std::function<void(merge::MergeDialog&)>& edit) {
        edit(*m.dialog());
        m.poll();
    }
    MergeLibrary m;
};

// One option and an edit of it. The name becomes the suffix of the generated test, so it has to be
// unique in the suite and made of letters, digits and underscores.
struct ChangeCase {
    std::string name;
    std::function<void(merge::MergeDialog&)> edit;
};

class PreviewUpkeep : public testing::TestWithParam<ChangeCase> {};

// Every one of the options counts: the panorama's too, though the HDR merge reads none of them.
// The next preview starts once the cancelled worker has ended.
TEST_P(PreviewUpkeep, AChangedOptionCancelsThePreviewAndStartsAnotherOnceItHasStopped) {
    PreviewFixture f;
    ASSERT_EQ(f.m.workers.size(), 1u);
    // A copy of the shared flag, taken before the change: the poll empties preview_task, and the
    // flag could not be reached through it afterwards.
    const engine::CancelFlag first = f.m.runs().preview_task->cancel;
    f.m.poll();
    EXPECT_EQ(f.m.workers.size(), 1u) << "the same options start nothing";
    f.change(GetParam().edit);
    // Cancelling is split in two. The poll sets the flag and empties the slot at once, but the
    // worker is still queued, so the new preview is only noted in preview_waiting and running()
    // stays true.
    EXPECT_TRUE(first->load());
    EXPECT_FALSE(f.m.runs().preview_task);
    EXPECT_TRUE(f.m.runs().preview_waiting);
    EXPECT_TRUE(merge::running(f.m.app.app_tasks())) << "the cancelled worker still runs";
    // Runs the cancelled worker to its end. Only the next poll can notice that and start the
    // waiting preview, which is why one worker is queued again after it.
    ASSERT_TRUE(f.m.run_next());
    f.m.poll();
    EXPECT_EQ(f.m.workers.size(), 1u);
    ASSERT_TRUE(f.m.runs().preview_task);
    EXPECT_FALSE(f.m.runs().preview_waiting);
    EXPECT_EQ(f.m.runs().preview_task->options, *f.m.dialog());
    EXPECT_TRUE(f.m.runs().preview_task->preview);
    EXPECT_FALSE(f.m.runs().preview_task->activity) << "previews stay out of the activity list";
    EXPECT_EQ(f.m.names.back(), "zorva-task-photo-merge");
}

// An edit has to give its option a value other than the one the dialog opens with. One that set
// the value already there would leave the options equal, and the poll would cancel nothing.
INSTANTIATE_TEST_SUITE_P(
    Merge, PreviewUpkeep,
    testing::Values(ChangeCase{"align", [](auto& d) { d.align = false; }},
                    ChangeCase{"deghost", [](auto& d) { d.deghost = "high"; }},
                    ChangeCase{"show_overlay", [](auto& d) { d.show_overlay = true; }},
                    ChangeCase{"auto_settings", [](auto& d) { d.auto_settings = false; }},
                    ChangeCase{"stack", [](auto& d) { d.stack = true; }},
                    ChangeCase{"projection", [](auto& d) { d.projection = "spherical"; }},
                    ChangeCase{"boundary_warp", [](auto& d) { d.boundary_warp = 1; }},
                    ChangeCase{"auto_crop", [](auto& d) { d.auto_crop = false; }},
                    ChangeCase{"fill_edges", [](auto& d) { d.fill_edges = true; }},
                    ChangeCase{"bracket", [](auto& d) { d.bracket = 3; }}),
    [](const auto& info) { return info.param.name; });

// A drag changes an option every frame: one preview worker at a time, whatever the number of
// changes, and the preview that follows has the last options.
TEST(MergePreview, ADragKeepsOneWorkerAndPreviewsTheLastOptions) {
    PreviewFixture f;
    for (int warp = 1; warp <= 30; ++warp) {
        // The first change cancels the running preview; the other 29 only move the options the
        // waiting one will use. The loop runs no worker, so the count stays at 1.
        f.change([warp](auto& d) { d.boundary_warp = warp; });
        EXPECT_EQ(f.m.workers.size(), 1u) << warp;
    }
    ASSERT_TRUE(f.m.run_next());
    f.m.poll();
    ASSERT_TRUE(f.m.runs().preview_task);
    // The options are read when the waiting preview starts, not when the change was noticed, so
    // the value is 30 and not 1.
    EXPECT_EQ(f.m.runs().preview_task->options.boundary_warp, 30);
    // names gains an entry for each thread started and keeps it after the worker has run, unlike
    // workers. It is therefore the count of all starts: thirty changes cost one extra thread.
    EXPECT_EQ(f.m.names.size(), 2u) << "the first preview and the last";
    f.m.finish();
    ASSERT_TRUE(f.m.runs().preview_result);
    EXPECT_EQ(f.m.runs().preview_result->options, *f.m.dialog());
}

// Changed and changed back before the cancelled worker ends: the preview shown is still right,
// and nothing starts once it has.
TEST(MergePreview, ChangingBackWhileOneStopsStartsNothing) {
    PreviewFixture f;
    // Finishes a preview with stack off, so that a result matching the dialog exists before the
    // two changes.
    f.m.finish();
    ASSERT_TRUE(f.m.runs().preview_result);
    // The first change starts a second worker, and the change back cancels it. The dialog then
    // equals the finished result again, so the wait ends without a third start, and names stays at
    // 2.
    f.change([](auto& d) { d.stack = true; });
    f.change([](auto& d) { d.stack = false; });
    f.m.run_all();
    f.m.poll();
    f.m.poll();
    EXPECT_FALSE(merge::running(f.m.app.app_tasks()));
    EXPECT_EQ(f.m.names.size(), 2u);
    EXPECT_FALSE(f.m.runs().preview_waiting);
}

TEST(MergePreview, AFinishedPreviewIsShownAndNotStartedAgain) {
    PreviewFixture f;
    // run_all only runs the worker. Its outcome is taken by the poll after it, which fills the
    // result, the picture and the texture together.
    f.m.run_all();
    f.m.poll();
    // A reference, so the checks after the later polls read the current state and not a copy from
    // this point.
    auto& runs = f.m.runs();
    EXPECT_FALSE(runs.preview_task);
    ASSERT_TRUE(runs.preview_result);
    ASSERT_TRUE(runs.preview_picture);
    EXPECT_GT(runs.preview_picture->width(), 0u);
    EXPECT_EQ(runs.preview_texture.width(), runs.preview_picture->width());
    EXPECT_EQ(runs.preview_result->options, *f.m.dialog());
    EXPECT_EQ(merge::preview_label("merge.hdr", runs.preview_result->details),
              "3 photos · exposures -2.0 / +0.0 / +2.0 EV");
    // A further poll with unchanged options must find the result good enough; otherwise the
    // preview would be computed again on every frame.
    f.m.poll();
    EXPECT_TRUE(f.m.workers.empty()) << "the result's options are the dialog's";
    // A second preview replaces the picture in the same texture.
    f.change([](auto& d) { d.stack = true; });
    f.m.run_all();
    f.m.poll();
    ASSERT_TRUE(runs.preview_result);
    EXPECT_TRUE(runs.preview_result->options.stack);
}

// The picture is shown through the screen's profile when there is one.
TEST(MergePreview, ThePictureIsConvertedForTheScreen) {
    // Makes one preview in a library of its own and returns a copy of the pixels, which outlives
    // the fixture. The lambda returns a value, so it can only use EXPECT checks.
    const auto picture = [](bool p3) {
        PreviewFixture f;
        if (p3) {
            const auto bytes = codecs::icc::write_named(codecs::space::NamedSpace::DisplayP3);
            EXPECT_TRUE(bytes);
            auto display = engine::display::Display::from_bytes("Display P3", *bytes);
            EXPECT_TRUE(display) << display.error();
            // Set after the fixture has started the preview but before its worker runs, so the
            // profile has to be picked up later than the start.
            probe(f.m.app.bridge().renderer()).display = std::make_shared<const engine::display::Display>(std::move(*display));
        }
        f.m.run_all();
        f.m.poll();
        EXPECT_TRUE(f.m.runs().preview_picture);
        // The empty image keeps a missing picture from being dereferenced; the expectation above
        // has already recorded the failure.
        return f.m.runs().preview_picture ? *f.m.runs().preview_picture : raster::Rgba8Image{};
    };
    const auto srgb = picture(false), shown = picture(true);
    ASSERT_EQ(shown.width(), srgb.width());
    ASSERT_EQ(shown.height(), srgb.height());
    // The expected pixels are the plain preview put through the profile's forward transform in
    // place, so the comparison does not depend on what the merge itself computes.
    auto expected = srgb;
    const auto bytes = codecs::icc::write_named(codecs::space::NamedSpace::DisplayP3);
    auto display = engine::display::Display::from_bytes("Display P3", *bytes);
    ASSERT_TRUE(codecs::display::apply(*display->profile.forward, expected.pixels()));
    // Without this check the test would also pass if the transform left the pixels as they were.
    EXPECT_FALSE(std::equal(shown.pixels().begin(), shown.pixels().end(), srgb.pixels().begin()));
    EXPECT_TRUE(std::equal(shown.pixels().begin(), shown.pixels().end(), expected.pixels().begin()));
}

// A preview that fails, either while it is planned or inside its job. An empty error matches any
// message, since a prefix of length 0 equals the empty string; such a case only requires that
// there is an error.
struct FailureCase {
    std::string name;
    std::vector<std::string> photos;
    std::string command;
    std::string error;  // how it begins
};

class PreviewFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PreviewFailure, IsShownAndNotRetriedUntilAnOptionChanges) {
    const auto& c = GetParam();
    MergeLibrary m(c.photos);
    m.select({1, 2, 3});
    ASSERT_TRUE(merge::open(m.app, c.command));
    // Three rounds cover both kinds of failure. A planning error shows in the first poll. A
    // failing job is started by the first poll, run, and taken by the second, and the third poll
    // must then leave it alone.
    for (int i = 0; i < 3; ++i) {
        m.poll();
        m.run_all();
    }
    auto& runs = m.runs();
    ASSERT_TRUE(runs.preview_error);
    EXPECT_EQ(runs.preview_error->substr(0, c.error.size()), c.error) << *runs.preview_error;
    ASSERT_TRUE(runs.failed_preview);
    // The options that failed are kept whole. As long as they equal the dialog's, the poll starts
    // nothing, which prevents a failing preview from restarting on every frame.
    EXPECT_EQ(*runs.failed_preview, *m.dialog());
    // Counted from here because the number of threads differs by case; what matters is that
    // another poll adds none.
    const std::size_t started = m.names.size();
    m.poll();
    EXPECT_EQ(m.names.size(), started);
    EXPECT_TRUE(runs.preview_error) << "its error stays";
    m.dialog()->stack = true;
    m.poll();
    // Two outcomes prove the retry. The job case has a new preview running; the planning case has
    // failed again within the same poll, and failed_preview now holds the changed options.
    EXPECT_TRUE(runs.preview_task || *runs.failed_preview == *m.dialog()) << "tried again";
}

INSTANTIATE_TEST_SUITE_P(
    Merge, PreviewFailure,
    testing::Values(FailureCase{"planning", BRACKET, "merge.hdrPanorama", "select at least 4 photos to merge"},
                    FailureCase{"the_job", {"ev=-2", "damaged", "ev=2"}, "merge.hdr", ""}),
    [](const auto& info) { return info.param.name; });

TEST(MergePreview, ACancelledOutcomeShowsNothing) {
    PreviewFixture f;
    // The flag is set directly, without a change in the dialog, so preview_task still holds the
    // preview and its cancelled outcome is delivered rather than dropped.
    f.m.runs().preview_task->cancel->store(true);
    f.m.run_all();
    f.m.poll();
    auto& runs = f.m.runs();
    // A cancel counts as neither a result nor a failure. If failed_preview were filled, the same
    // options would be barred from being previewed again.
    EXPECT_FALSE(runs.preview_error);
    EXPECT_FALSE(runs.failed_preview);
    EXPECT_FALSE(runs.preview_result);
}

TEST(MergePreview, ClosingTheDialogCancelsIt) {
    PreviewFixture f;
    // Copied first, because the poll after the dialog is gone empties preview_task.
    const engine::CancelFlag running = f.m.runs().preview_task->cancel;
    f.m.app.state().dialog.reset();
    f.m.poll();
    EXPECT_TRUE(running->load());
    EXPECT_FALSE(f.m.runs().preview_task);
    // The slot is free, but the worker has not returned yet, and running() counts it until a poll
    // has seen it end.
    EXPECT_TRUE(merge::running(f.m.app.app_tasks())) << "until its worker has ended";
    f.m.run_all();
    f.m.poll();
    EXPECT_FALSE(merge::running(f.m.app.app_tasks()));
    EXPECT_FALSE(f.m.runs().preview_result) << "its outcome is discarded";
}

// ---- full-size merges ------------------------------------------------------------------

struct FinalFixture {
    // Opens no dialog, so the sources are copied from the selection by hand; start_final merges
    // runs().sources, and a test that changes the selection later has to set them again if it uses
    // start_final.
    explicit FinalFixture(std::vector<std::string> photos = BRACKET) : m(std::move(photos)) {
        m.select({1, 2, 3});
        m.runs().sources = m.app.session().selected();
    }
    MergeLibrary m;
};

TEST(MergeFinal, RunsInTheActivityListAndIsAddedToTheLibrary) {
    FinalFixture f;
    auto options = options_of("merge.hdr");
    options.stack = true;
    auto started = merge::start_final(f.m.app, options);
    ASSERT_TRUE(started) << started.error();
    // The answer comes back at the start, before the worker has run, and so tells how many photos
    // go in but nothing about the result.
    EXPECT_EQ(*started, json({{"started", true}, {"photos", 3}}));
    const auto rows = f.m.merging();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "Merging");
    EXPECT_EQ(rows[0].unit, engine::Unit::percent);
    // The entry counts in thousandths, so 1000 is a complete merge.
    EXPECT_EQ(rows[0].total, 1000u);
    EXPECT_TRUE(rows[0].cancellable);
    EXPECT_EQ(control::inspect(f.m.app)["mergeRunning"], true);
    // Remembered and saved.
    EXPECT_EQ(f.m.app.session().library.prefs.last_merge.at("merge.hdr").get(), merge::to_json(options));
    const auto saved = zorva::json::parse_text(zorva_test::read_text(f.m.library / "prefs.json"));
    EXPECT_EQ(saved["lastMerge"]["merge.hdr"], merge::to_json(options));

    // Runs the worker and polls its outcome, after which the entry has left the activity list.
    f.m.finish();
    EXPECT_TRUE(f.m.merging().empty());
    EXPECT_EQ(f.m.toast(), "HDR merge added");
    const json seen = control::inspect(f.m.app);
    EXPECT_EQ(seen["mergeRunning"], false);
    // Fatal, because the lines after it index into the object and would otherwise throw on a null.
    ASSERT_TRUE(seen["lastMerge"].is_object()) << seen["lastMerge"];
    const std::string path = seen["lastMerge"]["path"];
    // The file is named after the first source and lies beside it: IMG_0001 gives
    // IMG_0001-HDR.dng.
    EXPECT_EQ(path, (f.m.photos / "IMG_0001-HDR.dng").string());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    const auto made = catalog::model::PhotoId{seen["lastMerge"]["id"].get<std::uint64_t>()};
    EXPECT_TRUE(f.m.app.session().library.catalog.stack_of(made)) << "stacked as asked";
}

// The DNG is written, synced and read back for its import on the merge's own thread: the UI
// thread only commits it.
TEST(MergeFinal, TheFileIsWrittenOnTheWorker) {
    FinalFixture f;
    ASSERT_TRUE(merge::start_final(f.m.app, options_of("merge.hdr")));
    const auto dng = f.m.photos / "IMG_0001-HDR.dng";
    // Runs the worker alone with no poll after it, so a file found now can only have been written
    // by the worker.
    ASSERT_TRUE(f.m.run_next());
    EXPECT_TRUE(std::filesystem::is_regular_file(dng)) << "written before the UI thread takes the outcome";
    // Counted after the worker and before the poll, so the one photo more is what the poll added.
    const auto before = f.m.app.session().library.catalog.photos().size();
    f.m.poll();
    EXPECT_EQ(f.m.toast(), "HDR merge added");
    EXPECT_EQ(f.m.app.session().library.catalog.photos().size(), before + 1);
}

// A merge that ends after a library switch is not added to the library opened since (its
// photo ids are the other library's), and the sets still queued are dropped with it.
TEST(MergeFinal, AMergeThatEndsAfterALibrarySwitchIsNotAdded) {
    FinalFixture f;
    ASSERT_TRUE(merge::start_final(f.m.app, options_of("merge.hdr")));
    zorva_test::TempDir other;
    // Switches while the worker is still queued, so the outcome arrives with another library open.
    ASSERT_TRUE(engine::LibraryFiles{f.m.app.session()}.switch_library(other / "Other"));
    f.m.finish();
    EXPECT_FALSE(merge::running(f.m.app.app_tasks()));
    EXPECT_TRUE(f.m.app.session().library.catalog.photos().empty());
    EXPECT_FALSE(control::inspect(f.m.app)["lastMerge"].is_object());
}

// A fraction as the worker may report it and the count that the activity entry shows for it.
struct FractionCase {
    float fraction;
    std::uint64_t done;
};

class MergeProgress : public testing::TestWithParam<FractionCase> {};

TEST_P(MergeProgress, TheFractionIsThousandthsOfTheEntry) {
    FinalFixture f;
    ASSERT_TRUE(merge::start_final(f.m.app, options_of("merge.hdr")));
    {
        // The worker is never run here; the test writes the progress in its place. The block ends
        // before the poll, so the lock is released by the time the poll reads the same progress on
        // this thread.
        auto& progress = *f.m.runs().final_task->progress;
        std::lock_guard lock(progress.lock);
        progress.fraction = GetParam().fraction;
        progress.stage = "Merging frames";
    }
    f.m.poll();
    const auto rows = f.m.merging();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].done, GetParam().done);
    EXPECT_EQ(rows[0].total, 1000u);
    EXPECT_EQ(rows[0].detail, "Merging frames");
}

// The count is cut off, not rounded: 0.4567 is 456.7 thousandths and shows 456, and 0.0009 shows
// 0. Finite values are clamped, 1.5 to 1000 and -0.25 to 0. NaN and infinity both give 0, so
// infinity does not count as complete.
INSTANTIATE_TEST_SUITE_P(Merge, MergeProgress,
                         testing::Values(FractionCase{0.4567f, 456}, FractionCase{0.0009f, 0}, FractionCase{1.5f, 1000},
                                         FractionCase{-0.25f, 0},
                                         FractionCase{std::numeric_limits<float>::quiet_NaN(), 0},
                                         FractionCase{std::numeric_limits<float>::infinity(), 0}));

TEST(MergeFinal, OneAtATime) {
    FinalFixture f;
    ASSERT_TRUE(merge::start_final(f.m.app, options_of("merge.hdr")));
    // A different command, which shows that the slot is shared by all kinds of merge. The other
    // two ways to start one, from the stored options and as a batch, are refused with the same
    // text.
    auto again = merge::start_final(f.m.app, options_of("merge.panorama"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "a merge is already running");
    auto last = merge::start_last(f.m.app, "merge.hdr");
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error().message, "a merge is already running");
    auto batch = merge::start_batch(f.m.app, json{{"ids", {1, 2, 3}}});
    ASSERT_FALSE(batch);
    EXPECT_EQ(batch.error().message, "a merge is already running");
    EXPECT_EQ(f.m.merging().size(), 1u);
}

TEST(MergeFinal, StartingItCancelsThePreview) {
    PreviewFixture f;
    // Kept aside because start_final empties preview_task. The cancel happens in the call itself,
    // without a poll.
    const engine::CancelFlag preview = f.m.runs().preview_task->cancel;
    ASSERT_TRUE(merge::start_final(f.m.app, *f.m.dialog()));
    EXPECT_TRUE(preview->load());
    EXPECT_FALSE(f.m.runs().preview_task);
    EXPECT_TRUE(f.m.runs().final_task);
}

TEST(MergeFinal, AFailureIsToastedAndBecomesTheStatus) {
    FinalFixture f({"ev=-2", "damaged", "ev=2"});
    ASSERT_TRUE(merge::start_final(f.m.app, options_of("merge.hdr")));
    f.m.finish();
    // rfind with position 0 tests for a prefix: it returns 0 only when the toast begins with the
    // text.
    EXPECT_EQ(f.m.toast().rfind("HDR merge failed: ", 0), 0u) << f.m.toast();
    EXPECT_FALSE(f.m.app.state().runtime.status.empty());
    // The status holds the bare error and the toast the same error behind its heading, so both
    // come from one message.
    EXPECT_EQ(f.m.toast(), "HDR merge failed: " + f.m.app.state().runtime.status);
    EXPECT_TRUE(f.m.merging().empty());
}

TEST(MergeFinal, CancelledFromTheActivityList) {
    FinalFixture f;
    ASSERT_TRUE(merge::start_final(f.m.app, options_of("merge.panorama")));
    // The activity list only knows the entry's id; cancelling it there has to reach the merge's
    // own flag. The worker still has to run before the outcome and its toast exist.
    ASSERT_TRUE(f.m.app.session().activity.cancel(f.m.merging().at(0).id));
    f.m.finish();
    EXPECT_EQ(f.m.toast(), "Panorama merge cancelled");
    EXPECT_EQ(f.m.app.state().runtime.status, "") << "a cancel is no error";
}

TEST(MergeFinal, AWorkerEndingWithoutAnOutcomeFreesTheSlot) {
    FinalFixture f;
    ASSERT_TRUE(merge::start_final(f.m.app, options_of("merge.panorama")));
    // Destroys the queued function without calling it, as if the thread had died. The poll must
    // tell a closed channel from one that is merely still empty, or the slot would stay taken for
    // good.
    f.m.workers.clear();  // its sending end goes unsent
    f.m.poll();
    EXPECT_FALSE(merge::running(f.m.app.app_tasks()));
    EXPECT_TRUE(f.m.merging().empty());
    EXPECT_EQ(f.m.toast(), "Panorama merge stopped unexpectedly");
    // A second start is the real proof that the slot is free, since a taken one is refused.
    EXPECT_TRUE(merge::start_final(f.m.app, options_of("merge.hdr")));
}

TEST(MergeFinal, AThreadThatCannotStart) {
    FinalFixture f;
    // Throws what std::thread throws when the system has no thread to give. start_final has to
    // turn it into an error and undo the activity entry it may already have made.
    f.m.app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    auto started = merge::start_final(f.m.app, options_of("merge.hdr"));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), std::make_error_code(std::errc::resource_unavailable_try_again).message());
    EXPECT_TRUE(f.m.merging().empty());
    EXPECT_FALSE(merge::running(f.m.app.app_tasks()));
}

TEST(MergeLast, TheSelectionWithTheStoredOptions) {
    FinalFixture f;
    f.m.app.session().library.prefs.last_merge["merge.hdr"] = json{{"stack", true}, {"autoSettings", false}};
    // The sources still hold photos 1 to 3 from the fixture, so a count of 2 shows that start_last
    // goes by the present selection.
    f.m.select({2, 3});
    auto started = merge::start_last(f.m.app, "merge.hdr");
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ((*started)["photos"], 2);
    ASSERT_TRUE(f.m.runs().final_task);
    EXPECT_TRUE(f.m.runs().final_task->options.stack);
    EXPECT_EQ(f.m.runs().final_task->job.sources.size(), 2u);
    f.m.select({2});
    // The first merge has to end before the next call, which would otherwise be refused for the
    // running merge and not for the single photo.
    f.m.finish();
    auto one = merge::start_last(f.m.app, "merge.hdr");
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().message, "select at least 2 photos to merge");
}

// ---- batches -----------------------------------------------------------------------------

struct BatchFixture {
    // Three stacks of two: photos 1 and 2, 3 and 4, 5 and 6.
    explicit BatchFixture(std::string third = "ev=2 w=10")
        : m({"ev=0", "ev=2", "ev=0 w=10", third, "ev=0 w=12", "ev=2 w=12"}) {
        m.stack({1, 2});
        m.stack({3, 4});
        m.stack({5, 6});
        // Stored options are what a batch merges with, as no dialog is open to supply them.
        m.app.session().library.prefs.last_merge["merge.hdr"] = json{{"autoSettings", false}};
    }
    // The merged files in the photo folder by name. Sorted, because a directory is listed in no
    // particular order.
    std::vector<std::string> dngs() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(m.photos.path()))
            if (entry.path().extension() == ".dng") out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    MergeLibrary m;
};

TEST(MergeBatch, ASetThatFailsIsToastedAndTheNextStillMerges) {
    BatchFixture f("damaged");
    auto started = merge::start_batch(f.m.app, json{{"ids", {1, 2, 3, 4, 5, 6}}});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(*started, json({{"started", true}, {"sets", 3}}));
    // Of the three sets, the first is already running and no longer queued, which leaves two.
    EXPECT_EQ(f.m.runs().batch.size(), 2u);
    EXPECT_FALSE(menus::ui_enabled(f.m.app, "merge.hdrLast")) << "no other merge while a batch runs";
    EXPECT_FALSE(menus::ui_enabled(f.m.app, "dialog.mergePanorama"));
    std::vector<std::string> toasts;
    // The bound of 20 rounds turns a batch that never ends into failed checks instead of a hang.
    for (int i = 0; i < 20 && merge::running(f.m.app.app_tasks()); ++i) {
        f.m.run_all();
        f.m.poll();
        // Notes a toast only when it differs from the one before. Two equal toasts in a row would
        // count once, so the failing set sits in the middle: added, failed, added gives three.
        if (toasts.empty() || toasts.back() != f.m.toast()) toasts.push_back(f.m.toast());
    }
    ASSERT_EQ(toasts.size(), 3u) << testing::PrintToString(toasts);
    EXPECT_EQ(toasts[0], "HDR merge added");
    EXPECT_EQ(toasts[1].rfind("HDR merge failed: ", 0), 0u) << toasts[1];
    EXPECT_EQ(toasts[2], "HDR merge added");
    EXPECT_EQ(f.dngs(), (std::vector<std::string>{"IMG_0001-HDR.dng", "IMG_0005-HDR.dng"}));
    // The command also needs at least two selected photos, so with fewer it may stay disabled
    // although no batch is running.
    EXPECT_TRUE(menus::ui_enabled(f.m.app, "merge.hdrLast") || f.m.app.session().selected().size() < 2);
    EXPECT_FALSE(merge::batch_running(f.m.app));
}

TEST(MergeBatch, CancellingTheFirstEmptiesTheQueue) {
    BatchFixture f;
    ASSERT_TRUE(merge::start_batch(f.m.app, json{{"ids", {1, 2, 3, 4, 5, 6}}}));
    // Cancels the entry of the set now running; the two queued sets have no entry of their own and
    // must be dropped with it.
    ASSERT_TRUE(f.m.app.session().activity.cancel(f.m.merging().at(0).id));
    f.m.finish();
    EXPECT_EQ(f.m.toast(), "HDR merge cancelled");
    EXPECT_TRUE(f.m.runs().batch.empty());
    EXPECT_TRUE(f.dngs().empty());
    EXPECT_FALSE(merge::running(f.m.app.app_tasks()));
}

TEST(MergeBatch, AFirstSetThatCannotStartDropsTheOthers) {
    BatchFixture f;
    // An option value the merge does not accept, so the first set fails before a thread is
    // started.
    f.m.app.session().library.prefs.last_merge["merge.hdr"] = json{{"deghost", "extreme"}};
    auto started = merge::start_batch(f.m.app, json{{"ids", {1, 2, 3, 4, 5, 6}}});
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().message.find("extreme"), std::string::npos) << started.error().message;
    EXPECT_TRUE(f.m.runs().batch.empty());
    // A later merge ends with no set starting by surprise.
    f.m.select({1, 2});
    // start_final takes its photos from here, not from the selection, so both are set.
    f.m.runs().sources = f.m.app.session().selected();
    ASSERT_TRUE(merge::start_final(f.m.app, options_of("merge.hdr")));
    f.m.finish();
    // A set left in the queue would have added IMG_0003-HDR.dng or IMG_0005-HDR.dng.
    EXPECT_EQ(f.dngs(), (std::vector<std::string>{"IMG_0001-HDR.dng"}));
}

TEST(MergeBatch, WithoutBracketSets) {
    // Two exposures, but neither stacked nor counted as taken within a second of each other, so
    // they form no set.
    MergeLibrary m({"ev=0", "ev=2"});
    auto started = merge::start_batch(m.app, json{{"ids", {1, 2}}});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message,
              "no bracket sets among these photos: select stacks, or photos taken less than a second apart at "
              "different exposures");
}

TEST(MergeBatch, ConfirmingTheDialogMeanwhileIsRefused) {
    BatchFixture f;
    ASSERT_TRUE(merge::start_batch(f.m.app, json{{"ids", {1, 2, 3, 4, 5, 6}}}));
    // The refusal must come while further sets are queued too, or a confirmed dialog would take
    // the slot between two sets.
    auto confirmed = merge::start_final(f.m.app, options_of("merge.hdr"));
    ASSERT_FALSE(confirmed);
    EXPECT_EQ(confirmed.error(), "a merge is already running");
}

// ---- toasts ------------------------------------------------------------------------------

struct AddedCase {
    std::string name, result, expected;
};

class MergeAdded : public testing::TestWithParam<AddedCase> {};

TEST_P(MergeAdded, SaysHowLargeWhenReduced) {
    EXPECT_EQ(merge::added_text(i18n::Locale::English, "Panorama", zorva::json::parse_text(GetParam().result)), GetParam().expected);
}

// Megapixels are rounded to whole numbers: 511.6 reads 512 and 900.2 reads 900. The longer text
// needs a known limit and both numbers; with one missing, or a limit such as "time", the plain
// sentence is used.
INSTANTIATE_TEST_SUITE_P(
    Merge, MergeAdded,
    testing::Values(
        AddedCase{"size", R"({"limit": "size", "megapixels": 511.6, "nativeMegapixels": 900.2})",
                  "Panorama merge added at 512 MP, the largest a panorama can be (its full size is 900 MP)"},
        AddedCase{"memory", R"({"limit": "memory", "megapixels": 40, "nativeMegapixels": 130})",
                  "Panorama merge added at 40 MP: its full size, 130 MP, needs more memory than this computer has"},
        AddedCase{"plain", R"({"megapixels": 40, "nativeMegapixels": 130})", "Panorama merge added"},
        AddedCase{"one_number_only", R"({"limit": "size", "megapixels": 40})", "Panorama merge added"},
        AddedCase{"another_limit", R"({"limit": "time", "megapixels": 40, "nativeMegapixels": 130})",
                  "Panorama merge added"}),
    [](const auto& info) { return info.param.name; });

TEST(MergeNames, ByCommand) {
    // A command that is not known falls back to "HDR" instead of an empty name.
    const std::pair<std::string, std::string> cases[] = {
        {"merge.hdr", "HDR"}, {"merge.panorama", "Panorama"}, {"merge.hdrPanorama", "HDR panorama"}, {"other", "HDR"}};
    for (const auto& [command, name] : cases) EXPECT_EQ(merge::merge_name(command), name) << command;
}

}  // namespace
}  // namespace zorva::ui
