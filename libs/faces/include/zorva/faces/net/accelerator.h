#pragma once
// The interface a device implements to take work from the face interpreter: single
// convolutions, or whole compiled programs for a batch. Implementations are shared between
// threads behind a shared pointer and take calls from several threads at once.

#include <span>
#include <string>
#include <variant>
#include <vector>

#include "zorva/faces/net/conv_job.h"

namespace zorva::faces::net {

namespace program {
struct Program;
}

// The device leaves the work to the CPU (and stays attached).
struct Declined {
    friend bool operator==(const Declined&, const Declined&) = default;
};
// The device failed; the text says how (it is then detached).
struct DeviceFailure {
    std::string text;
    friend bool operator==(const DeviceFailure&, const DeviceFailure&) = default;
};

// out_channels × out_h × out_w values, channel planes in order, each row-major.
using ConvAnswer = std::variant<Declined, std::vector<float>, DeviceFailure>;
// Per batch item, one value list per program output in the program's output order.
using BatchValues = std::vector<std::vector<std::vector<float>>>;
using ProgramAnswer = std::variant<Declined, BatchValues, DeviceFailure>;

class Accelerator {
public:
    virtual ~Accelerator() = default;
    // The device's name, for messages and logs.
    virtual std::string device() const = 0;
    // `job` has its input values filled in.
    virtual ConvAnswer conv(const ConvJob& job) = 0;
    // `inputs` holds the values of slot 0 for every batch item.
    virtual ProgramAnswer run_program(const program::Program& program, std::span<const std::span<const float>> inputs) = 0;
};

}  // namespace zorva::faces::net
