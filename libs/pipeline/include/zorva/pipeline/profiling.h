#pragma once
// Stage timings on standard error, switched on by the environment variable ZORVA_PROFILE
// (any value, also empty). The variable is read at the first call only; later changes of
// the environment have no effect. Each line also gives the large buffers (pixel planes and
// images) the step allocated and the most of them held at once inside it, those kept for
// reuse included, so that a step that grows the peak shows where.

#include <chrono>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace zorva::pipeline {

bool profiling();

// The large buffers of one step, measured from its start; steps nest.
class StepMemory {
public:
    StepMemory();
    // Allocated since the start (or the last restart) and the peak held since then; restarts.
    struct Share {
        std::uint64_t allocated = 0;
        std::uint64_t peak = 0;
    };
    Share restart();
    // Gives the enclosing step back its peak, raised by this one's.
    ~StepMemory();
    StepMemory(const StepMemory&) = delete;
    StepMemory& operator=(const StepMemory&) = delete;

private:
    std::uint64_t allocated_;
    std::uint64_t outer_peak_;
    std::uint64_t own_peak_ = 0;
};

// Writes "<indent><label>: <ms> ms, allocated <MiB> MiB, peak <MiB> MiB" (one decimal each)
// and a newline to standard error.
void print_step(std::string_view indent, std::string_view label, double ms, StepMemory::Share memory);

// Runs step(); with profiling on, its line is printed beneath the driver's stage lines.
template <class Step>
auto timed(std::string_view label, Step&& step) -> std::invoke_result_t<Step&> {
    if (!profiling()) return step();
    struct Report {
        std::string_view label;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        StepMemory memory;
        ~Report() {
            print_step("    ", label,
                       std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                       memory.restart());
        }
    } report{label};
    return step();
}

}  // namespace zorva::pipeline
