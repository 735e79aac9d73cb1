#pragma once
// Render work for tests: work that waits until the test lets it go (frames then run with
// every job queued or running and no result coming back), and work that fails at once.

#include <condition_variable>
#include <mutex>
#include <string>

#include "zorva/engine/render_job.h"

namespace zorva::ui::testing_support {

struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int running = 0;

    engine::RenderResult wait() {
        std::unique_lock lock(mutex);
        ++running;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        return {};
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The answer of a render that failed with `message`.
inline engine::RenderResult failed(const engine::RenderJob& job, std::string message) {
    engine::RenderResult r;
    r.stamp = job.stamp;
    r.key = job.key;
    r.photo = job.photo;
    r.rendered = std::unexpected(std::move(message));
    return r;
}

}  // namespace zorva::ui::testing_support
