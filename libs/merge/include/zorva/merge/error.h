#pragma once
// The one error of every merge step; its text is what the user is shown.

#include <cstdint>
#include <string>
#include <variant>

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

    MergeError(Value value) : value_(std::move(value)) {}
    static MergeError cancelled() { return MergeError(Cancelled{}); }
    static MergeError read(std::string message) { return MergeError(Read{std::move(message)}); }
    static MergeError write(std::string message) { return MergeError(Write{std::move(message)}); }
    static MergeError hdr(std::string message) { return MergeError(HdrMerge{std::move(message)}); }
    static MergeError stitch(std::string message) { return MergeError(Stitch{std::move(message)}); }

    // The display text.
    std::string message() const;
    const Value& value() const { return value_; }

private:
    Value value_;
};

}  // namespace zorva::merge
