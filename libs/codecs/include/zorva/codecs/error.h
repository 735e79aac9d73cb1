// The vocabulary every decoder speaks: the error value with its display texts, the options
// a decoder takes, and the result of a header read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "zorva/base/error.h"
#include "zorva/base/orientation.h"
#include "zorva/base/parallel.h"
#include "zorva/codecs/format.h"

namespace zorva::codecs {

class Error {
public:
    // "unrecognised image format"
    struct Unrecognised {
        friend bool operator==(const Unrecognised&, const Unrecognised&) = default;
    };
    // "<Format> decoding is not supported: <reason>"
    struct Unsupported {
        Format format;
        std::string reason;
        friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    // "malformed <Format> data: <detail>"
    struct Malformed {
        Format format;
        std::string detail;
        friend bool operator==(const Malformed&, const Malformed&) = default;
    };
    // "image too large: <width>×<height>"
    struct TooLarge {
        std::uint64_t width;
        std::uint64_t height;
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    // "encode error: <message>"
    struct Encode {
        std::string message;
        base::ErrorKind kind = base::ErrorKind::Invalid;
        friend bool operator==(const Encode&, const Encode&) = default;
    };
    // A colour-management failure (display, proof and print transforms, profiles written):
    // its own text, whole.
    struct Colour {
        base::ErrorKind kind;
        std::string text;
        friend bool operator==(const Colour&, const Colour&) = default;
    };
    // "cancelled"
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    using Value = std::variant<Unrecognised, Unsupported, Malformed, TooLarge, Encode, Colour, Cancelled>;

    static Error unrecognised() { return Error{Unrecognised{}}; }
    static Error unsupported(Format f, std::string reason) { return Error{Unsupported{f, std::move(reason)}}; }
    static Error malformed(Format f, std::string detail) { return Error{Malformed{f, std::move(detail)}}; }
    static Error too_large(std::uint64_t w, std::uint64_t h) { return Error{TooLarge{w, h}}; }
    static Error encode(std::string message, base::ErrorKind kind = base::ErrorKind::Invalid) {
        return Error{Encode{std::move(message), kind}};
    }
    static Error colour(base::ErrorKind kind, std::string text) { return Error{Colour{kind, std::move(text)}}; }
    static Error cancelled() { return Error{Cancelled{}}; }
    // "malformed <Format> data: <detail>" for memory the decoder could not have: too large.
    static Error out_of_memory(Format f, std::string detail) {
        return malformed(f, detail).because(base::ErrorCause{base::ErrorKind::TooLarge, detail});
    }
    // Another library's failure met while decoding `f`, reported as that format's: its text
    // is the detail (or the reason, when it is unsupported) and its kind is kept.
    static Error caused(Format f, base::ErrorCause cause);
    template <base::LibraryError E>
    static Error caused(Format f, const E& e) {
        return caused(f, base::ErrorCause::of(e));
    }

    // The same error, reporting `cause` (its kind becomes this error's kind).
    Error because(base::ErrorCause cause) && {
        cause_ = std::move(cause);
        return std::move(*this);
    }

    template <class V>
    bool is() const noexcept {
        return std::holds_alternative<V>(value_);
    }
    const Value& value() const noexcept { return value_; }
    // The failure of another library this error reports, when it reports one.
    const std::optional<base::ErrorCause>& cause() const noexcept { return cause_; }

    base::ErrorKind kind() const noexcept;
    // The display text shown to the user.
    std::string message() const;

    // The same failure: the same value and kind (a cause of the same kind as the value's own
    // adds nothing a caller can tell).
    friend bool operator==(const Error& a, const Error& b) { return a.value_ == b.value_ && a.kind() == b.kind(); }

private:
    explicit Error(Value v) : value_(std::move(v)) {}

    Value value_;
    std::optional<base::ErrorCause> cause_;
};

static_assert(base::LibraryError<Error>);

struct DecodeOptions {
    // The largest width x height a decoder accepts before allocating.
    std::uint64_t max_pixels = std::uint64_t{1} << 30;
    // A box (width, height) the caller will show the image in; a decoder may deliver a
    // reduced image no smaller than the image scaled to fit it.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> fit_within;
    // Read by the decoding passes as they go: once set, the decode stops and answers
    // cancelled. The caller keeps it alive for the call.
    const base::CancelFlag* cancel = nullptr;
};

struct ImageHeader {
    std::uint32_t width = 0;   // as declared, before the orientation is applied
    std::uint32_t height = 0;
    base::Orientation orientation = base::Orientation::Normal;
    Format format = Format::Jpeg;
    friend bool operator==(const ImageHeader&, const ImageHeader&) = default;
};

}  // namespace zorva::codecs
