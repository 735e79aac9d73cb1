/*
 * Lets a test decide when each render finishes and what it returns, while queueing and collecting
 * stay those of the real renderer. A worker reports that its job started, then blocks until the
 * test opens the latch of its key, and builds its result from the outcome stored for that key.
 * Results reach the renderer only when the test thread collects them, so its state changes at
 * known points. Outcomes have to be stored before their latch opens.
 */
#pragma once
// The render bridge over its real job pool, with jobs that wait on latches (one per job key)
// and results the test describes.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zorva/engine/render_job.h"
#include "zorva/engine/session.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/render/renderer.h"

namespace zorva::ui::render::testing {

// What the job of a key gives.
struct Outcome {
    std::size_t width = 4, height = 4;
    // When set, the result is a failure with this message and the picture fields are not used.
    std::optional<std::string> error;
    bool hdr = false;
    // Copied into the result whichever kind of job ran, so a test of quick results has to set it.
    std::uint8_t quick = engine::NOT_QUICK;
    raster::Rgba8 pixel{10, 20, 30, 255};  // straight; every pixel the same
};

// One mutex guards all the state, and one condition variable serves both directions: workers
// waiting for a latch and tests waiting for a start. Hence notify_all, as a single wake-up could
// reach the wrong waiter.
class Latches {
public:
    engine::RenderResult run(std::uint64_t key, catalog::model::PhotoId photo, std::uint64_t stamp) {
        Outcome outcome;
        {
            std::unique_lock lock(mutex_);
            started_.push_back(key);
            changed_.notify_all();
            // Waiting releases the mutex, so the test can open latches and store outcomes
            // meanwhile.
            changed_.wait(lock, [&] { return all_ || open_.contains(key); });
            ran_.push_back(key);
            // Looked up after the wait, so an outcome set while the job is held still counts. A
            // key without one gets the default picture.
            if (const auto it = outcomes_.find(key); it != outcomes_.end()) outcome = it->second;
        }
        engine::RenderResult r;
        r.stamp = stamp;
        r.key = key;
        r.photo = photo;
        r.quick = outcome.quick;
        if (outcome.error) {
            r.rendered = std::unexpected(*outcome.error);
        } else {
            pipeline::Rendered pic;
            pic.image = raster::Rgba8Image(outcome.width, outcome.height,
                                           raster::PixelVec<raster::Rgba8>(outcome.width * outcome.height, outcome.pixel));
            if (outcome.hdr) pic.histogram.hdr.emplace();
            r.rendered = std::move(pic);
        }
        return r;
    }

    void set(std::uint64_t key, Outcome o) {
        std::lock_guard lock(mutex_);
        outcomes_[key] = std::move(o);
    }
    // A latch stays open: later jobs of the same key pass without waiting.
    void let(std::uint64_t key) {
        std::lock_guard lock(mutex_);
        open_.insert(key);
        changed_.notify_all();
    }
    void let_all() {
        std::lock_guard lock(mutex_);
        all_ = true;
        changed_.notify_all();
    }
    // Waits (bounded) until the job of the key has started.
    bool wait_started(std::uint64_t key) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return std::find(started_.begin(), started_.end(), key) != started_.end(); });
    }
    std::vector<std::uint64_t> ran() {
        std::lock_guard lock(mutex_);
        return ran_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::uint64_t> open_;
    bool all_ = false;
    std::vector<std::uint64_t> started_, ran_;
    std::map<std::uint64_t, Outcome> outcomes_;
};

inline engine::RenderJob job(std::uint64_t key, std::uint64_t photo = 1) {
    engine::RenderJob j;
    j.key = key;
    j.photo = catalog::model::PhotoId{photo};
    return j;
}

inline engine::QuickJob quick_job(std::uint64_t key, std::uint64_t photo = 1) {
    engine::QuickJob j;
    j.key = key;
    j.photo = catalog::model::PhotoId{photo};
    return j;
}

struct Harness {
    explicit Harness(unsigned workers = 1)
        : latches(std::make_shared<Latches>()),
          r(workers, Renderer::Work{[l = latches](engine::RenderJob&& j) { return l->run(j.key, j.photo, j.stamp); },
                                    [l = latches](engine::QuickJob&& j) { return l->run(j.key, j.photo, j.stamp); }}) {
        // A fixed answer, so the limit does not depend on a graphics device.
        r.max_texture_side = [] { return std::optional<std::size_t>(16384); };
    }
    // Runs before the members are destroyed, so no job is left waiting on a latch when the
    // renderer goes.
    ~Harness() { latches->let_all(); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Applies results until `count` were taken in all (bounded wait).
    void take_until(std::uint64_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (r.taken < count && std::chrono::steady_clock::now() < deadline) {
            if (!r.pool->held) r.pool->held = r.pool->done().recv_for(std::chrono::milliseconds(50));
            r.collect(ctx, session);
        }
        ASSERT_GE(r.taken, count) << "results did not arrive";
    }
    // Occupies a worker with a job of a slot of its own until `let(key)`.
    void hold_worker(std::uint64_t key = HOLD) {
        r.request(Slot::prefetch(200), job(key), 1000);
        ASSERT_TRUE(latches->wait_started(key));
    }
    // The slot shows the picture of the key.
    void show(const Slot& slot, std::uint64_t key, Outcome outcome = {}) {
        latches->set(key, outcome);
        latches->let(key);
        r.request(slot, job(key), 60);
        take_until(r.taken + 1);
    }
    // The key failed in the slot.
    void fail(const Slot& slot, std::uint64_t key) {
        Outcome o;
        o.error = "no such file";
        show(slot, key, o);
    }

    static constexpr std::uint64_t HOLD = 999'999;
    std::shared_ptr<Latches> latches;
    engine::Session session;
    kit::Context ctx;
    Renderer r;
};

}  // namespace zorva::ui::render::testing
