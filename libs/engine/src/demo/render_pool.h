#pragma once
// The demo scenes' own worker pool (not a public interface: oneTBB stays out of the headers
// others include).

#include <oneapi/tbb/task_arena.h>

namespace zorva::engine::demo {

// Created on the first call; null from then on when creating it failed.
oneapi::tbb::task_arena* render_pool();

// Whether the calling thread is running a task of a data-parallel pool, where waiting on
// another pool could starve both.
bool inside_pool_task();

}  // namespace zorva::engine::demo
