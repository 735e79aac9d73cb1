// The render bridge's requests and results over the real job pool, with jobs held on latches.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>

#include <nlohmann/json.hpp>

#include "in_child.h"
#include "python_ref.h"
#include "fixtures/render_harness.h"
#include "zorva/base/background.h"
#include "zorva/engine/slideshow/title_compose.h"
#include "renderer_probe.h"

namespace zorva::ui::render {
namespace {

using testing::Harness;
using testing::job;
using testing::Outcome;
using testing::quick_job;
using engine::slideshow::Item;
using engine::slideshow::Title;

TEST(Slots, DebugTextsNameVariantAndPayload) {
    const std::vector<std::pair<Slot, std::string>> cases = {
        {Slot::main(), "Main"},
        {Slot::compare(2), "Compare(2)"},
        {Slot::thumb(PhotoId{17}), "Thumb(PhotoId(17))"},
        {Slot::thumb_quick(PhotoId{3}), "ThumbQuick(PhotoId(3))"},
        {Slot::slide(Item::title(Title::Intro)), "Slide(Title(Intro))"},
        {Slot::slide(Item::title(Title::Ending)), "Slide(Title(Ending))"},
        {Slot::slide(Item::photo(PhotoId{9})), "Slide(Photo(PhotoId(9)))"},
        {Slot::variant(123456789012ull), "Variant(123456789012)"},
        {Slot::import(7), "Import(7)"},
        {Slot::hdr_histogram(), "HdrHistogram"},
    };
    for (const auto& [slot, text] : cases) EXPECT_EQ(debug_text(slot), text);
    // The variant is part of a slot's identity, not just the id in it: the quick and the full
    // thumbnail of one photo have separate textures, requests and failures.
    EXPECT_NE(Slot::thumb(PhotoId{1}), Slot::thumb_quick(PhotoId{1}));
    EXPECT_NE(Slot::slide(Item::title(Title::Intro)), Slot::slide(Item::title(Title::Ending)));
    EXPECT_NE(Slot::slide(Item::title(Title::Intro)), Slot::slide(Item::photo(PhotoId{0})));
    EXPECT_EQ(Slot::slide(Item::photo(PhotoId{4})).item(), Item::photo(PhotoId{4}));
}

TEST(RenderBridge, WorkerCountIsClampedToOneToSix) {
    // Pairs of workers asked for and workers made: 0 is raised to 1 and 12 is cut to 6.
    for (const auto& [asked, made] : std::vector<std::pair<unsigned, std::size_t>>{{0, 1}, {1, 1}, {4, 4}, {6, 6}, {12, 6}}) {
        auto latches = std::make_shared<testing::Latches>();
        Renderer r(asked, {[latches](engine::RenderJob&& j) { return latches->run(j.key, j.photo, j.stamp); }, {}});
        r.request(Slot::main(), job(1), 1);
        std::size_t live = 0;
        {
            // The pool's list of live workers is shared with its threads, so it is read under its
            // lock and only the size is carried out.
            std::lock_guard lock(probe(r).pool->shared()->live_lock);
            live = probe(r).pool->shared()->live.size();
        }
        EXPECT_EQ(live, made) << asked;
        // Job 1 may be held at its latch on a worker. Nothing else here opens it, so it is let go
        // before the renderer is destroyed at the end of the pass.
        latches->let_all();
    }
}

// One fewer holds only between the bounds of 2 and 6: 4 processors give 3 workers, but 1 still
// gives 2 and 64 give 6.
TEST(RenderBridge, TheApplicationsWorkersAreOneFewerThanItsProcessors) {
    for (const auto& [processors, workers] :
         std::vector<std::pair<unsigned, unsigned>>{{1, 2}, {2, 2}, {3, 2}, {4, 3}, {6, 5}, {7, 6}, {15, 6}, {64, 6}})
        EXPECT_EQ(worker_count_for(processors), workers) << processors;
    // Planned from the processors the program may run on, as taskset or a container leaves it.
    cpu_set_t ours;
    ASSERT_EQ(::sched_getaffinity(0, sizeof ours, &ours), 0);
    if (CPU_COUNT(&ours) < 5) GTEST_SKIP() << "needs 5 processors to narrow to 5";
    // The affinity is narrowed in a child process, so the tests that run afterwards keep all their
    // processors. The count comes back as text.
    const std::string seen = zorva_test::in_child([&](std::string& out) {
        cpu_set_t five;
        CPU_ZERO(&five);
        // The allowed processors may have gaps in their numbers, so the first five that are set
        // are taken, not numbers 0 to 4.
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&five) < 5; ++cpu)
            if (CPU_ISSET(cpu, &ours)) CPU_SET(cpu, &five);
        out = ::sched_setaffinity(0, sizeof five, &five) == 0 ? std::to_string(app_worker_count()) : "not narrowed";
    });
    EXPECT_EQ(seen, "4");
}

// `setup` brings the slot into some state, then the test asks whether a request with `key` and
// `priority` would still be needed.
struct NeededCase {
    std::string name;
    std::function<void(Harness&)> setup;
    std::uint64_t key;
    std::uint32_t priority;
    bool needed;
};

TEST(RenderBridge, RequestNeededByKeyPriorityAndFailureEpoch) {
    const Slot s = Slot::compare(1);
    // With the worker busy on the hold job, job 5 stays in the queue, where its priority can still
    // be changed.
    const auto waiting = [&](Harness& h) {
        h.hold_worker();
        h.r.request(s, job(5), 60);
    };
    const std::vector<NeededCase> cases = {
        {"nothing_known", [](Harness&) {}, 5, 60, true},
        {"same_key_same_priority_pending", waiting, 5, 60, false},
        {"same_key_new_priority_while_waiting", waiting, 5, 58, true},
        {"same_key_new_priority_once_running",
         [&](Harness& h) {
             // Here the worker is free, so job 5 starts and then stops at its latch. A new
             // priority is of no use to a job that already runs, so the same request as in the
             // case before is not needed.
             h.r.request(s, job(5), 60);
             ASSERT_TRUE(h.latches->wait_started(5));
         },
         5, 58, false},
        {"another_key_than_the_pending_one", waiting, 6, 60, true},
        {"key_of_the_texture", [&](Harness& h) { h.show(s, 5); }, 5, 60, false},
        {"another_key_than_the_texture", [&](Harness& h) { h.show(s, 5); }, 6, 60, true},
        {"failed_in_this_epoch", [&](Harness& h) { h.fail(s, 5); }, 5, 60, false},
        {"failed_in_an_earlier_epoch",
         [&](Harness& h) {
             // The epoch is moved on by hand. A failure blocks its key only within the epoch it
             // was recorded in, so the same key may be tried again.
             h.fail(s, 5);
             ++probe(h.r).failure_epoch;
         },
         5, 60, true},
        {"another_key_than_the_failure", [&](Harness& h) { h.fail(s, 5); }, 6, 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, as textures, failures and pending requests would otherwise
        // carry over.
        Harness h;
        c.setup(h);
        EXPECT_EQ(h.r.request_needed(s, c.key, c.priority), c.needed);
    }
}

TEST(RenderBridge, RequestsThatAreNotNeededQueueNothing) {
    Harness h;
    h.hold_worker();
    h.r.request(Slot::compare(0), job(5), 60);
    EXPECT_EQ(probe(h.r).pool->queued(), 1u);
    // An accepted request gets a higher stamp, so comparing stamps tells whether a request was
    // taken or dropped.
    const auto stamp = probe(h.r).stamps.at(Slot::compare(0));
    h.r.request(Slot::compare(0), job(5), 60);
    EXPECT_EQ(probe(h.r).stamps.at(Slot::compare(0)), stamp) << "the same request again is dropped";
    h.r.request(Slot::compare(0), job(5), 61);
    EXPECT_GT(probe(h.r).stamps.at(Slot::compare(0)), stamp) << "a new priority resubmits the waiting job";
    EXPECT_EQ(probe(h.r).requested.at(Slot::compare(0)).priority, 61u);
    // Still one job: the request with priority 61 took the place of the waiting one and was not
    // queued beside it.
    EXPECT_EQ(probe(h.r).pool->queued(), 1u);
}

TEST(RenderBridge, OnlyTheNewerOfTwoQueuedRequestsRuns) {
    Harness h;
    h.hold_worker();
    h.r.request(Slot::main(), job(1), 100);
    h.r.request(Slot::main(), job(2), 100);
    EXPECT_EQ(probe(h.r).pool->queued(), 1u);
    h.latches->let_all();
    // The count runs over all results since the harness began, the hold job's included: one for
    // the hold and one for job 2.
    h.take_until(2);
    // Job 1 is missing from the list, so it was replaced before it started and cost no rendering.
    EXPECT_EQ(h.latches->ran(), (std::vector<std::uint64_t>{Harness::HOLD, 2}));
    ASSERT_TRUE(probe(h.r).textures.contains(Slot::main()));
    EXPECT_EQ(probe(h.r).textures.at(Slot::main()).key, 2u);
    EXPECT_TRUE(probe(h.r).requested.find(Slot::main()) == probe(h.r).requested.end());
}

TEST(RenderBridge, AQuickKeyIsNeverAskedTwice) {
    Harness h;
    h.latches->let_all();
    h.r.request_quick(Slot::preview(), quick_job(7), 110);
    h.take_until(1);
    ASSERT_TRUE(probe(h.r).textures.contains(Slot::preview()));
    // The texture is removed by hand, so that only the memory of key 7 can be what stops the next
    // request.
    probe(h.r).textures.erase(Slot::preview());
    h.r.request_quick(Slot::preview(), quick_job(7), 110);
    EXPECT_FALSE(probe(h.r).requested.contains(Slot::preview())) << "dropped though the picture is gone";
    h.r.request_quick(Slot::preview(), quick_job(8), 110);
    EXPECT_TRUE(probe(h.r).requested.contains(Slot::preview()));
}

// The gate holds back the main render while a quick picture is on its way, so that the quick one
// gets to the screen first.
TEST(RenderBridge, AQuickPictureKeepsItsGateClosedUntilThePollAfterItsFrame) {
    struct Case {
        std::string name;
        Outcome outcome;
        bool open_once_taken;
    };
    const std::vector<Case> cases = {
        // Drawn in the frame that took it: the main render may decode from the next poll on.
        {"picture", {}, false},
        // Nothing to draw: no reason to hold the main render.
        {"failed", {.error = std::string("no preview")}, true},
    };
    for (const auto& c : cases) {
        Harness h;
        h.latches->set(7, c.outcome);
        h.latches->let_all();
        h.r.request_quick(Slot::preview(), quick_job(7), 110);
        // Taken now because the renderer lets go of the gate at a later poll; this pointer keeps
        // it readable after that.
        const auto gate = h.r.quick_gate(Slot::preview());
        ASSERT_TRUE(gate) << c.name;
        h.take_until(1);
        EXPECT_EQ(gate->is_open(), c.open_once_taken) << c.name;
        EXPECT_EQ(probe(h.r).textures.contains(Slot::preview()), !c.outcome.error) << c.name;
        (void)h.r.poll(h.ctx, h.session);
        // The second poll has opened the gate and removed it, whatever the outcome was. A gate
        // that stayed closed would hold the main render for good.
        EXPECT_TRUE(gate->is_open()) << c.name;
        EXPECT_FALSE(h.r.quick_gate(Slot::preview())) << c.name;
        EXPECT_FALSE(probe(h.r).quick_gates.contains(Slot::preview())) << c.name;
    }
}

TEST(RenderBridge, AFinishedPictureWakesTheFrameLoopOnceItCanBeTaken) {
    // Counts the calls of the wake function. They may come from a worker while the test waits,
    // hence the lock.
    struct Wakes {
        std::mutex lock;
        std::condition_variable changed;
        int count = 0;
    };
    auto wakes = std::make_shared<Wakes>();
    auto latches = std::make_shared<testing::Latches>();
    latches->let_all();
    Renderer r(1, {[latches](engine::RenderJob&& j) { return latches->run(j.key, j.photo, j.stamp); },
                   [latches](engine::QuickJob&& j) { return latches->run(j.key, j.photo, j.stamp); },
                   [wakes] {
                       std::lock_guard guard(wakes->lock);
                       ++wakes->count;
                       wakes->changed.notify_all();
                   }});
    const auto woken = [&](int n) {
        std::unique_lock guard(wakes->lock);
        // The count is checked before waiting, so a wake that came earlier is not missed. The 60
        // seconds only bound a failing run.
        return wakes->changed.wait_for(guard, std::chrono::seconds(60), [&] { return wakes->count >= n; });
    };
    const auto wakes_now = [&] {
        std::lock_guard guard(wakes->lock);
        return wakes->count;
    };
    // The loupe's pictures and the background ones alike: nothing polls for them.
    const std::vector<Slot> slots = {Slot::thumb(PhotoId{3}), Slot::compare(1), Slot::main(), Slot::prefetch(0)};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        r.request(slots[i], job(i + 1), 100);
        ASSERT_TRUE(woken(static_cast<int>(i) + 1)) << debug_text(slots[i]);
        // try_recv does not wait, so the result has to be in the queue already when the wake
        // comes. If the wake came first, the frame loop could find nothing and go back to sleep
        // with the picture left lying.
        EXPECT_TRUE(probe(r).pool->done().try_recv()) << "woken before " << debug_text(slots[i]) << " could be taken";
    }
    r.request_quick(Slot::preview(), quick_job(9), 110);
    ASSERT_TRUE(woken(5));
    EXPECT_TRUE(probe(r).pool->done().try_recv());
    // Four renders and one quick picture make five. A second wake for the same result would cost a
    // needless frame.
    EXPECT_EQ(wakes_now(), 5) << "one wake a result";
}

// While renders are out the frame loop comes back in 16 ms for their results only when nothing
// wakes it as they come; the frame after a quick picture's still comes soon, as that is when
// the main render's decode may start.
TEST(RenderBridge, TheFrameLoopPollsOnlyForResultsThatDoNotWakeIt) {
    struct Case {
        std::string name;
        bool wake_call;
        std::vector<Slot> out;  // their jobs held
        bool quick_taken;       // a quick picture comes in this frame
        bool polls;
    };
    const std::vector<Case> cases = {
        {"nothing_out", true, {}, false, false},
        {"main", true, {Slot::main()}, false, false},
        {"main_region_and_before", true, {Slot::main(), Slot::region(), Slot::before()}, false, false},
        {"quick_picture_taken", true, {Slot::main()}, true, true},
        {"a_thumbnail_beside_main", true, {Slot::main(), Slot::thumb(PhotoId{3})}, false, false},
        {"compare_tile", true, {Slot::compare(1)}, false, false},
        {"no_wake_call", false, {Slot::main()}, false, true},
        {"thumbnail_without_wake_call", false, {Slot::thumb(PhotoId{3})}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto latches = std::make_shared<testing::Latches>();
        Renderer::Work work{[latches](engine::RenderJob&& j) { return latches->run(j.key, j.photo, j.stamp); },
                            [latches](engine::QuickJob&& j) { return latches->run(j.key, j.photo, j.stamp); }};
        // Left empty in the other cases, which is how the renderer knows that nobody will wake the
        // frame loop.
        if (c.wake_call) work.wake = [] {};
        Renderer r(4, std::move(work));
        r.limit_texture_side([] { return std::optional<std::size_t>(16384); });
        engine::Session session;
        kit::Context ctx;
        std::uint64_t key = 0;
        for (const Slot& s : c.out) r.request(s, job(++key), 100);
        // Only job 50 is let go, so the main job stays out. Its result is received here and put in
        // `held`, from where the poll below takes it; this way it surely comes within the one
        // frame that is measured.
        if (c.quick_taken) {
            latches->let(50);
            r.request_quick(Slot::preview(), quick_job(50), 110);
            probe(r).pool->held = probe(r).pool->done().recv_for(std::chrono::seconds(60));
            ASSERT_TRUE(probe(r).pool->held);
        }
        // The poll asks for the next repaint on the context, so it has to lie between the
        // beginning and the end of a frame, and the answer is read after the end.
        ctx.begin_frame({}, 0);
        (void)r.poll(ctx, session);
        ctx.end_frame();
        if (c.quick_taken) ASSERT_TRUE(probe(r).textures.contains(Slot::preview()));
        const auto after = ctx.repaint_after();
        // No repaint asked for counts as not polling, and so does one later than 16 ms. The
        // message shows -1 when there was none.
        EXPECT_EQ(after && *after <= 0.016, c.polls) << (after ? *after : -1);
        latches->let_all();
    }
}

TEST(RenderBridge, VariantAsksAtSixAndShowsOnceALaterPollTookIt) {
    Harness h;
    h.latches->let_all();
    // The first call has no picture to give: it returns null and queues the job as a side effect.
    // Callers have to ask again in a later frame.
    EXPECT_EQ(h.r.variant(job(42)), nullptr);
    ASSERT_TRUE(probe(h.r).requested.contains(Slot::variant(42)));
    EXPECT_EQ(probe(h.r).requested.at(Slot::variant(42)).priority, 6u);
    h.take_until(1);
    const Tex* tex = h.r.variant(job(42));
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->key, 42u);
    // Each use is noted with the number of the current poll, so the renderer can tell which
    // variants were shown lately.
    EXPECT_EQ(probe(h.r).variant_use.at(42), probe(h.r).polls);
}

// An outdated picture of the main slot is still worth showing while a newer one is being made, as
// long as it is newer than the one on screen.
TEST(RenderBridge, OutdatedStageResultsShowOnlyWhenNewer) {
    Harness h;
    const Slot main = Slot::main();
    h.r.request(main, job(1), 100);
    // Job 1 must be running before the next request, or that request would replace it in the queue
    // and there would be no outdated result to test.
    ASSERT_TRUE(h.latches->wait_started(1));
    h.r.request(main, job(2), 100);
    h.latches->let(1);
    ASSERT_TRUE(h.latches->wait_started(2));
    h.r.request(main, job(3), 100);  // pending while 1 and 2 arrive
    h.latches->let(2);
    h.take_until(2);
    ASSERT_TRUE(probe(h.r).textures.contains(main));
    EXPECT_EQ(probe(h.r).textures.at(main).key, 2u) << "older then newer: both shown, the newer last";
    EXPECT_TRUE(probe(h.r).requested.contains(main)) << "the newest request stays pending";

    // An older result arriving after a newer one was shown is dropped.
    engine::RenderResult older = h.latches->run(1, PhotoId{1}, probe(h.r).shown.at(main) - 1);
    h.latches->let(1);
    // Placing the result in `held` makes collect take it as if it had come from the pool.
    probe(h.r).pool->held = Renderer::Pool::DoneT{main, 1, Finished{std::move(older), nullptr}, 1.0};
    h.r.collect(h.ctx, h.session);
    EXPECT_EQ(probe(h.r).textures.at(main).key, 2u);

    // An outdated error leaves no failure; the current result still shows.
    Outcome broken;
    broken.error = "decoder failed";
    h.latches->set(3, {});
    h.latches->let(3);
    // Four results by now: 1 and 2, the one made by hand, and 3.
    h.take_until(4);
    EXPECT_EQ(probe(h.r).textures.at(main).key, 3u);
    h.r.request(main, job(4), 100);
    // The stamp lies one below that of the request for key 4, so the error belongs to a render
    // that is no longer wanted. Recording it would report a failure while the current job is still
    // out.
    engine::RenderResult late_error = h.latches->run(1, PhotoId{1}, probe(h.r).stamps.at(main) - 1);
    late_error.rendered = std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "decoder failed"});
    probe(h.r).pool->held = Renderer::Pool::DoneT{main, 1, Finished{std::move(late_error), nullptr}, 1.0};
    h.r.collect(h.ctx, h.session);
    EXPECT_FALSE(probe(h.r).failures.contains(main));
}

TEST(RenderBridge, AStageResultFromBeforeForgetAllIsDropped) {
    Harness h;
    const Slot main = Slot::main();
    h.r.request(main, job(1), 100);
    // The job has to be running when everything is forgotten. A job still in the queue might be
    // taken out and would never deliver.
    ASSERT_TRUE(h.latches->wait_started(1));
    // Raises the lowest stamp that is accepted. Without that floor the result of job 1 would be
    // shown as an outdated but newer picture, as the main slot allows.
    h.r.forget_all();
    h.r.request(main, job(2), 100);
    h.latches->let(1);
    h.take_until(1);
    EXPECT_FALSE(probe(h.r).textures.contains(main)) << "stamped before the floor";
    h.latches->let(2);
    h.take_until(2);
    EXPECT_EQ(probe(h.r).textures.at(main).key, 2u);
}

TEST(RenderBridge, ALateResultAfterForgetAllIsDropped) {
    Harness h;
    h.r.request(Slot::compare(0), job(1), 60);
    ASSERT_TRUE(h.latches->wait_started(1));
    h.r.forget_all();
    h.latches->let(1);
    h.take_until(1);
    // Nothing was requested again, and the late result leaves neither a picture nor a failure
    // behind.
    EXPECT_TRUE(probe(h.r).textures.empty());
    EXPECT_TRUE(probe(h.r).failures.empty());
}

// The longer side decides: 8000 fits within 16384 but not within 4096. The picture that does not
// fit is turned into a failure with its size in the text, and no texture is made.
TEST(RenderBridge, PicturesLargerThanTheGpuTakesBecomeFailures) {
    struct Case {
        std::string name;
        std::size_t side;
        bool shown;
    };
    for (const auto& c : std::vector<Case>{{"side_16384", 16384, true}, {"side_4096", 4096, false}}) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.r.limit_texture_side([side = c.side] { return std::optional<std::size_t>(side); });
        Outcome big;
        big.width = 8000;
        big.height = 6000;
        h.show(Slot::main(), 1, big);
        ASSERT_EQ(probe(h.r).textures.contains(Slot::main()), c.shown);
        if (c.shown) {
            EXPECT_EQ(probe(h.r).textures.at(Slot::main()).width, 8000u);
            EXPECT_FALSE(probe(h.r).failures.contains(Slot::main()));
        } else {
            EXPECT_EQ(h.r.failure_of(Slot::main(), PhotoId{1}),
                      "render of 8000×6000 px is larger than this GPU can display (4096 px)");
        }
    }
}

TEST(RenderBridge, AFailedKeyWaitsForTheNextCatalogOperation) {
    Harness h;
    const Slot s = Slot::compare(3);
    // This poll takes in the catalog's present operation count before the failure happens, so the
    // next poll sees no change and the epoch stays the same.
    h.r.poll(h.ctx, h.session);
    h.fail(s, 5);
    EXPECT_EQ(h.r.failure_of(s, PhotoId{1}), "no such file");
    // The failure is tied to the photo it happened on. Another photo in the same slot does not get
    // its message.
    EXPECT_EQ(h.r.failure_of(s, PhotoId{2}), std::nullopt);
    h.r.request(s, job(5), 60);
    EXPECT_FALSE(probe(h.r).requested.contains(s));
    h.r.poll(h.ctx, h.session);
    h.r.request(s, job(5), 60);
    EXPECT_FALSE(probe(h.r).requested.contains(s)) << "the same epoch";
    // Any operation on the catalog may have removed the cause, so a changed count begins a new
    // epoch at the next poll and the failed key is accepted again.
    h.session.library.catalog.set_op_count(h.session.library.catalog.op_count() + 1);
    h.r.poll(h.ctx, h.session);
    h.r.request(s, job(5), 60);
    EXPECT_TRUE(probe(h.r).requested.contains(s));
    EXPECT_TRUE(h.r.retrying(s));
}

TEST(RenderBridge, QuickThumbnailsBecomeFullUnlessEmbedded) {
    Harness h;
    h.latches->let_all();
    const PhotoId p{5};
    // From the preview cache: final, in Thumb.
    h.latches->set(10, Outcome{.quick = engine::FROM_CACHE});
    h.r.request_quick(Slot::thumb_quick(p), quick_job(10, 5), 11);
    h.take_until(1);
    // The job was asked for in the quick slot, but a picture from the cache is final, so it is
    // filed under the full thumbnail and no second job is needed.
    EXPECT_TRUE(probe(h.r).textures.contains(Slot::thumb(p)));
    EXPECT_FALSE(probe(h.r).textures.contains(Slot::thumb_quick(p)));
    // A quick picture after the full one is dropped.
    h.latches->set(11, Outcome{.quick = engine::FROM_EMBEDDED});
    h.r.request_quick(Slot::thumb_quick(p), quick_job(11, 5), 11);
    h.take_until(2);
    // The result did arrive and is counted, but a quick picture has nothing to add once the full
    // one is there.
    EXPECT_FALSE(probe(h.r).textures.contains(Slot::thumb_quick(p)));

    // An embedded preview stays quick until the full thumbnail replaces it.
    const PhotoId q{6};
    h.latches->set(20, Outcome{.quick = engine::FROM_EMBEDDED});
    h.r.request_quick(Slot::thumb_quick(q), quick_job(20, 6), 11);
    h.take_until(3);
    ASSERT_TRUE(probe(h.r).textures.contains(Slot::thumb_quick(q)));
    EXPECT_TRUE(probe(h.r).textures.at(Slot::thumb_quick(q)).embedded);
    // thumb falls back to the quick picture while there is no full one, so the grid has something
    // to draw.
    EXPECT_EQ(h.r.thumb(q)->key, 20u);
    h.latches->set(20, Outcome{});  // the full thumbnail job has the quick one's key
    h.r.request(Slot::thumb(q), job(20, 6), 3);
    h.take_until(4);
    EXPECT_TRUE(probe(h.r).textures.contains(Slot::thumb(q)));
    // The quick texture is let go when the full one arrives; otherwise each thumbnail would take
    // up memory twice.
    EXPECT_FALSE(probe(h.r).textures.contains(Slot::thumb_quick(q)));
    EXPECT_FALSE(h.r.thumb(q)->embedded);
}

TEST(RenderBridge, TexturesAreReplacedInPlaceAndKeepCpuCopiesOnlyWhenAsked) {
    Harness h;
    h.show(Slot::second(), 1);
    EXPECT_EQ(probe(h.r).textures.at(Slot::second()).cpu_copy, nullptr);
    // Copies are made as a picture is taken in, so the switch affects the next picture and not the
    // one already there.
    probe(h.r).keep_cpu_copies = true;
    Outcome wide;
    wide.width = 9;
    wide.height = 2;
    h.show(Slot::second(), 2, wide);
    const Tex& tex = probe(h.r).textures.at(Slot::second());
    EXPECT_EQ(tex.key, 2u);
    EXPECT_EQ(tex.width, 9u);
    ASSERT_NE(tex.cpu_copy, nullptr);
    EXPECT_EQ(tex.cpu_copy->width, 9u);
    const auto memory = h.r.memory();
    EXPECT_EQ(memory["textures"]["count"], 1);
    // One texture of 9 × 2 pixels at 4 bytes each is 72 bytes. The first picture was replaced, so
    // it no longer counts.
    EXPECT_EQ(memory["textures"]["bytes"], 9 * 2 * 4);
    EXPECT_EQ(memory["textures"]["cpuCopyBytes"], 9 * 2 * 4);
}

TEST(RenderBridge, HdrHistogramsAreKeptWithoutATexture) {
    Harness h;
    h.show(Slot::hdr_histogram(), 1);
    // A result without HDR bins is not kept, not even as an empty histogram.
    EXPECT_FALSE(probe(h.r).hdr_histogram) << "no HDR bins";
    Outcome hdr;
    hdr.hdr = true;
    h.show(Slot::hdr_histogram(), 2, hdr);
    ASSERT_TRUE(probe(h.r).hdr_histogram);
    EXPECT_EQ(probe(h.r).hdr_histogram->key, 2u);
    EXPECT_TRUE(probe(h.r).textures.empty());
}

// A title card that needs no fonts or drawing: a fixed picture of 2 × 2 pixels under a given key.
class StillTitle final : public engine::slide_title::TitleCompose {
public:
    explicit StillTitle(std::uint64_t key) : key_(key) {}
    std::uint64_t key() const override { return key_; }
    engine::RenderResult result(std::uint64_t stamp) const override {
        engine::RenderResult r;
        // The stamp is handed back unchanged, as the bridge uses it to tell current results from
        // outdated ones.
        r.stamp = stamp;
        r.key = key_;
        pipeline::Rendered pic;
        pic.image = raster::Rgba8Image(2, 2, raster::PixelVec<raster::Rgba8>(4, {1, 2, 3, 255}));
        r.rendered = std::move(pic);
        return r;
    }

private:
    std::uint64_t key_;
};

// On Linux the nice value belongs to the thread, and getpriority accepts a thread id, so this
// reads the value of the calling thread and not that of the whole process.
int nice_of_this_thread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

// The priority each job ran at, by key.
struct Priorities {
    std::mutex lock;
    std::map<std::uint64_t, int> nice;
    // Has to be called on the thread that runs the job, since it reads the caller's own priority.
    void note(std::uint64_t key) {
        std::lock_guard guard(lock);
        nice[key] = nice_of_this_thread();
    }
};

// Title cards do not go through the work functions given to the renderer, so the priority is noted
// from within the card's own result call. The picture itself comes from the wrapped title.
class NotedTitle final : public engine::slide_title::TitleCompose {
public:
    NotedTitle(std::uint64_t key, std::shared_ptr<Priorities> seen) : still_(key), seen_(std::move(seen)) {}
    std::uint64_t key() const override { return still_.key(); }
    engine::RenderResult result(std::uint64_t stamp) const override {
        seen_->note(still_.key());
        return still_.result(stamp);
    }

private:
    StillTitle still_;
    std::shared_ptr<Priorities> seen_;
};

// The pictures a view shows large are not held back behind every busy thread; thumbnails,
// imports, prefetches and slides give way to the frames. One worker runs them all in turn, so
// a lowered job must not leave the worker lowered for the next.
TEST(RenderBridge, OnlyThePicturesAViewShowsLargeRunAtTheNormalPriority) {
    // The renderer's four ways of taking a job. Each queues its jobs by its own path, so the
    // priority is checked for all of them.
    enum class Ask { Render, Quick, Prefetch, Title };
    struct Case {
        Slot slot;
        Ask ask;
        bool background;
    };
    const std::vector<Case> cases = {
        {Slot::thumb(PhotoId{3}), Ask::Render, true},
        {Slot::main(), Ask::Render, false},
        {Slot::thumb_quick(PhotoId{3}), Ask::Quick, true},
        {Slot::preview(), Ask::Quick, false},
        {Slot::prefetch(0), Ask::Prefetch, true},
        {Slot::region(), Ask::Render, false},
        {Slot::import(1), Ask::Quick, true},
        {Slot::region_before(), Ask::Render, false},
        {Slot::compare(1), Ask::Render, false},
        {Slot::compare_region(1), Ask::Render, false},
        {Slot::before(), Ask::Render, false},
        {Slot::variant(11), Ask::Render, true},
        {Slot::hover(), Ask::Render, false},
        {Slot::slide(Item::title(Title::Intro)), Ask::Title, true},
        {Slot::second(), Ask::Render, false},
        {Slot::slide(Item::photo(PhotoId{4})), Ask::Render, true},
        {Slot::slide_preview(), Ask::Title, true},
        {Slot::hdr_histogram(), Ask::Render, true},
    };
    const int normal = nice_of_this_thread();
    // Nice values end at 19, so a test run that is already lowered gets no more than that.
    const int lowered = std::min(normal + base::BACKGROUND_NICE, 19);
    auto seen = std::make_shared<Priorities>();
    auto latches = std::make_shared<testing::Latches>();
    latches->let_all();
    Renderer r(1, {[latches, seen](engine::RenderJob&& j) {
                       seen->note(j.key);
                       return latches->run(j.key, j.photo, j.stamp);
                   },
                   [latches, seen](engine::QuickJob&& j) {
                       seen->note(j.key);
                       return latches->run(j.key, j.photo, j.stamp);
                   }});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The key is the case's index plus one; it is how the noted priority is matched to its
        // case below.
        const std::uint64_t key = i + 1;
        switch (c.ask) {
            case Ask::Render: r.request(c.slot, job(key), 10); break;
            case Ask::Quick: r.request_quick(c.slot, quick_job(key), 10); break;
            case Ask::Prefetch: r.prefetch(c.slot, job(key), 10); break;
            case Ask::Title: r.request_title(c.slot, std::make_shared<NotedTitle>(key, seen), 10); break;
        }
        // In turn: each job follows one of the other kind on the same worker.
        ASSERT_TRUE(probe(r).pool->done().recv_for(std::chrono::seconds(60))) << debug_text(c.slot);
    }
    std::lock_guard guard(seen->lock);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(seen->nice.contains(i + 1)) << debug_text(c.slot);
        // A worker that stayed lowered after a background job would fail at the next normal case,
        // such as the main picture right after the thumbnail.
        EXPECT_EQ(seen->nice.at(i + 1), c.background ? lowered : normal) << debug_text(c.slot);
    }
}

TEST(RenderBridge, TitleCardsAndSlidesAreReleasedOnlyWhileSlidesAreActive) {
    Harness h;
    const Slot intro = Slot::slide(Item::title(Title::Intro));
    h.r.request_title(intro, std::make_shared<StillTitle>(77), 90);
    // Asking for a slide is what switches the releasing on.
    EXPECT_TRUE(probe(h.r).slides_active);
    h.take_until(1);
    ASSERT_TRUE(probe(h.r).textures.contains(intro));
    h.latches->let_all();
    const Slot photo = Slot::slide(Item::photo(PhotoId{3}));
    h.r.request(photo, job(8, 3), 90);
    h.take_until(2);
    ASSERT_TRUE(probe(h.r).textures.contains(photo));

    const std::vector<Item> keep_intro{Item::title(Title::Intro)};
    // Slides that are not in the list lose their textures. One was kept, so the slides stay
    // active.
    h.r.release_slides(keep_intro);
    EXPECT_TRUE(probe(h.r).textures.contains(intro));
    EXPECT_FALSE(probe(h.r).textures.contains(photo));
    EXPECT_TRUE(probe(h.r).slides_active);
    // An empty list releases the rest and ends the activity, so later calls return without
    // touching anything.
    h.r.release_slides({});
    EXPECT_FALSE(probe(h.r).textures.contains(intro));
    EXPECT_FALSE(probe(h.r).slides_active);

    // Inactive: nothing happens, even with slide textures present.
    h.show(Slot::slide_preview(), 9);
    probe(h.r).textures.emplace(photo, Tex{});
    h.r.release_slides({});
    // The photo's texture was put in by hand, and the slide preview shown before it did not make
    // the slides active again, so the call leaves it alone.
    EXPECT_TRUE(probe(h.r).textures.contains(photo));
}

TEST(RenderBridge, ImportPicturesAreForgottenWithTheirJobs) {
    Harness h;
    // Keeps the import job in the queue, where it can still be withdrawn.
    h.hold_worker();
    h.r.request_quick(Slot::import(1), quick_job(31), 4);
    probe(h.r).textures.emplace(Slot::import(2), Tex{});
    probe(h.r).failures.emplace(Slot::import(3), RenderFailure{1, "x", 0, {}});
    h.r.forget_imports();
    EXPECT_EQ(probe(h.r).pool->queued(), 0u);
    EXPECT_FALSE(probe(h.r).requested.contains(Slot::import(1)));
    // The quick key has to go too. A key that is remembered is not asked for twice, so the same
    // import picture could not be requested again.
    EXPECT_FALSE(probe(h.r).quick_keys.contains(Slot::import(1)));
    EXPECT_FALSE(probe(h.r).textures.contains(Slot::import(2)));
    // Failures of imports are not cleared here, unlike their textures and requests.
    EXPECT_TRUE(probe(h.r).failures.contains(Slot::import(3)));
}

TEST(RenderBridge, PollsNeverWaitAndTheDraftWaitKeepsItsTimeout) {
    // Three workers, each to be held by one compare job, so the main job requested after them
    // cannot start and nothing arrives during the polls.
    Harness h(3);
    for (std::uint64_t k = 1; k <= 3; ++k) h.r.request(Slot::compare(static_cast<std::uint8_t>(k)), job(k), 60);
    for (std::uint64_t k = 1; k <= 3; ++k) ASSERT_TRUE(h.latches->wait_started(k));
    h.r.request(Slot::main(), job(10), 100);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    for (int i = 0; i < 100; ++i) h.r.poll(h.ctx, h.session);
    const auto polled = clock::now() - start;
    EXPECT_LT(polled, std::chrono::seconds(2)) << "polls returned while every worker is held";
    const auto wait_start = clock::now();
    h.r.wait_for_draft(h.ctx, h.session, std::chrono::milliseconds(30));
    const auto waited = clock::now() - wait_start;
    // One millisecond under the timeout allows for rounding in the clock. The upper bound is wide,
    // so a busy machine does not fail the test.
    EXPECT_GE(waited, std::chrono::milliseconds(29));
    EXPECT_LT(waited, std::chrono::seconds(2));
    // A render that would not make it in time: no wait at all.
    probe(h.r).last_main_ms = 100;
    const auto skip_start = clock::now();
    h.r.wait_for_draft(h.ctx, h.session, std::chrono::milliseconds(150));
    EXPECT_LT(clock::now() - skip_start, std::chrono::milliseconds(100));
}

TEST(RenderBridge, TheDraftWaitTakesTheMainPictureWhenItComes) {
    Harness h;
    h.latches->let_all();
    h.r.request(Slot::main(), job(10), 100);
    h.r.wait_for_draft(h.ctx, h.session, std::chrono::seconds(5));
    // There was no poll in between: the wait itself took the result, made the texture and cleared
    // the request.
    EXPECT_TRUE(probe(h.r).textures.contains(Slot::main()));
    EXPECT_FALSE(probe(h.r).requested.contains(Slot::main()));
}

// Over a mebibyte, so the picture's pages are first touched on the pool; transparent pixels
// must still come out as zeros.
TEST(RenderBridge, ColourImagesArePremultipliedAsNumpyDoes) {
    // A fixed seed, so a failure can be repeated with the same pixels.
    std::mt19937 rng(77);
    // 613 × 437 is 267,881 pixels, or 1,071,524 bytes, just over the 1,048,576 of a mebibyte.
    const std::size_t w = 613, h = 437;
    raster::PixelVec<raster::Rgba8> px(w * h);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const auto v = rng();
        px[i] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 24)};
        // Random alpha values seldom hit the two ends, so they are set on purpose. Where both
        // rules apply, as at index 143, the later one wins and the pixel is opaque.
        if (i % 11 == 0) px[i].a = 0;
        if (i % 13 == 0) px[i].a = 255;
    }
    const raster::Rgba8Image straight(w, h, px);
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time from writing over each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("zorva-premultiply-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Python opens the file.
    std::ofstream(dir / "in.rgba", std::ios::binary)
        .write(reinterpret_cast<const char*>(straight.pixels().data()), static_cast<std::streamsize>(w * h * 4));
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/premultiply_ref.py",
                                       "'" + (dir / "in.rgba").string() + "' '" + (dir / "out.rgba").string() + "'", out));
    std::ifstream in(dir / "out.rgba", std::ios::binary);
    std::vector<char> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    const auto mine = colour_image(straight);
    // Sizes first: with a missing or short reference file, the comparison below would read past
    // its end.
    ASSERT_EQ(expected.size(), mine->pixels.size() * 4);
    EXPECT_EQ(std::memcmp(expected.data(), mine->pixels.data(), expected.size()), 0);
}

}  // namespace
}  // namespace zorva::ui::render
