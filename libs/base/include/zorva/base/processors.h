#pragma once
// How many processors this process may run on: its CPU affinity (sched_getaffinity), which
// taskset, cgroup cpusets and container limits narrow, not the machine's count. Worker counts
// are planned from it.

namespace zorva::base {

// At least 1; the machine's count when the affinity cannot be read.
unsigned usable_processors();

}  // namespace zorva::base
