#pragma once
// The three data-parallel pools the heavy work of a face job runs in, one per pace class
// (1 light, 2 normal, 3 full), each built the first time its class is used and kept for the
// life of the process. Inside a pool every data-parallel loop stays within the pool's threads,
// which are named "zorva-faces-{class}-{slot}" while they work there.

#include <cstddef>
#include <functional>

namespace zorva::engine::faces_worker::scan_pool {

// Runs `work` inside the pool of `pool_class` and waits for it; false when that pool could
// not be built (`work` then did not run).
bool run(unsigned pool_class, const std::function<void()>& work);

// The threads of a pool, building it; 0 when it cannot be built.
std::size_t threads(unsigned pool_class);

}  // namespace zorva::engine::faces_worker::scan_pool
