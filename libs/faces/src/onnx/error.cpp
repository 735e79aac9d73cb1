/*
 * Words the errors of model probing and sorts them by kind; an I/O error keeps its errno beside
 * the text so that kind() can classify it.
 */
#include "zorva/faces/onnx/error.h"

#include <cstring>

namespace zorva::faces::onnx {

ProbeError ProbeError::io(int err) { return {Reason::Io, std::strerror(err), err}; }

base::ErrorKind ProbeError::kind() const noexcept {
    return reason_ == Reason::Io ? base::kind_of_errno(err_) : base::ErrorKind::Malformed;
}

std::string ProbeError::message() const {
    return (reason_ == Reason::Io ? "could not read the model: " : "not an ONNX model: ") + detail_;
}

}  // namespace zorva::faces::onnx
