#pragma once
// The tensor library's one error: a message naming what failed (shapes, dimensions, a weight
// that could not be had). Callers show its text as it is.

#include <string>
#include <utility>

namespace zorva::tensor {

struct Error {
    std::string message;

    const std::string& text() const noexcept { return message; }
    bool operator==(const Error&) const = default;
};

inline Error message(std::string text) { return Error{std::move(text)}; }

}  // namespace zorva::tensor
