#pragma once
// Stage timings on standard error, switched on by the environment variable ZORVA_PROFILE
// (any value, also empty). The variable is read at the first call only; later changes of
// the environment have no effect.

#include <chrono>
#include <string_view>
#include <type_traits>

namespace zorva::pipeline {

bool profiling();

// Writes "    <label>: <ms with one decimal> ms" and a newline to standard error.
void print_step_time(std::string_view label, double ms);

// Runs step(); with profiling on, its time is printed beneath the driver's stage lines.
template <class Step>
auto timed(std::string_view label, Step&& step) -> std::invoke_result_t<Step&> {
    if (!profiling()) return step();
    const auto start = std::chrono::steady_clock::now();
    struct Report {
        std::string_view label;
        std::chrono::steady_clock::time_point start;
        ~Report() {
            print_step_time(label,
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    } report{label, start};
    return step();
}

}  // namespace zorva::pipeline
