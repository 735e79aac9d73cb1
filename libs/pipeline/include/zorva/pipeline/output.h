// Where finished pixels go: the RGB space of an export or print (OutputSpace), the transfer
// curves that encode linear output values (OutputTrc), the screen's space for on-screen
// finishing (DisplaySpace), and the high-precision finished image (DeepImage). All values
// are immutable and shared freely between threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "zorva/color/matrix.h"
#include "zorva/raster/histogram.h"
#include "zorva/pipeline/sample_buffer.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::output {

enum class OutputSpace : std::uint8_t { Srgb = 0, DisplayP3 = 1, AdobeRgb = 2, ProPhoto = 3, Rec2020 = 4 };

inline constexpr std::array<OutputSpace, 5> ALL_OUTPUT_SPACES{OutputSpace::Srgb, OutputSpace::DisplayP3,
                                                              OutputSpace::AdobeRgb, OutputSpace::ProPhoto,
                                                              OutputSpace::Rec2020};

// Lenient: only the ASCII letters and digits of the name count, in any case ("Display P3",
// "ADOBE RGB (1998)", "BT.2020", "ROMM RGB"); none for anything else.
std::optional<OutputSpace> parse_space(std::string_view name);

// The space's primaries and white.
const color::RgbSpace& rgb_space(OutputSpace s) noexcept;

// Luminance weights: (0.2126, 0.7152, 0.0722) for sRGB, else the Y row of the space's
// RGB-to-XYZ matrix with its own white.
std::array<float, 3> luma(OutputSpace s) noexcept;

// A transfer curve; values are clamped to 0..1 before encoding and decoding.
struct OutputTrc {
    enum class Kind : std::uint8_t { Srgb = 0, Gamma = 1, Rec709 = 2 };
    Kind kind = Kind::Srgb;
    float gamma = 1.0f;  // the exponent of Kind::Gamma

    static constexpr OutputTrc srgb() { return {Kind::Srgb, 1.0f}; }
    static constexpr OutputTrc gamma_of(float g) { return {Kind::Gamma, g}; }
    static constexpr OutputTrc rec709() { return {Kind::Rec709, 1.0f}; }

    float encode(float linear) const noexcept;
    float decode(float encoded) const noexcept;

    friend bool operator==(const OutputTrc&, const OutputTrc&) = default;
};

// sRGB for sRGB and Display P3, gamma 563/256 for Adobe RGB, 1.8 for ProPhoto, the
// Rec. 709 curve for Rec. 2020.
OutputTrc trc_of(OutputSpace s) noexcept;

// The screen's colour space as the finish stage uses it.
struct DisplaySpace {
    std::uint64_t hash = 0;        // the display profile's fingerprint, carried for caches
    color::Mat3f from_working;     // linear Rec. 2020 -> display RGB
    color::Mat3f to_working;       // display RGB -> linear Rec. 2020
    std::array<float, 3> luma{};  // luminance of each display primary

    // From the display's matrix to linear Rec. 2020; none when it is singular or not finite,
    // or the display white does not map to luminance 1 (within 0.001).
    static std::optional<DisplaySpace> make(const color::Mat3& to_rec2020, std::uint64_t hash);

    friend bool operator==(const DisplaySpace&, const DisplaySpace&) = default;
};

// Interleaved RGB samples: linear floats in the output space, or 16-bit values already
// encoded with the space's transfer curve.
using DeepSamples = std::variant<SampleBuffer<float>, SampleBuffer<std::uint16_t>>;

struct DeepImage {
    DeepSamples samples;
    std::size_t width = 0;
    std::size_t height = 0;
    OutputSpace space = OutputSpace::Srgb;

    // An 8-bit copy (alpha 255); pixels the samples do not reach stay (0, 0, 0, 0).
    raster::Rgba8Image to_rgba8() const;
    // Histogram::of_srgb8 of that copy, made a sampled row at a time.
    raster::Histogram histogram() const;
};

}  // namespace zorva::pipeline::output
