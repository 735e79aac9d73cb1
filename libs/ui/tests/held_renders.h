#pragma once
// Render work that waits until the test lets it go: frames then run with every job queued
// or running and no result coming back.

#include <condition_variable>
#include <mutex>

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

}  // namespace zorva::ui::testing_support
