// The print transform: composed print pages (16-bit Rec. 2020 RGB encoded with the Rec. 709
// curve) through print brightness and contrast, optional black-point compensation and the
// colour-management engine into a printer profile's device values (RGB, grey or CMYK).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "zorva/codecs/error.h"
#include "zorva/codecs/space.h"

namespace zorva::codecs::print {

using ProfileBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A printer profile, or a named space whose profile is generated.
using PrintTarget = std::variant<ProfileBytes, space::NamedSpace>;

enum class PrintIntent : std::uint8_t { Perceptual = 0, RelativeColorimetric = 1 };

struct PrintOptions {
    float brightness = 0.0f;  // percent
    float contrast = 0.0f;    // percent
    PrintIntent intent = PrintIntent::Perceptual;
    bool black_point_compensation = false;  // only with the relative colorimetric intent
};

enum class DeviceLayout : std::uint8_t { Rgb, Grey, Cmyk };

inline constexpr std::size_t MAX_PRINT_PROFILE_BYTES = 33'554'432;
// Pixels per task of `apply`.
inline constexpr std::size_t PRINT_BLOCK_PIXELS = 65'536;

// A float engine transform (linear Rec. 2020 -> device) that any number of threads may run.
class PrintEngine;

class PrintTransform {
public:
    static std::expected<PrintTransform, Error> create(const PrintTarget& target, const PrintOptions& options);

    // `page` holds three values per pixel; the result `channels` device values per pixel.
    std::expected<std::vector<std::uint16_t>, Error> apply(std::span<const std::uint16_t> page) const;

    // The profile the print job embeds: the printer's bytes unchanged, or the generated one.
    const ProfileBytes& profile() const noexcept { return profile_; }
    // For each 16-bit page code, the adjusted linear value handed to the engine.
    const std::vector<float>& curve() const noexcept { return curve_; }
    const std::optional<std::string>& description() const noexcept { return description_; }
    std::size_t channels() const noexcept { return channels_; }
    float black() const noexcept { return black_; }
    DeviceLayout layout() const noexcept { return layout_; }

private:
    std::shared_ptr<const PrintEngine> transform_;
    ProfileBytes profile_;
    std::vector<float> curve_;
    std::optional<std::string> description_;
    std::size_t channels_ = 3;
    float black_ = 0.0f;
    DeviceLayout layout_ = DeviceLayout::Rgb;
    float full_scale_ = 1.0f;  // what the engine gives for a full device channel
};

// The linear value handed to the engine for linear `x`: brightness and contrast (when on)
// applied in the sRGB encoding, then lifted to `black`.
float print_value(float x, const PrintOptions& options, float black);

}  // namespace zorva::codecs::print
