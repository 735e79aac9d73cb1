#pragma once
// The colour-grading wheel's arithmetic apart from drawing: the modifiers that matter to it,
// the grab a press or drag holds, the pointer's hue and saturation, the disc's mesh, the view
// shown and the per-photo hidden wheels.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "zorva/ui/kit/color.h"
#include "zorva/ui/kit/geometry.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/runtime.h"

namespace zorva::ui::panels::edit {

struct WheelMods {
    bool keep_hue = false;     // Shift
    bool keep_sat = false;     // Ctrl (the command key) without Shift
    bool fine_adjust = false;  // Alt
    static WheelMods of(const shell::Modifiers& m);
    bool operator==(const WheelMods&) const = default;
};

struct WheelGrab {
    float start_hue = 0;  // degrees in [0, 360)
    float start_sat = 0;  // 0..100
    std::array<float, 2> start_offset{};  // pointer minus centre when made, in points
    WheelMods start_mods;
    bool operator==(const WheelGrab&) const = default;
};

// The wheel table: ids and English labels, in index order.
inline constexpr std::array<std::string_view, 4> WHEEL_IDS{"shadows", "midtones", "highlights", "global"};
// translated
inline constexpr std::array<std::string_view, 4> WHEEL_LABELS{"Shadows", "Midtones", "Highlights", "Global"};

// A grab at `offset` (press position minus centre) over the values `hue`, `sat`.
WheelGrab make_grab(double hue, double sat, kit::Vec2 offset, WheelMods mods);

struct HueSat {
    double hue = 0, sat = 0;  // rounded half away from zero
    bool operator==(const HueSat&) const = default;
};
// What the pointer at `offset` from the centre asks under `grab` and `mods`, for radius `radius`.
HueSat pointer_hue_sat(const WheelGrab& grab, WheelMods mods, kit::Vec2 offset, float radius);

// The disc: a grey centre and 12 rings of 73 vertices (0°, 5°, … 360°), HSV-coloured.
struct DiscMesh {
    std::vector<kit::Pos2> vertices;
    std::vector<kit::Color32> colours;
    std::vector<std::uint16_t> indices;
};
DiscMesh disc_mesh(kit::Pos2 centre, float radius);
// HSV (hue in degrees, saturation and value 0..1) to 8-bit RGB, rounded and clamped.
std::array<std::uint8_t, 3> hsv_to_rgb8(double hue, double sat, double value);

// The single view's radius for a panel `width` wide.
float single_wheel_radius(float width);
// The view shown for a stored "gradingMode".
std::string_view grading_view(std::string_view stored);

// Whether tonal wheel `wheel` (0..2) is hidden on `photo`.
bool wheel_hidden(const std::optional<state::HiddenGrading>& hidden, std::uint64_t photo, std::size_t wheel);
// The record after a click on wheel `wheel`'s eye on `photo`.
std::optional<state::HiddenGrading> toggle_wheel(const std::optional<state::HiddenGrading>& hidden,
                                                 std::uint64_t photo, std::size_t wheel);

}  // namespace zorva::ui::panels::edit
