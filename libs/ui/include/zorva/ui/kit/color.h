#pragma once
// Colours of the UI: 8-bit red, green, blue and alpha, alpha premultiplied.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <imgui.h>

namespace zorva::ui::kit {

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;

    static constexpr Color32 from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
    static constexpr Color32 from_rgba_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        return {r, g, b, a};
    }
    static constexpr Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        const auto mul = [a](std::uint8_t v) { return static_cast<std::uint8_t>((v * a + 127) / 255); };
        return {mul(r), mul(g), mul(b), a};
    }

    // All four channels times `factor` (0 to 1), to the nearest: fades the colour.
    Color32 multiply(float factor) const {
        const auto mul = [factor](std::uint8_t v) {
            return static_cast<std::uint8_t>(std::clamp(std::round(static_cast<float>(v) * factor), 0.0f, 255.0f));
        };
        return {mul(r), mul(g), mul(b), mul(a)};
    }

    // The toolkit draws with straight alpha.
    ImU32 to_imgui() const {
        if (a == 0) return 0;
        const auto un = [this](std::uint8_t v) { return static_cast<ImU32>(std::min(255, (v * 255 + a / 2) / a)); };
        return un(r) | (un(g) << 8) | (un(b) << 16) | (ImU32{a} << 24);
    }

    constexpr bool operator==(const Color32&) const = default;
};

inline constexpr Color32 TRANSPARENT{0, 0, 0, 0};
inline constexpr Color32 WHITE{255, 255, 255, 255};
inline constexpr Color32 BLACK{0, 0, 0, 255};

struct Stroke {
    float width = 0;
    Color32 color;
    bool operator==(const Stroke&) const = default;
};

}  // namespace zorva::ui::kit
