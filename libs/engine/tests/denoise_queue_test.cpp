// The denoise queue through the session: a photo turned on made in the background to "ready",
// the re-index from the folder, the order of the queue, what the pump takes in and starts, and
// the failures it keeps.

#include <gtest/gtest.h>

#include "denoise_queue_fixture.h"
#include "library_stores.h"
#include "zorva/engine/files/fs.h"
#include "zorva/denoise_core/product/product.h"
#include "zorva/engine/denoise/installed.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/library/stores.h"
#include "zorva/engine/session/activity.h"

using zorva::engine::DenoiseFacts;
using zorva::engine::DenoiseWork;

namespace denoise_queue {
namespace {

// Plants a small preview in the source cache, so that a later miss in cached() shows that the
// denoise code dropped the photo's loaded picture.
void put_source(Session& s, std::uint64_t photo) {
    zorva::engine::DecodedSource source;
    source.picture = std::make_shared<const zorva::raster::RgbImage>(zorva::raster::RgbImage::filled(4, 4, {}));
    s.library.sources.insert_source(PhotoId{photo}, zorva::engine::Level::Preview, std::move(source));
}

bool cached(const Session& s, std::uint64_t photo) {
    return s.library.sources.has_source(PhotoId{photo}, zorva::engine::Level::Preview);
}

// Filters a local copy of the activity list by kind, which leaves the session's own list as it
// was.
std::vector<zorva::engine::TaskInfo> denoise_tasks(const Session& s) {
    auto list = s.activity.list();
    std::erase_if(list, [](const auto& task) { return task.kind != "denoise"; });
    return list;
}

using Queue = DenoiseSession;

TEST_F(Queue, APhotoTurnedOnIsMadeInTheBackgroundUntilReady) {
    add_raws({1, 2});
    session.library.view.active = PhotoId{1};
    session.library.view.selection = ids({1});
    EXPECT_EQ(state_of(1), "idle") << "the models were never looked for";

    // Called without parameters, the command takes the active photo, turns it on and answers with
    // the amount it set, 50.
    EXPECT_EQ(run("denoise.toggle"), (json{{"id", 1}, {"enabled", true}, {"amount", 50.0}}));
    EXPECT_EQ(photo(1).develop->enhance().denoise, 50.0);
    EXPECT_EQ(photo(1).develop->enhance().denoise_on, true);
    // One toggle is one undo step and one journal entry; queueing the photo adds no step of its
    // own.
    ASSERT_EQ(session.library.stacks.undo.size(), 1U);
    EXPECT_EQ(session.library.stacks.undo.back().label, "AI Denoise");
    ASSERT_EQ(session.command_journal().size(), 1U);
    EXPECT_EQ(session.command_journal().front().command, "denoise.toggle");
    EXPECT_EQ(queue(), ids({1}));
    EXPECT_EQ(state_of(1), "queued 0");

    gate->set(false);  // the job holds at its first tile
    // The preview has to be cached before the job ends, since the check further down is that
    // taking in the finished picture evicts it.
    put_source(session, 1);
    const auto before = session.denoise.generation;
    json pumped = run("denoise.pump");
    ASSERT_TRUE(session.denoise.running);
    // The photo being made has left the queue, so it is counted as running and not among the
    // queued.
    EXPECT_EQ(pumped["running"]["photo"], 1);
    EXPECT_EQ(pumped["queued"], 0);
    EXPECT_EQ(pumped["ready"], 0);
    EXPECT_EQ(pumped["active"], true);
    EXPECT_EQ(pumped["downloading"], false);
    EXPECT_EQ(state_of(1), "running");
    // Seconds come from the test's own clock, so moving it by 1500 ms reads as exactly 1.5 without
    // waiting.
    now += std::chrono::milliseconds(1500);
    EXPECT_EQ(DenoiseFacts{session}.running_json()["seconds"], 1.5);
    const auto& progress = *session.denoise.running->progress;
    EXPECT_EQ(run("denoise.status", {{"id", 1}})["photo"],
              (json{{"state", "running"}, {"done", progress.done.load()}, {"total", progress.total.load()}}));
    auto tasks = denoise_tasks(session);
    ASSERT_EQ(tasks.size(), 1U);
    EXPECT_EQ(tasks[0].label, "AI Denoise");
    EXPECT_EQ(tasks[0].unit, zorva::engine::Unit::percent);
    EXPECT_EQ(tasks[0].detail, "IMG_1.dng");
    EXPECT_FALSE(tasks[0].cancellable);

    // A re-index while the job writes leaves the running photo alone.
    put(product_of(1), "being written");
    // A file already stands under the running photo's product name. Were the re-index to take it,
    // a half-written picture would be indexed as ready.
    session.denoise.reindex_due = true;
    pump(dn::Pace::Pause);
    EXPECT_FALSE(session.library.sources.denoise_index.spec(PhotoId{1}));
    EXPECT_EQ(state_of(1), "running");

    // Another photo turned on waits behind the running one.
    run("denoise.toggle", {{"id", 2}});
    // The number counts what is ahead, the running job included: photo 2 is first in the queue but
    // reads 1. With nothing running, the first in the queue reads 0.
    EXPECT_EQ(state_of(2), "queued 1");

    finish();
    // The job's end alone changes no state; the pump takes the outcome in. At the pause pace it
    // does so without starting photo 2.
    pumped = run("denoise.pump", {{"pace", "pause"}});
    EXPECT_EQ(state_of(1), "ready");
    EXPECT_EQ(pumped["ready"], 1);
    EXPECT_GT(pumped["generation"].get<std::uint64_t>(), before);
    EXPECT_EQ(session.denoise.made, 1U);
    EXPECT_FALSE(cached(session, 1)) << "the photo is loaded again, with its picture";
    // The entry carries the key as well as the path, and the file on disk must be current under
    // that same key.
    const auto* indexed = session.library.sources.denoise_index.spec(PhotoId{1});
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->path, product_of(1).string());
    EXPECT_TRUE(zorva::denoise_core::product::is_current(product_of(1), indexed->key));
    EXPECT_EQ(denoise_tasks(session).size(), 1U) << "photo 2 still waits";

    // The next load of the photo carries the picture, and renders it mixed in at 50%.
    session.media.plain_loader = zorva::engine::files::fs_hooks().loader;
    session.media.pair_loader = zorva::engine::files::fs_pair_loader();
    const auto ref = session.media.source_ref_with(session.library.sources, photo(1), zorva::engine::Level::Full, true);
    const auto source = ref.load_source();
    ASSERT_TRUE(source) << source.error().message;
    ASSERT_TRUE(source->twin && source->twin->picture);
    ASSERT_EQ(source->twin->picture->width(), source->picture->width());
    // The expected picture is mixed by hand at 0.5, the amount of 50 as a fraction, and must equal
    // the session's own result exactly.
    auto mixed = *source->picture;
    ASSERT_TRUE(zorva::denoise_core::product::blend(mixed, *source->twin->picture, 0.5F));
    EXPECT_TRUE(*source->image_for(photo(1).develop->denoise_amount()) == mixed);
    // Without this check the equality above would also pass if the twin were a copy of the plain
    // picture and no mixing took place.
    EXPECT_FALSE(mixed == *source->picture) << "the two pictures differ";

    // The first pump starts photo 2 and the second takes in its outcome; one pump would leave it
    // reading as running.
    pump();
    finish();
    pump();
    EXPECT_EQ(state_of(2), "ready");
    EXPECT_TRUE(denoise_tasks(session).empty()) << "nothing runs or waits";
    EXPECT_EQ(loads.load(), 1) << "the loaded network serves the next job";
}

TEST_F(Queue, TheJobRunsOnItsOwnThreadAndWhatEscapesTheMakerIsAFailure) {
    session.denoise.start_thread = nullptr;  // the real "denoise" thread
    // The count is atomic and shared because the reader is called from the job's thread while the
    // session keeps its own copy of the lambda.
    auto reads = std::make_shared<std::atomic<int>>(0);
    session.media.file_reader = std::make_shared<const zorva::engine::files::FileReader>(
        zorva::engine::files::FileReader{[reads](const std::string& path) {
            ++*reads;
            return zorva_test::read_file(path);
        }});
    add_raws({1});
    run("denoise.queue", {{"ids", {1}}});
    pump();
    ASSERT_TRUE(session.denoise.running);
    // Holding the slot by its own pointer lets the loop below watch for the outcome without going
    // through the running job.
    const auto slot = session.denoise.running->outcome;
    // The lock is let go before each yield, so the job can get in to store its outcome. Polling
    // only looks at the slot; the pump after the loop is what takes the outcome in.
    for (;;) {
        {
            std::lock_guard held(slot->lock);
            if (slot->outcome) break;
        }
        std::this_thread::yield();
    }
    pump();
    EXPECT_EQ(state_of(1), "ready");
    EXPECT_EQ(reads->load(), 1) << "the raw file is read through the media cache's reader";
    {
        // The loader notes these values on the job's thread, so they are read under the same lock.
        // The stack must be at least 16 << 20 = 16777216 bytes.
        std::lock_guard held(loader_lock);
        EXPECT_EQ(loader_thread, "denoise");
        EXPECT_GE(loader_stack, std::size_t{16} << 20);
    }

    // The job's body as the thread runs it, with a loader that throws.
    dn::JobSpec job = *DenoiseFacts{session}.job_spec(photo(1), 1);
    job.product = photos_dir / "other.bndn";
    job.key = std::string(32, 'a');
    // A slot that already holds a network is used without calling the loader, so an empty one is
    // needed for the throw to happen.
    job.slot = std::make_shared<dn::ModelSlot>();
    job.loader = std::make_shared<const dn::Loader>(
        [](const fs::path&, const dn::DenoiserManifest&) -> std::expected<std::shared_ptr<dn::Model>,
                                                                            zorva::base::ErrorCause> {
            throw std::runtime_error("broken");
        });
    dn::JobProgress progress;
    dn::Running::OutcomeSlot outcome;
    // Run directly on the test's thread: an exception that got out of run_job would fail the test
    // here, and on a real thread it would end the process.
    dn::run_job(job, progress, outcome);
    ASSERT_TRUE(outcome.outcome);
    const auto* failed = std::get_if<dn::Outcome::Failed>(&outcome.outcome->how);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->why, "the denoiser stopped unexpectedly");
    // An unexpected stop is not put down to the kind of photo, unlike a raw file whose sensor
    // layout cannot be handled.
    EXPECT_FALSE(failed->unsupported);
}

TEST_F(Queue, TheFirstPumpIndexesThePicturesOnDiskByTheirNamesAlone) {
    add_raws({1, 2, 3});
    auto jpeg = samples::photo(4);
    samples::add(session, jpeg);
    // The model has to be chosen first, because the product names below are built from its
    // fingerprint.
    DenoiseWork{session}.refresh_active(true);
    const fs::path folder = *DenoiseFacts{session}.products_dir();
    // Not pictures at all: only the names are read.
    for (std::uint64_t id : {1, 2}) put(product_of(id), "not read");
    // The name is the right one for photo 4, but the photo is a JPEG, so the index must pass it
    // over.
    put(folder / (dn::product_key(session.denoise.active->fingerprint, photo(4)) + ".bndn"), "a JPEG's");
    // An entry of a photo whose picture is gone leaves the index.
    session.library.sources.denoise_index.specs[PhotoId{3}] = {"/gone.bndn", "gone", {}};
    // Photo 1 gains a picture and photo 3 loses one. Either way the loaded source no longer
    // matches the index, so both must leave the cache.
    put_source(session, 1);
    put_source(session, 3);
    const auto before = session.denoise.generation;
    pump(dn::Pace::Pause);
    EXPECT_EQ(session.library.sources.denoise_index.ids(), ids({1, 2}));
    EXPECT_EQ(session.denoise.generation, before + 1) << "once for the whole re-index";
    EXPECT_FALSE(cached(session, 1));
    EXPECT_FALSE(cached(session, 3));
    EXPECT_FALSE(session.denoise.reindex_due);

    // Not due again: a picture added by hand waits until the catalog changes and 2 s pass.
    put(product_of(3), "by hand");
    pump(dn::Pace::Pause);
    // Adding a photo changes the catalog, which is one half of the condition; the other is the
    // time since the last re-index. At exactly 2 s it is still not due, at 2.001 s it is.
    add_raws({5});
    now += std::chrono::seconds(2);
    pump(dn::Pace::Pause);
    EXPECT_FALSE(session.library.sources.denoise_index.spec(PhotoId{3}));
    now += std::chrono::milliseconds(1);
    pump(dn::Pace::Pause);
    EXPECT_TRUE(session.library.sources.denoise_index.spec(PhotoId{3}));
}

TEST_F(Queue, RemovingTheChosenModelForgetsItsWork) {
    add_raws({1, 2, 3});
    gate->set(false);
    run("denoise.queue", {{"ids", {1, 2, 3}}});
    pump();
    ASSERT_TRUE(session.denoise.running);
    // A copy of the pointer is kept because the running job is cleared by the pump, and the cancel
    // flag has to be read after that.
    const auto progress = session.denoise.running->progress;
    // With photo 1 running and photo 2 waiting, photo 3 is given a failure and an index entry, so
    // that each kind of work the session remembers has something to lose.
    session.denoise.failures[PhotoId{3}] = {"k", "why", false};
    put(product_of(3), "made before");
    session.library.sources.denoise_index.specs[PhotoId{3}] = DenoiseFacts{session}.spec(photo(3))->spec;

    // Settings that name no model mean that none is chosen. The clock then moves on so that an
    // ordinary pump looks at the settings again.
    put(models_dir / "settings.json", "{}");
    now += std::chrono::seconds(2);
    pump();
    EXPECT_TRUE(progress->cancel.load());
    // The gate is still closed, so the job has not ended: the session lets go of it at once
    // instead of waiting for its outcome.
    EXPECT_FALSE(session.denoise.running);
    EXPECT_TRUE(session.denoise.queue.empty());
    EXPECT_TRUE(session.denoise.failures.empty());
    EXPECT_TRUE(session.library.sources.denoise_index.specs.empty());
    for (std::uint64_t id : {1, 2, 3}) EXPECT_EQ(state_of(id), "noModel") << id;
    EXPECT_EQ(refusal("denoise.toggle", {{"id", 1}, {"enabled", true}}),
              "invalid parameters for `denoise.toggle`: AI Denoise needs a model: install one in Settings > AI Denoise");
}

TEST_F(Queue, TheSameModelFileChosenAgainKeepsItsNetworkAndWork) {
    add_raws({1, 2});
    gate->set(false);
    run("denoise.queue", {{"ids", {1, 2}}});
    pump();
    // The network is loaded on the job's side, so the job must have reached the gate before the
    // slot is looked into.
    gate->wait_for_holder();
    const auto slot = session.denoise.active->slot;
    ASSERT_TRUE(slot->model);
    choose("m1");
    now += std::chrono::seconds(3);
    pump();
    // The same slot object, not just an equal one, must survive. A new slot would be empty and
    // make the next job load the network again.
    EXPECT_EQ(session.denoise.active->slot, slot);
    EXPECT_TRUE(slot->model);
    EXPECT_EQ(queue(), ids({2}));
    EXPECT_EQ(state_of(1), "running");
    EXPECT_EQ(loads.load(), 1);
}

// The cases build on one another: each one starts from the queue the case before it left.
TEST_F(Queue, PhotosPutAtTheFrontComeInReverseAndQueuedOnesKeepTheirPlace) {
    add_raws({1, 2, 3, 4, 5}, 50);
    samples::add(session, samples::photo(9));
    DenoiseWork{session}.refresh_active(true);
    struct Case {
        const char* name;
        std::vector<PhotoId> photos;
        bool front;
        std::size_t added;
        std::vector<PhotoId> queue;
    } cases[] = {
        {"at the back in order", ids({1, 2}), false, 2, ids({1, 2})},
        {"at the front in reverse", ids({3, 4}), true, 2, ids({4, 3, 1, 2})},
        {"a queued photo does not move", ids({2}), true, 0, ids({4, 3, 1, 2})},
        {"no such photo, a JPEG, twice", ids({7, 9, 5, 5}), false, 1, ids({4, 3, 1, 2, 5})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DenoiseWork{session}.enqueue(c.photos, c.front, false), c.added) << c.name;
        EXPECT_EQ(queue(), c.queue) << c.name;
    }
    // Nothing is running here, so the number is simply the place in 4, 3, 1, 2, 5, counted from 0.
    EXPECT_EQ(state_of(2), "queued 3");
    EXPECT_EQ(state_of(9), "notApplicable");

    // The active photo waiting at the back stays there when the pump asks for it.
    session.library.view.active = PhotoId{5};
    session.library.view.selection = ids({5, 1});
    pump(dn::Pace::Pause);
    EXPECT_EQ(queue(), ids({4, 3, 1, 2, 5}));
}

TEST_F(Queue, ThePumpQueuesThePhotosLookedAtUnlessAutoIsOff) {
    add_raws({1, 2, 3}, 50);
    add_raws({4});  // no Denoise amount
    session.library.view.active = PhotoId{3};
    // The active photo comes first, then the rest of the selection in its order. Photo 4 is left
    // out for want of an amount and 3 is not added twice, which gives 3, 1, 2.
    session.library.view.selection = ids({1, 4, 2, 3});
    DenoiseWork{session}.refresh_active(true);
    struct Case {
        const char* settings;
        std::vector<PhotoId> queue;
    } cases[] = {
        {R"({"model": "m1", "auto": false})", {}},
        {R"({"model": "m1"})", ids({3, 1, 2})},
    };
    for (const auto& c : cases) {
        put(models_dir / "settings.json", c.settings);
        DenoiseWork{session}.refresh_active(true);
        // Emptied so that what is found after the pump was put there by that pump under these
        // settings.
        session.denoise.queue.clear();
        pump(dn::Pace::Pause);
        EXPECT_EQ(queue(), c.queue) << c.settings;
    }

    // With "auto" off, a current picture on disk still makes a wanted photo ready.
    put(models_dir / "settings.json", R"({"model": "m1", "auto": false})");
    DenoiseWork{session}.refresh_active(true);
    // Queued by hand, since with "auto" off the pump would not add it.
    session.denoise.queue = {PhotoId{1}};
    pump();
    finish();
    pump(dn::Pace::Pause);
    ASSERT_EQ(state_of(1), "ready");
    // Only the index is emptied; the picture stays on disk. Marking the re-index as just done
    // keeps it from running, so the pump has to find the file by checking the wanted photo itself.
    session.library.sources.denoise_index.specs.clear();
    session.denoise.reindexed_at = std::pair{session.library.catalog.op_count(), now};
    pump(dn::Pace::Pause);
    EXPECT_EQ(state_of(1), "ready");
    EXPECT_TRUE(session.denoise.queue.empty());
}

TEST_F(Queue, APausedPumpTakesFinishedJobsInAndStartsNone) {
    add_raws({1, 2});
    run("denoise.queue", {{"ids", {1, 2}}});
    pump();
    finish();
    pump(dn::Pace::Pause);
    EXPECT_EQ(state_of(1), "ready");
    EXPECT_FALSE(session.denoise.running);
    EXPECT_EQ(state_of(2), "queued 0");
    // A second paused pump has no outcome to take in and still must not start photo 2, although
    // the way is free.
    pump(dn::Pace::Pause);
    EXPECT_FALSE(session.denoise.running);
}

TEST_F(Queue, AnUnsupportedPhotoIsNotTriedAgainUntilItsKeyChangesOrARetry) {
    // Photo 1 has an amount and is selected, so the pump queues it unasked. That makes it the case
    // where a kept failure has to stop an endless round of tries.
    samples::add(session, raw_photo(1, 50, ramp_dng(std::nullopt, 3)));
    session.library.view.selection = ids({1});
    pump();
    finish();
    pump(dn::Pace::Pause);
    const std::string failed =
        "failed: only Bayer raw files can be denoised (this one has another sensor layout or is already demosaiced) "
        "(unsupported)";
    EXPECT_EQ(state_of(1), failed);
    for (int frame = 0; frame < 3; ++frame) pump();
    EXPECT_FALSE(session.denoise.running) << "not queued by the pump again";
    EXPECT_TRUE(session.denoise.queue.empty());

    // Other develop settings keep the key.
    auto doc = *photo(1).develop;
    doc.light.exposure = 1;
    auto op = zorva::engine::DevelopEdits{session}.develop_op(PhotoId{1}, doc, "Exposure");
    ASSERT_TRUE(session.commit("Exposure", std::move(*op)));
    pump();
    EXPECT_EQ(state_of(1), failed);

    // Asking by hand is not enough to get past a kept failure. With retry the failure is dropped
    // first, and then the photo is queued.
    EXPECT_EQ(run("denoise.queue", {{"ids", {1}}})["added"], 0);
    EXPECT_EQ(run("denoise.queue", {{"ids", {1}}, {"retry", true}})["added"], 1);
    EXPECT_EQ(state_of(1), "queued 0");
    EXPECT_FALSE(session.denoise.failures.contains(PhotoId{1}));

    // A failure under another key no longer counts.
    session.denoise.queue.clear();
    // The stored key no longer matches the photo's own, so the failure is passed over and the
    // photo, still selected, is queued by the pump again.
    session.denoise.failures[PhotoId{1}] = {"another key", "why", true};
    EXPECT_EQ(state_of(1), "idle");
    pump(dn::Pace::Pause);
    EXPECT_EQ(queue(), ids({1}));
}

TEST_F(Queue, TheQueueHoldsAtMostFiveThousand) {
    DenoiseWork{session}.refresh_active(true);
    std::vector<PhotoId> all;
    for (std::uint64_t id = 1; id <= 5002; ++id) {
        auto p = zm::Photo::create(PhotoId{id}, zm::Source::file("/p/" + std::to_string(id) + ".dng"),
                                   std::to_string(id) + ".dng", "DNG", SIDE, SIDE, "2026-09-28T09:30:00");
        // The kind is set because enqueue turns away photos that are not raw.
        p.kind = zm::MediaKind::Raw;
        samples::add(session, std::move(p));
        all.push_back(PhotoId{id});
    }
    // Filling to 4999 leaves one place. Of the three photos offered next only the first fits, so
    // the call adds part of its list instead of refusing it whole, and photo 5000 is the last in.
    EXPECT_EQ(DenoiseWork{session}.enqueue(std::span(all).first(4999), false, false), 4999U);
    EXPECT_EQ(DenoiseWork{session}.enqueue(std::span(all).subspan(4999), false, false), 1U);
    EXPECT_EQ(session.denoise.queue.size(), dn::QUEUE_LIMIT);
    EXPECT_EQ(session.denoise.queue.back(), PhotoId{5000});
}

// Light asks for 2 threads even on one processor, while Normal and Full grow with the processors
// up to 16. The setting can only lower the number: on 8 processors at Full, 3 gives 3 but 32 stays
// at 6. The result is at least 1, even for 0 processors or a setting of 0.
TEST(DenoisePace, ThreadsFollowThePaceTheProcessorsAndTheSetting) {
    struct Case {
        dn::Pace pace;
        std::uint64_t processors;
        std::optional<std::uint32_t> setting;
        std::uint32_t threads;
    } cases[] = {
        {dn::Pace::Light, 1, std::nullopt, 2},   {dn::Pace::Light, 64, std::nullopt, 2},
        {dn::Pace::Normal, 1, std::nullopt, 1},  {dn::Pace::Normal, 9, std::nullopt, 4},
        {dn::Pace::Normal, 64, std::nullopt, 16}, {dn::Pace::Full, 1, std::nullopt, 1},
        {dn::Pace::Full, 5, std::nullopt, 4},    {dn::Pace::Full, 8, std::nullopt, 6},
        {dn::Pace::Full, 40, std::nullopt, 16},  {dn::Pace::Full, 8, 3, 3},
        {dn::Pace::Full, 8, 32, 6},              {dn::Pace::Light, 8, 0, 1},
        {dn::Pace::Normal, 0, std::nullopt, 1},
    };
    // The 99 appears only in the failure message, where it marks a case without a setting.
    for (const auto& c : cases)
        EXPECT_EQ(dn::pace_threads(c.pace, c.processors, c.setting), c.threads)
            << int(c.pace) << " on " << c.processors << " with " << c.setting.value_or(99);
}

TEST_F(Queue, AThreadThatCannotStartFailsItsPhotoAndTheNextOneStarts) {
    add_raws({1, 2});
    int tries = 0;
    auto start = session.denoise.start_thread;
    // The first call fails and later ones go to the fixture's own starter, which was copied out
    // before being replaced.
    session.denoise.start_thread = [&](std::function<void()> body) -> std::expected<void, zorva::base::ErrorCause> {
        if (tries++ == 0) return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Io, "Resource temporarily unavailable"});
        return start(std::move(body));
    };
    run("denoise.queue", {{"ids", {1, 2}}});
    pump();
    // One pump does both: it keeps the failure of photo 1 and goes on to photo 2, so a failed
    // start does not hold up the queue until the next call.
    EXPECT_EQ(state_of(1), "failed: could not start the denoiser: Resource temporarily unavailable");
    ASSERT_TRUE(session.denoise.running);
    EXPECT_EQ(session.denoise.running->photo, PhotoId{2});
}

TEST_F(Queue, ACancelledJobReadsRunningUntilItsOutcomeIsTaken) {
    add_raws({1, 2});
    gate->set(false);
    run("denoise.queue", {{"ids", {1, 2}}});
    pump();
    // Given no photo, cancel means the running job and answers with the number of jobs it stopped.
    EXPECT_EQ(DenoiseWork{session}.cancel(std::nullopt, false), 1U);
    EXPECT_EQ(state_of(1), "running");
    EXPECT_EQ(queue(), ids({2})) << "only the running job stops";
    finish();
    // The job has ended but no pump has run since, so the photo still reads as running and photo 2
    // cannot start yet.
    EXPECT_EQ(state_of(1), "running");
    const auto before = session.denoise.generation;
    pump(dn::Pace::Pause);
    EXPECT_EQ(state_of(1), "idle");
    // Taking in a cancelled outcome raises the generation once, but keeps no failure and leaves no
    // file, so the photo can be queued again without a retry.
    EXPECT_EQ(session.denoise.generation, before + 1);
    EXPECT_FALSE(session.denoise.failures.contains(PhotoId{1}));
    EXPECT_FALSE(fs::exists(product_of(1)));
    pump();
    EXPECT_EQ(state_of(2), "running");
}

TEST_F(Queue, AnotherLibraryOpenedDuringAJobDropsItsWork) {
    add_raws({1, 2});
    gate->set(false);
    run("denoise.queue", {{"ids", {1, 2}}});
    pump();
    // Opening the other library clears the running job, so the pointer to its progress is taken
    // beforehand.
    const auto progress = session.denoise.running->progress;
    auto files = std::make_shared<samples::MemFiles>();
    zorva_test::TempDir other;
    ASSERT_TRUE(zorva::engine::LibraryFiles{session}.open_stores(
        zorva::engine::library::LibraryStores{other.path(), std::make_unique<samples::MemStore>(files),
                                              std::make_unique<samples::MemStore>(files), true},
        false, std::nullopt));
    EXPECT_TRUE(progress->cancel.load());
    EXPECT_FALSE(session.denoise.running);
    EXPECT_TRUE(session.denoise.queue.empty());
    // The old job may now run to its end. Its outcome belongs to a library that is no longer open,
    // so the pump must neither count it nor index its picture.
    finish();
    pump();
    EXPECT_EQ(session.denoise.made, 0U) << "the job's outcome is never read";
    EXPECT_TRUE(session.library.sources.denoise_index.specs.empty());
}

TEST_F(Queue, WithoutALibraryFolderNothingIsQueuedAndPhotosReadFailed) {
    // This second session is given models and a loader but no library folder, so the folder is the
    // one thing it lacks.
    zorva::engine::Session bare;
    bare.denoise.models_dir = models_dir.path();
    bare.denoise.loader = session.denoise.loader;
    samples::add(bare, raw_photo(1, 50));
    // An active photo with an amount is what the pump would normally queue, which makes the empty
    // queue below mean something.
    bare.library.view.active = PhotoId{1};
    DenoiseWork{bare}.pump(dn::Pace::Normal);
    // The model is found all the same, so the failed state comes from the missing folder and not
    // from a missing model.
    EXPECT_TRUE(bare.denoise.active);
    EXPECT_TRUE(bare.denoise.queue.empty());
    EXPECT_FALSE(bare.denoise.running);
    const auto state = DenoiseFacts{bare}.photo_state(PhotoId{1});
    EXPECT_EQ(state.kind, dn::PhotoState::Kind::failed);
    EXPECT_EQ(state.reason, "AI Denoise keeps its pictures in the library folder, and this session has none.");
    EXPECT_TRUE(state.unsupported);
    EXPECT_EQ(DenoiseWork{bare}.enqueue(ids({1}), true, false), 0U);
    // A spec includes the product's path in the library folder, so without a folder there is none
    // to give.
    EXPECT_FALSE(DenoiseFacts{bare}.spec(*bare.library.catalog.find_photo(PhotoId{1})));
    EXPECT_EQ(DenoiseFacts{bare}.running_json(), json(nullptr));
    EXPECT_EQ(DenoiseFacts{bare}.device(), (json{{"kind", "none"}}));
}

}  // namespace
}  // namespace denoise_queue
