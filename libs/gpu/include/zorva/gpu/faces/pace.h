#pragma once
// The pacing of face work on the GPU, process-wide: how many face jobs hold a turn at once,
// and the share of its time a job may keep the GPU busy (it rests after its work in
// proportion to the time it held it, before its turn is given back).

#include <chrono>
#include <cstdint>

namespace zorva::gpu::faces {

// jobs at least 1; a duty that is not finite is 1, others are kept within 0.05…1. Wakes every
// waiting job.
void set_pace(std::uint64_t jobs, float duty);

struct Pace {
    std::uint64_t jobs = 0;
    std::uint64_t running = 0;
    float duty = 1.0f;
};
Pace pace();

// How long a job that held its turn for `held` at `duty` rests: held·(1 − duty)/duty, at most 2 s.
std::chrono::nanoseconds rest_after(std::chrono::nanoseconds held, float duty);

// One face job's use of the GPU; waits while `jobs` turns are taken. Ending it rests as the
// duty asks, then gives the turn back.
class Turn {
public:
    static Turn take();
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    ~Turn();

private:
    Turn(std::chrono::steady_clock::time_point start, float duty) : start_(start), duty_(duty) {}
    std::chrono::steady_clock::time_point start_;
    float duty_ = 1.0f;
    bool held_ = true;
};

}  // namespace zorva::gpu::faces
