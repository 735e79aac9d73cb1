// KelvinPresets: a camera's five white-balance presets (temperature with camera RGB
// multipliers), and temperature and tint from as-shot multipliers by interpolation between them.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "zorva/color/cct.h"
#include "zorva/color/matrix.h"

namespace zorva::raw {
struct ColorData;
}

namespace zorva::raw::kelvin_presets {

struct Preset {
    float kelvin = 0;
    std::array<float, 3> multipliers{};  // (r / g, 1, b / g)
    friend bool operator==(const Preset&, const Preset&) = default;
};

// Five presets of strictly increasing temperature, ln(r/g) strictly increasing and ln(b/g)
// strictly decreasing from each to the next; every value positive and finite.
class KelvinPresets {
public:
    struct Input {
        float kelvin;
        std::array<float, 3> rgb;  // r, g, b multipliers, any scale
    };

    // None when the presets break a rule above.
    static std::optional<KelvinPresets> make(const std::array<Input, 5>& presets);

    const std::array<Preset, 5>& presets() const noexcept { return presets_; }

    // Temperature (2000..50,000 K) and tint (-150..150) of positive finite multipliers.
    std::optional<zorva::color::TempTint> temp_tint(const std::array<float, 3>& multipliers) const;

    friend bool operator==(const KelvinPresets&, const KelvinPresets&) = default;

private:
    std::array<Preset, 5> presets_{};
};

// The white of as-shot multipliers through the colour data's presets; none without presets,
// without multipliers or when temp_tint has no answer.
std::optional<zorva::color::Xy> as_shot_white(const ColorData& data,
                                              const std::optional<std::array<float, 3>>& multipliers);

// True for the cameras whose presets are used.
bool covers(std::optional<std::string_view> make, std::string_view model);

// `covers` on a text split at its first whitespace (make before, model after).
bool covers_camera(std::string_view text);

}  // namespace zorva::raw::kelvin_presets
