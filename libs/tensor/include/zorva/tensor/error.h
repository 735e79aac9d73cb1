#pragma once
// The tensor library's one error: a message naming what failed (shapes, dimensions, a weight
// that could not be had). Callers show its text as it is.

#include <string>
#include <utility>

namespace zorva::tensor {

struct Error {
    std::string message;
    // The GPU device failed under the operation (lost, out of memory): nothing it holds is
    // to be trusted any more.
    bool device_failed = false;
    // That failure was the device running out of memory: the same work fails there again.
    bool out_of_memory = false;

    const std::string& text() const noexcept { return message; }
    bool operator==(const Error&) const = default;
};

inline Error message(std::string text) { return Error{std::move(text)}; }

}  // namespace zorva::tensor
