// The vocabulary every decoder speaks: the error value with its display texts, the options
// a decoder takes, and the result of a header read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "zorva/codecs/format.h"

namespace zorva::codecs {

struct Error {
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
        friend bool operator==(const Encode&, const Encode&) = default;
    };

    std::variant<Unrecognised, Unsupported, Malformed, TooLarge, Encode> value;

    static Error unrecognised() { return Error{Unrecognised{}}; }
    static Error unsupported(Format f, std::string reason) { return Error{Unsupported{f, std::move(reason)}}; }
    static Error malformed(Format f, std::string detail) { return Error{Malformed{f, std::move(detail)}}; }
    static Error too_large(std::uint64_t w, std::uint64_t h) { return Error{TooLarge{w, h}}; }
    static Error encode(std::string message) { return Error{Encode{std::move(message)}}; }

    template <class V>
    bool is() const noexcept {
        return std::holds_alternative<V>(value);
    }

    // The display text shown to the user.
    std::string message() const;

    friend bool operator==(const Error&, const Error&) = default;
};

struct DecodeOptions {
    // The largest width x height a decoder accepts before allocating.
    std::uint64_t max_pixels = std::uint64_t{1} << 30;
    // A box (width, height) the caller will show the image in; a decoder may deliver a
    // reduced image no smaller than the image scaled to fit it.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> fit_within;
};

struct ImageHeader {
    std::uint32_t width = 0;   // as declared, before the orientation is applied
    std::uint32_t height = 0;
    std::uint16_t orientation = 1;
    Format format = Format::Jpeg;
    friend bool operator==(const ImageHeader&, const ImageHeader&) = default;
};

}  // namespace zorva::codecs
