#pragma once
// The one error of every merge step; its text is what the user is shown, its kind what
// failed: a photo that could not be read keeps its decoder's kind and a result that could not
// be written its writer's; too few photos, frames that don't fit together and a panorama that
// cannot be stitched are invalid, unless memory ran short (too large).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "zorva/base/error.h"

namespace zorva::merge {

class MergeError {
public:
    struct TooFewPhotos {
        std::uint64_t selected = 0;
        std::uint64_t needed = 0;
    };
    struct HdrMerge {
        std::string message;
    };
    struct Read {
        std::string message;
    };
    struct Stitch {
        std::string message;
    };
    struct Cancelled {};
    struct Write {
        std::string message;
    };
    using Value = std::variant<TooFewPhotos, HdrMerge, Read, Stitch, Cancelled, Write>;

    MergeError(Value value, std::optional<base::ErrorKind> kind = std::nullopt)
        : value_(std::move(value)), kind_(kind) {}
    static MergeError cancelled() { return MergeError(Cancelled{}); }
    static MergeError read(std::string message, base::ErrorKind kind) { return MergeError(Read{std::move(message)}, kind); }
    static MergeError write(std::string message, base::ErrorKind kind) {
        return MergeError(Write{std::move(message)}, kind);
    }
    static MergeError hdr(std::string message) { return MergeError(HdrMerge{std::move(message)}); }
    static MergeError stitch(std::string message, base::ErrorKind kind = base::ErrorKind::Invalid) {
        return MergeError(Stitch{std::move(message)}, kind);
    }

    // The display text.
    std::string message() const;
    base::ErrorKind kind() const noexcept;
    const Value& value() const { return value_; }

private:
    Value value_;
    std::optional<base::ErrorKind> kind_;
};

static_assert(base::LibraryError<MergeError>);

}  // namespace zorva::merge
