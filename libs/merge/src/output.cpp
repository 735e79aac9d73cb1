/*
 * Packs a merged floating-point image into a linear, three-channel DNG and returns its bytes. The
 * image is first measured for its finite peak, then scaled down if that peak exceeds the headroom,
 * and the scaling is recorded as baseline exposure so that a reader can undo it. Samples become
 * 16-bit integers or stay floating point, depending on the requested format. Colour data comes
 * from the source raw or is derived from a rendered colour space. Failures are returned as a
 * MergeError.
 */
#include "zorva/merge/output.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zorva/raster/par_rows.h"
#include "zorva/raw/dngwrite.h"

namespace zorva::merge::output {
namespace {

// The scaled white sits this far under the format's white, so that nothing clips.
constexpr double HEADROOM = 0.95;

// The largest finite channel value, at least 0.
double finite_peak(const raster::RgbImage& image) {
    // One slot per row lets the parallel tasks write without sharing a maximum. NaN, infinite and
    // negative channels do not count, so one bad pixel cannot drive the scale.
    std::vector<float> rows(image.height(), 0.0f);
    raster::par_rows(image.pixels(), image.width(), [&](std::size_t y, std::span<const raster::Rgb> row) {
        float peak = 0;
        for (const auto& p : row)
            for (const float c : {p.r, p.g, p.b})
                if (std::isfinite(c) && c > peak) peak = c;
        rows[y] = peak;
    });
    return rows.empty() ? 0.0 : static_cast<double>(*std::ranges::max_element(rows));
}

// Pixel-interleaved samples of every channel value v: max(v × scale, 0), or `Code` of it.
template <class Sample, class Code>
std::vector<Sample> samples_of(const raster::RgbImage& image, float scale, Code code) {
    const std::size_t w = image.width();
    std::vector<Sample> out(w * image.height() * 3);
    raster::par_rows(image.pixels(), w, [&](std::size_t y, std::span<const raster::Rgb> row) {
        Sample* dst = out.data() + y * w * 3;
        // A non-finite channel becomes 0 before conversion, because casting NaN to an integer is
        // undefined.
        for (const auto& p : row)
            for (const float c : {p.r, p.g, p.b}) *dst++ = std::isfinite(c) ? code(std::max(c * scale, 0.0f)) : Sample{0};
    });
    return out;
}

}  // namespace

// A raw source keeps its own colour description except for the gain table map. A rendered source
// gets a description built from its matrix to XYZ.
raw::ColorData color_data(const frame::FrameColor& color) {
    if (const auto* data = color.raw_data()) {
        raw::ColorData out = *data;
        out.gain_table_map.reset();
        return out;
    }
    const auto& m = std::get<frame::FrameColor::Rendered>(color.value).to_xyz_d50;
    raw::ColorData out;
    out.forward_matrix1 = m;
    // A DNG colour matrix runs from XYZ to camera, under the calibration illuminant. So the
    // rendered matrix is first adapted from D50 to D65 and then inverted, while the forward matrix
    // above stays relative to D50.
    out.color_matrix1 = color::bradford(color::D50, color::D65).mul(m).inverse();
    out.calibration_illuminant1 = 21;  // D65
    // Equal channels are already neutral in a rendered space.
    out.as_shot_neutral = std::array<double, 3>{1, 1, 1};
    out.baseline_exposure = 0;
    return out;
}

std::expected<std::vector<std::uint8_t>, MergeError> write_linear_dng(
    const raster::RgbImage& image, const frame::FrameColor& color, base::Orientation orientation,
    const meta::Metadata& metadata, SampleFormat format, std::span<const raw::opcodes::Opcode> opcodes,
    double baseline_exposure) {
    const std::size_t w = image.width(), h = image.height();
    if (w == 0 || h == 0) return std::unexpected(MergeError::write("empty image", base::ErrorKind::Invalid));
    // The metadata holds both dimensions in 32 bits, so larger values would be truncated by the
    // casts below.
    if (w > UINT32_MAX || h > UINT32_MAX) return std::unexpected(MergeError::write("image too large", base::ErrorKind::TooLarge));

    const double peak = finite_peak(image);
    // The scale only reduces; a dark or black image keeps 1. A peak of 3.8 gives 0.95 / 3.8 =
    // 0.25.
    const double scale = peak > HEADROOM ? HEADROOM / peak : 1.0;

    raw::RawImage out;
    out.width = w;
    out.height = h;
    out.samples_per_pixel = 3;
    const auto s = static_cast<float>(scale);
    if (format == SampleFormat::Uint16) {
        out.data = samples_of<std::uint16_t>(image, s, [](float v) {
            // Widening to double comes before the multiplication and rounding: 0.5 becomes 32767.5
            // and is stored as 32768. The upper bound guards the cast.
            return static_cast<std::uint16_t>(std::min(std::round(static_cast<double>(v) * 65535.0), 65535.0));
        });
        out.white = {65535.0f};
        out.bits_per_sample = 16;
    } else {
        out.data = samples_of<float>(image, s, [](float v) { return v; });
        out.white = {1.0f};
        out.bits_per_sample = format == SampleFormat::Float16 ? 16 : 32;
    }
    out.black = raw::BlackLevel::uniform(0.0f);
    out.active_area = raw::Rect{0, 0, w, h};
    out.default_crop = raw::Rect{0, 0, w, h};
    out.pixel_aspect = 1.0f;
    out.color = color_data(color);
    // This must follow the colour assignment, which would overwrite it. The caller's value
    // replaces the one copied from a raw source, and a scale of 0.25 adds log2(4) = 2 stops.
    out.color.baseline_exposure = baseline_exposure + std::log2(1.0 / scale);
    out.metadata = metadata;
    // The copied metadata may describe a source frame, so size and orientation are replaced after
    // the copy.
    out.metadata.width = static_cast<std::uint32_t>(w);
    out.metadata.height = static_cast<std::uint32_t>(h);
    out.metadata.orientation = orientation;
    out.opcodes3.assign(opcodes.begin(), opcodes.end());
    out.orientation = orientation;

    raw::dngwrite::DngWriteOptions options;
    options.xmp.reset();
    options.kind = static_cast<std::uint32_t>(raw::dngwrite::StorageKind::Deflate);
    options.size = 256;
    options.tile = format == SampleFormat::Float16 ? 1 : 0;
    options.byte_order = tiff::ByteOrder::Little;
    auto bytes = raw::dngwrite::write_dng(out, options);
    if (!bytes) return std::unexpected(MergeError::write(bytes.error().message(), bytes.error().kind()));
    return std::move(*bytes);
}

}  // namespace zorva::merge::output
