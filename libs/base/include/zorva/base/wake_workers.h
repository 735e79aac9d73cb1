#pragma once
// Waking the parallel loops' workers ahead of a latency-bound job.

namespace zorva::base {

// Asks the sleeping workers of the parallel loops to wake, without waiting for them: a job
// that reads a file before its first parallel loop calls it first, so the loop finds them
// awake. Any thread, also inside a loop.
void wake_workers();

}  // namespace zorva::base
