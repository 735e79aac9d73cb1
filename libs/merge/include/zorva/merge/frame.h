#pragma once
// One merge input: a photo's pixels as a linear float RGB image with what the merge and the
// written result need of it (exposure, colour description, metadata, the lens opcodes still
// to apply, white-balance multipliers, clip level), the loader that makes one from a file's
// bytes, and the white balance the frames of one merge agree on.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "zorva/base/orientation.h"
#include "zorva/color/matrix.h"
#include "zorva/merge/error.h"
#include "zorva/meta/metadata.h"
#include "zorva/raster/image.h"
#include "zorva/raw/opcode.h"

namespace zorva::raw {
struct ColorData;
struct RawImage;
}  // namespace zorva::raw

namespace zorva::merge::frame {

// A raw file's colour data, in a box of its own (FrameColor::Raw).
class RawColor {
public:
    explicit RawColor(const raw::ColorData& data);
    RawColor(const RawColor& other);
    RawColor(RawColor&& other) noexcept;
    RawColor& operator=(const RawColor& other);
    RawColor& operator=(RawColor&& other) noexcept;
    ~RawColor();
    const raw::ColorData& data() const { return *data_; }
    raw::ColorData& data() { return *data_; }

private:
    std::unique_ptr<raw::ColorData> data_;
};

// A decoded image's RGB to CIE XYZ relative to D50 (FrameColor::Rendered).
struct RenderedColor {
    color::Mat3 to_xyz_d50 = color::Mat3::identity();
};

// The colour description of a frame, copied deeply when cloned.
struct FrameColor {
    using Raw = RawColor;
    using Rendered = RenderedColor;

    std::variant<Rendered, Raw> value;

    const raw::ColorData* raw_data() const { return std::get_if<Raw>(&value) ? &std::get<Raw>(value).data() : nullptr; }
    // AsShotNeutral = 1 ÷ m and no AsShotWhiteXY, for raw colour only and only when all three
    // multipliers are finite and above 0; otherwise nothing changes.
    void set_as_shot_multipliers(const std::array<float, 3>& m);
};

struct Frame {
    // log2(ISO × time ÷ f-number²); none without a known exposure time.
    std::optional<double> exposure;
    FrameColor color;
    meta::Metadata meta;
    // Linear camera RGB for a raw file, the decoder's RGB for any other.
    raster::RgbImage image;
    // The raw file's lens opcodes not applied to `image`, to be written with the result.
    std::vector<raw::opcodes::Opcode> opcodes;
    std::optional<std::array<float, 3>> wb_multipliers;
    double baseline_exposure = 0;  // EV
    // At and above it a value counts as clipped; may exceed 1 (+inf for frames made of HDR
    // results).
    float clip = 1.0f;
    bool is_raw = false;
    // Still to be applied to `image`.
    base::Orientation orientation = base::Orientation::Normal;

    // The pending orientation applied to the pixels; the opcodes, whose geometry no longer
    // matches, are dropped.
    void orient();
};

// Replacement colour data for a decoded raw image, given it and the file's bytes.
using ColorSource =
    std::function<std::optional<raw::ColorData>(raw::RawImage& image, std::span<const std::uint8_t> bytes)>;

// A frame from a whole file in memory: a raw file developed, any other image decoded. With a
// maximum side the image is fitted inside a square of that side; with `orient` the pending
// orientation is applied at once. Every failure is a Read error.
std::expected<Frame, MergeError> load_frame_with(std::span<const std::uint8_t> bytes,
                                                 std::optional<std::uint64_t> max_side, bool orient,
                                                 const ColorSource& color_source);

// The raw branch of the loader; `file_meta` is what the file's own metadata reader found.
std::expected<Frame, MergeError> raw_frame(std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> max_side,
                                           const ColorSource& color_source, const meta::Metadata& file_meta);

// log2(iso × t ÷ n²), with ISO 100 when missing or zero and n 1 when missing or not a
// positive finite number; none without a finite exposure time above 0.
std::optional<double> exposure_value(const meta::Metadata& metadata);

// The level at and above which a pixel counts as clipped: just under the peak when the image
// reaches 1.0 or piles up just below its peak, else 1.0.
float clip_level(const raster::RgbImage& image);

// (median of m0 ÷ m1, 1, median of m2 ÷ m1) over the frames with usable multipliers (all three
// finite and above 0); none without any.
std::optional<std::array<float, 3>> consensus_multipliers(std::span<const Frame> frames);
// The same over the frames at `indices`; indices out of range are skipped.
std::optional<std::array<float, 3>> consensus_multipliers(std::span<const Frame> frames,
                                                          std::span<const std::size_t> indices);

// The mean of the two middle values in the floats' total order; none for no values.
std::optional<double> median(std::vector<double> values);

}  // namespace zorva::merge::frame
