#pragma once
// One merge input and what the merge library's steps share: the frame's linear picture with
// its colour, metadata and orientation, one frame's alignment, the library's error and the
// progress callback its long steps report through.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorva/color/matrix.h"
#include "zorva/meta/metadata.h"
#include "zorva/raster/image.h"

namespace zorva::merge {

// The space the linear pixels are in.
struct FrameColor {
    color::RgbSpace space = color::REC2020;
};

struct Frame {
    raster::RgbImage image;
    FrameColor color;
    meta::Metadata metadata;
    base::Orientation orientation = base::Orientation::Normal;
    std::vector<std::uint8_t> opcodes;  // the DNG opcode list carried to the output
    // log2(t × ISO / N²); none without a positive exposure time.
    std::optional<double> ev;

    // The picture turned upright by its orientation, which becomes normal.
    void orient();
};

// ev from the metadata: ISO 100 when missing or zero, N 1 when missing or not a positive
// finite number; none without a positive finite exposure time.
std::optional<double> exposure_value(const meta::Metadata& metadata);

struct Alignment {
    std::string model;
    std::uint64_t inliers = 0;
    double rms_px = 0;
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

class MergeError {
public:
    struct Cancelled {};
    struct ReadPhoto {
        std::string why;
    };
    struct WriteResult {
        std::string why;
    };
    struct TooFew {
        std::uint64_t selected = 0;
        std::uint64_t needed = 0;
    };
    struct Plain {
        std::string message;
    };
    using Value = std::variant<Cancelled, ReadPhoto, WriteResult, TooFew, Plain>;

    MergeError(Value value) : value_(std::move(value)) {}
    static MergeError cancelled() { return MergeError(Cancelled{}); }
    static MergeError plain(std::string message) { return MergeError(Plain{std::move(message)}); }

    // The display text.
    std::string message() const;
    const Value& value() const { return value_; }

private:
    Value value_;
};

// A fraction 0..1 and a stage text; false asks the step to stop.
using Progress = std::function<bool(float fraction, std::string_view stage)>;

enum class SampleFormat : std::uint8_t { Float16, Float32, Uint16 };

}  // namespace zorva::merge
