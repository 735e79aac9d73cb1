#pragma once
// Background work: what no frame waits for (thumbnails, imports, prefetches) gives way to the
// UI thread, the display's own threads and the pictures the user is waiting for whenever they
// want the processors, and takes what they leave. A lowered priority cannot be raised again
// without privileges, and a new thread inherits its creator's: the data-parallel pool is
// started before any thread lowers itself, so its workers, shared by every thread, keep the
// normal priority.

#include <functional>

namespace zorva::base {

// Steps of the scheduler's nice value a background thread takes (capped at the lowest, 19).
inline constexpr int BACKGROUND_NICE = 10;

// Lowers the calling thread to background priority, first starting every worker of the
// data-parallel pool at the caller's present priority (once per process). Where the system
// refuses or has no per-thread priority, the thread stays as it was.
void become_background_thread() noexcept;

// Runs `work` at background priority and returns once it is done: in place on a thread that
// lowered itself; otherwise on a background thread of the calling thread's own (started on its
// first call, with the caller's name, and ended with the caller) while the caller waits, so a
// worker that runs both kinds of job keeps its normal priority for the other kind. Where no
// thread can be started the work runs in place. What `work` throws is thrown here.
void run_in_background(std::move_only_function<void()> work);

// Starts every worker of the data-parallel pool now, from the calling thread, waiting a
// short while at most for them to join. Once per process; later calls return at once.
void start_parallel_workers() noexcept;

}  // namespace zorva::base
