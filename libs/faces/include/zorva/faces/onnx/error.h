#pragma once
// The error of the ONNX reader, the model probe and the graph loader: a fixed message about
// the file, or the system's refusal to read it.

#include <cstdint>
#include <string>
#include <string_view>

#include "zorva/base/error.h"

namespace zorva::faces::onnx {

class ProbeError {
public:
    enum class Reason : std::uint8_t { Invalid, Io };

    static ProbeError invalid(std::string_view detail) { return {Reason::Invalid, std::string(detail), 0}; }
    // The text is the system's for `err`.
    static ProbeError io(int err);

    Reason reason() const noexcept { return reason_; }
    // The fixed message (Invalid) or the system error's text (Io).
    const std::string& detail() const noexcept { return detail_; }
    int err() const noexcept { return err_; }

    base::ErrorKind kind() const noexcept;
    // "not an ONNX model: {detail}" or "could not read the model: {detail}".
    std::string message() const;

    friend bool operator==(const ProbeError&, const ProbeError&) = default;

private:
    ProbeError(Reason reason, std::string detail, int err) : reason_(reason), detail_(std::move(detail)), err_(err) {}

    Reason reason_ = Reason::Invalid;
    std::string detail_;
    int err_ = 0;
};

static_assert(base::LibraryError<ProbeError>);

}  // namespace zorva::faces::onnx
