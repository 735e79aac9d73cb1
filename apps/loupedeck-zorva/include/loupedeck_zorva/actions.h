#pragma once
// What the Loupedeck+ console's controls do: the control table, read by key
// ("{context}/{layer}/{r|p}/{control}", e.g. "loupe/0/r/33"), and the names of the controls
// and of the vendor's actions as the log shows them. Fixed data, built into the program.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace loupedeck_zorva::actions {

struct ConsoleAction;

// Nudges a develop control by turn × scale within an interaction burst.
struct Adjust {
    double scale;
    std::string_view control;
};
// The same through the quick-develop command, without a burst.
struct QuickAdjust {
    double scale;
    std::string_view control;
};
// One local-adjustment value of the active mask, clamped, within a burst.
struct MaskAdjust {
    double scale;
    std::string_view control;
};
struct RotateCrop {
    double scale;
};
// Shifts the crop rectangle by fractions of the image, kept inside it.
struct MoveCrop {
    double dx;
    double dy;
};
// Grows or shrinks the crop rectangle about its centre by 1 + turn × scale.
struct ScaleCrop {
    double scale;
};
// Per detent of a turn (at most five), `minus` below 0 or `plus` above.
struct Step {
    const ConsoleAction* minus;
    const ConsoleAction* plus;
};
// The grid's thumbnail size, 10 per detent.
struct ThumbSize {};
// An application command run without waiting; `params` is JSON text, empty for none.
struct Command {
    std::string_view command;
    std::string_view params;
};
// A UI method of the control channel, called without waiting; `params` is JSON text.
struct UiCall {
    std::string_view method;
    std::string_view params;
};
// Resets each listed develop control, one command each.
struct ResetControls {
    std::array<std::string_view, 8> keys;
    std::uint8_t count;

    std::span<const std::string_view> controls() const { return {keys.data(), count}; }
};
// Sets one value of the active mask to 0.
struct ResetMaskControl {
    std::string_view control;
};
// "pick" or "reject": set, or cleared when the active photo already has it.
struct ToggleFlag {
    std::string_view flag;
};
// Browser filter parameters as JSON text: applied, or cleared when this row applied them last.
struct ToggleFilter {
    std::string_view filter;
};
// The slot-th (1 to 16) develop preset of the application's list.
struct PresetSlot {
    std::uint8_t slot;
};
struct BringToFront {};
struct SelectActiveOnly {};
// Only logged: the application has no such function.
struct Unsupported {
    std::string_view note;
};

// The alternatives' order is their tag (0 to 17).
using ActionVariant = std::variant<Adjust, QuickAdjust, MaskAdjust, RotateCrop, MoveCrop, ScaleCrop, Step, ThumbSize,
                                   Command, UiCall, ResetControls, ResetMaskControl, ToggleFlag, ToggleFilter,
                                   PresetSlot, BringToFront, SelectActiveOnly, Unsupported>;

struct ConsoleAction : ActionVariant {
    using ActionVariant::ActionVariant;
};

struct Binding {
    ConsoleAction action;
    std::string_view key;
    std::string_view name;  // the vendor's action name, only shown through `readable`
};

inline constexpr std::size_t BINDING_COUNT = 421;
extern const std::array<Binding, BINDING_COUNT> BINDINGS;

// The press name of control `n` ("Nhấn Exposure", "3 sao", "C2", ...), none without one.
std::optional<std::string> button_name(std::uint8_t n);
// The turn name of control `n` ("Exposure", "P4 (Sat)", ...), none without one.
std::optional<std::string> knob_name(std::uint8_t n);
// The vendor name cut at "___" and spaced before each capital that follows a small letter:
// "QuickDevelopAdjustWhiteBalance___Tint" → "Quick Develop Adjust White Balance".
std::string readable(std::string_view name);

}  // namespace loupedeck_zorva::actions
