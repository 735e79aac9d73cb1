// A running render told to stop: by a newer request of its slot, by the program closing; and
// a render that throws, answered for its slot while its worker goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "fixtures/render_harness.h"
#include "wait_until.h"
#include "renderer_probe.h"

namespace zorva::ui::render {
namespace {

using testing::job;

// Jobs that run until their cancel or closing flag is set (then answer as a stopped render
// does), throw for THROWS, and finish at once for any other key.
struct Stoppable {
    // Any key other than these two, such as the 2 used below, falls through to the picture at the
    // end of run().
    static constexpr std::uint64_t RUNS = 1, THROWS = 13;

    engine::RenderResult run(engine::RenderJob&& j) {
        {
            // The lock ends before the wait below. Held through it, the mutex would block
            // has_started() in the test for as long as the render runs.
            std::lock_guard lock(mutex);
            started.push_back(j.key);
            // Shares ownership of the flag, so a test can still read it once the job itself is
            // gone.
            flags[j.key] = j.cancel;
        }
        engine::RenderResult r;
        r.key = j.key;
        r.stamp = j.stamp;
        r.photo = j.photo;
        // Thrown after the start is recorded but before any result is returned, so the key and
        // stamp set on r are lost with it.
        if (j.key == THROWS) throw std::runtime_error("out of pixels");
        if (j.key == RUNS) {
            // Looks at both flags every millisecond. The 60 seconds only bound a failing test; the
            // Internal error then tells a render nobody stopped from a cancelled one.
            const bool stopped = zorva_test::wait_until(
                [&] { return base::is_cancelled(j.cancel.get()) || base::is_cancelled(j.closing.get()); },
                std::chrono::seconds(60), std::chrono::milliseconds(1));
            if (!stopped) {
                r.rendered = std::unexpected(base::ErrorCause{base::ErrorKind::Internal, "never told to stop"});
                return r;
            }
            // The closing flag is asked first, so its message wins when both flags are set.
            r.rendered = std::unexpected(base::ErrorCause{
                base::ErrorKind::Cancelled,
                std::string(base::is_cancelled(j.closing.get()) ? engine::CLOSING : engine::CANCELLED)});
            return r;
        }
        pipeline::Rendered picture;
        picture.image = raster::Rgba8Image::filled(4, 4, raster::Rgba8{1, 2, 3, 255});
        r.rendered = std::move(picture);
        return r;
    }
    bool has_started(std::uint64_t key) {
        std::lock_guard lock(mutex);
        return std::find(started.begin(), started.end(), key) != started.end();
    }

    std::mutex mutex;
    std::vector<std::uint64_t> started;
    std::map<std::uint64_t, std::shared_ptr<const base::CancelFlag>> flags;
};

struct Bridge {
    // One worker, so a second job can start only after the first has returned. Quick jobs get an
    // empty result, as these tests request none.
    Bridge()
        : jobs(std::make_shared<Stoppable>()),
          r(1, Renderer::Work{[j = jobs](engine::RenderJob&& job) { return j->run(std::move(job)); },
                              [](engine::QuickJob&&) { return engine::RenderResult{}; }}) {
        r.limit_texture_side([] { return std::optional<std::size_t>(16384); });
        // Put in place before a test makes its first request, so that setting `closing` reaches
        // the renders started later.
        probe(r).closing = closing;
    }
    // `count` is a total since the Bridge was made, not a number of further results. Stopped and
    // failed renders count too.
    void take_until(std::uint64_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (probe(r).taken < count && std::chrono::steady_clock::now() < deadline) {
            // A result already held is left for collect() instead of being overwritten. The short
            // wait lets the loop look at its deadline again.
            if (!probe(r).pool->held) probe(r).pool->held = probe(r).pool->done().recv_for(std::chrono::milliseconds(50));
            r.collect(ctx, session);
        }
        // A fatal assertion leaves only this function; the calling test runs on after it.
        ASSERT_GE(probe(r).taken, count) << "results did not arrive";
    }
    bool started(std::uint64_t key) {
        return zorva_test::wait_until([&] { return jobs->has_started(key); }, std::chrono::seconds(60),
                                      std::chrono::milliseconds(1));
    }

    std::shared_ptr<Stoppable> jobs;
    std::shared_ptr<base::CancelFlag> closing = std::make_shared<base::CancelFlag>(false);
    engine::Session session;
    kit::Context ctx;
    // Declared last, so it is built after the jobs and the closing flag its constructor uses, and
    // destroyed before them, the session and the context.
    Renderer r;
};

TEST(RenderCancel, ANewerRequestStopsTheRunningRenderOfItsSlot) {
    Bridge b;
    b.r.request(Slot::main(), job(Stoppable::RUNS), 100);
    ASSERT_TRUE(b.started(Stoppable::RUNS));
    b.r.request(Slot::main(), job(2), 100);
    // The one worker is free for the newer job only once the first one stopped.
    ASSERT_TRUE(b.started(2)) << "the running render was not stopped";
    // Two results: the stopped render's and the picture of key 2.
    b.take_until(2);
    EXPECT_TRUE(base::is_cancelled(b.jobs->flags.at(Stoppable::RUNS).get()));
    EXPECT_FALSE(base::is_cancelled(b.jobs->flags.at(2).get()));
    ASSERT_TRUE(probe(b.r).textures.contains(Slot::main()));
    EXPECT_EQ(probe(b.r).textures.at(Slot::main()).key, 2u);
    EXPECT_FALSE(probe(b.r).failures.contains(Slot::main())) << "a stopped render is no failure of its slot";
}

TEST(RenderCancel, ARequestOfAnotherSlotLeavesTheRunningRenderAlone) {
    Bridge b;
    b.r.request(Slot::main(), job(Stoppable::RUNS), 100);
    ASSERT_TRUE(b.started(Stoppable::RUNS));
    b.r.request(Slot::compare(1), job(2), 100);
    // Read without the mutex: the only worker is still inside RUNS, so job 2 cannot be adding to
    // the map.
    EXPECT_FALSE(base::is_cancelled(b.jobs->flags.at(Stoppable::RUNS).get()));
    // Ends RUNS, which would otherwise keep the worker for up to 60 seconds, and so lets job 2 run
    // and deliver the second result.
    b.closing->store(true);
    b.take_until(2);
}

TEST(RenderCancel, TheClosingFlagStopsTheRunningRenders) {
    Bridge b;
    b.r.request(Slot::main(), job(Stoppable::RUNS), 100);
    ASSERT_TRUE(b.started(Stoppable::RUNS));
    b.closing->store(true);
    // Takes the result straight from the pool, past collect(), to see the error as the job
    // returned it.
    auto done = probe(b.r).pool->done().recv_for(std::chrono::seconds(60));
    ASSERT_TRUE(done) << "the render did not stop when the program closed";
    ASSERT_FALSE(done->result.result.rendered);
    EXPECT_EQ(done->result.result.rendered.error().message, engine::CLOSING);
}

TEST(RenderCancel, AThrowingRenderFailsItsSlotAndTheWorkerGoesOn) {
    Bridge b;
    b.r.request(Slot::main(), job(Stoppable::THROWS), 100);
    b.take_until(1);
    ASSERT_TRUE(probe(b.r).failures.contains(Slot::main())) << "the slot still looks as if it were rendering";
    EXPECT_EQ(probe(b.r).failures.at(Slot::main()).key, Stoppable::THROWS);
    EXPECT_NE(probe(b.r).failures.at(Slot::main()).message.find("out of pixels"), std::string::npos);
    EXPECT_FALSE(probe(b.r).requested.contains(Slot::main()));
    // Same slot and same single worker: a picture for key 2 shows that the throw ended neither of
    // them.
    b.r.request(Slot::main(), job(2), 100);
    b.take_until(2);
    ASSERT_TRUE(probe(b.r).textures.contains(Slot::main()));
    EXPECT_EQ(probe(b.r).textures.at(Slot::main()).key, 2u);
}

}  // namespace
}  // namespace zorva::ui::render
