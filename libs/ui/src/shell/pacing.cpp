#include "zorva/ui/shell/shell.h"

#include <algorithm>
#include <chrono>

#include "shell/window_state.h"

// Frame pacing: a frame runs for events, for a repaint asked for, or at a wake time; between
// them the loop waits.
namespace zorva::ui::shell {

void request_repaint() {
    repaint_wanted = true;
    // Any thread: the window system cannot end while the post is inside it.
    (void)window_system.call([] { glfwPostEmptyEvent(); });
}

std::uint64_t frame_passes() { return passes.load(); }

void request_repaint_after(double seconds) {
    if (!current) return;
    const auto at = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    if (!current->wake_at || at < *current->wake_at) current->wake_at = at;
}

void close() {
    if (current) current->close_asked = true;
}

void wait_for_frame(Window& w, bool& settle) {
    const auto now = std::chrono::steady_clock::now();
    if (w.wake_at && *w.wake_at <= now) {
        w.wake_at.reset();
        settle = true;
    }
    if (repaint_wanted.exchange(false) || settle) {
        glfwPollEvents();
    } else {
        double wait = 1.0;
        if (w.wake_at) wait = std::clamp(std::chrono::duration<double>(*w.wake_at - now).count(), 0.0, 1.0);
        glfwWaitEventsTimeout(wait);
    }
    // The frame about to run is the one a wake time reached meanwhile asked for: left set,
    // it would ask for another frame right after this one. So is a repaint asked for while
    // the loop waited (a finished render's wake-up, say).
    if (w.wake_at && *w.wake_at <= std::chrono::steady_clock::now()) w.wake_at.reset();
    repaint_wanted = false;
}

}  // namespace zorva::ui::shell
