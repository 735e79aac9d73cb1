#pragma once
// The error of a denoise run and of every tile runner.

#include <string>

#include "zorva/base/error.h"

namespace zorva::denoise_core::run {

class Error {
public:
    enum class Variant {
        Message,    // shown as it is: bad input, missing memory, a tile that could not be packed
        Output,     // "the model gave …": unusable numbers
        Run,        // "the model could not run: …"
        Load,       // "the model could not be loaded: …"
        Cancelled,  // "cancelled"
    };

    static Error message(std::string text, base::ErrorKind kind = base::ErrorKind::Invalid) {
        return {Variant::Message, std::move(text), kind};
    }
    static Error output(std::string text) { return {Variant::Output, std::move(text), base::ErrorKind::Malformed}; }
    static Error run(std::string text) { return {Variant::Run, std::move(text), base::ErrorKind::Io}; }
    static Error load(std::string text) { return {Variant::Load, std::move(text), base::ErrorKind::Unsupported}; }
    static Error cancelled() { return {Variant::Cancelled, "", base::ErrorKind::Cancelled}; }
    // "not enough memory for denoise"
    static Error no_memory() { return message("not enough memory for denoise", base::ErrorKind::TooLarge); }

    Variant variant() const noexcept { return variant_; }
    const std::string& text() const noexcept { return text_; }
    base::ErrorKind kind() const noexcept { return kind_; }
    // The display: the text after the variant's lead.
    std::string message() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    Error(Variant variant, std::string text, base::ErrorKind kind) : variant_(variant), text_(std::move(text)), kind_(kind) {}

    Variant variant_;
    std::string text_;
    base::ErrorKind kind_;
};

static_assert(base::LibraryError<Error>);

}  // namespace zorva::denoise_core::run
