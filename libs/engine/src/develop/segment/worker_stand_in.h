#pragma once
// The AI-mask worker's handle and outcome as the segmenter holds them, until the worker
// thread is built: no thread ever runs, so the worker is never busy and no outcome arrives.
// The worker's own header replaces this one.

namespace zorva::engine::segment::worker {

struct Outcome {};

class Worker {
public:
    // Each false while no thread runs.
    bool busy() const { return false; }
    bool analyzing() const { return false; }
    bool detail_running() const { return false; }
};

}  // namespace zorva::engine::segment::worker
