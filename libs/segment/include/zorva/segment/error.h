#pragma once
// The error of every fallible operation of the model library: a message of its own, the model
// folder lacking its files, or a tensor-layer error shown with its own text.

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>

#include "zorva/tensor/error.h"

namespace zorva::segment {

class Error {
public:
    struct Model {
        std::string message;
    };
    struct MissingFiles {
        std::filesystem::path folder;
    };
    struct Tensor {
        tensor::Error error;
    };
    using Kind = std::variant<Model, MissingFiles, Tensor>;

    Error(Model m) : kind_(std::move(m)) {}
    Error(MissingFiles m) : kind_(std::move(m)) {}
    Error(Tensor t) : kind_(std::move(t)) {}
    // A tensor-layer failure passed up through the model library.
    Error(tensor::Error e) : kind_(Tensor{std::move(e)}) {}

    const Kind& kind() const noexcept { return kind_; }
    // "SAM 3 model: …", the missing-files text, or the tensor error's own text.
    std::string text() const;

private:
    Kind kind_;
};

inline Error model_error(std::string message) { return Error(Error::Model{std::move(message)}); }

// A tensor-layer result as the model library's.
template <class T>
std::expected<T, Error> lifted(std::expected<T, tensor::Error> r) {
    if (!r) return std::unexpected(Error(r.error()));
    return std::move(*r);
}

}  // namespace zorva::segment
