#pragma once
// A hold on the window system's wake-up posts, for tests of what may run while it ends: GLFW
// wakes its loop by writing a byte to a pipe it closes when it ends, and the test program puts
// its own write and close in front of the C library's (wake_posts_held.cpp).

#include <chrono>

namespace zorva_test::wake_posts_held {

// Starts over: nothing held, nothing seen.
void reset();
// The calling thread's next one-byte write (the wake-up glfwPostEmptyEvent makes) waits
// inside, before it is written, until its descriptor is being closed or `hold` has passed.
void hold_next_post_of_this_thread(std::chrono::milliseconds hold);
// True once the held post is inside, false when `limit` ran out first.
bool wait_post_inside(std::chrono::milliseconds limit);
// Whether the held post's descriptor was closed while the post was inside (it is then let go
// unwritten: written after, it would land in whatever file took the number).
bool closed_with_post_inside();

}  // namespace zorva_test::wake_posts_held
