#pragma once
// The print settings column beside the preview: templates, layout style, image settings,
// the style's layout rows, rulers and guides, page setup, page options, resolution and the
// job's colour handling. It keeps no print settings of its own: it shows the frame's copy
// and sends every change at once as a command, so a refused change springs back next frame.
// The small widget functions here are shared by its rows and by the cell inspector.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/kit/color.h"
#include "zorva/ui/panels/print_view/print_view.h"

namespace zorva::print::layout {
enum class Unit;
}
namespace zorva::print::template_ {
struct PrintSettings;
}
namespace zorva::print::print_color {
struct PrintProfile;
struct PrintColorSettings;
}  // namespace zorva::print::print_color
namespace zorva::ui::i18n {
class Locale;
}
namespace zorva::ui::kit {
class Ui;
}
namespace zorva::ui::state {
struct PrintView;
}
namespace zorva::ui::theme {
struct Tokens;
}

namespace zorva::ui::panels::print_view {

using Rgb8 = std::array<std::uint8_t, 3>;

// The whole column for one frame; `photos` is the number of photos the print uses.
void settings(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::PrintView& view,
              const print::template_::PrintSettings& settings, std::uint64_t photos);

// One line: the translated `label` in an 86 × 22 cell, then `contents` left to right.
void row(kit::Ui& ui, std::string_view label, const std::function<void(kit::Ui&)>& contents);
// A section heading in the semibold face, with its space above and below.
void heading(kit::Ui& ui, kit::Color32 colour, std::string_view text);
// A check box registered as "check:" + name; the new value in the frame it was changed.
std::optional<bool> check(kit::Ui& ui, std::string_view name, std::string_view label, bool value);
// A colour button registered as "color:" + name, opening the colour picker; the picked
// colour whenever it differs from `current`.
std::optional<Rgb8> colour(kit::Ui& ui, std::string_view name, Rgb8 current);
// A length dragged in the guides' unit, registered as "drag:" + name, within min … max
// inches; the new length in inches in the frame it was changed.
std::optional<double> length(kit::Ui& ui, std::string_view name, print::layout::Unit unit, double inches,
                             double min, double max);

// At most two decimals, without trailing zeros: 2 → "2", 2.5 → "2.5", 3.25 → "3.25".
std::string trim(double value);
// "A4", "Letter", "Custom", "4 × 6 in" for the paper key "4x6".
std::string paper_label(std::string_view key);

// Patches one key of the job's colour settings; a refusal shows as a toast.
void patch_color(const ViewScope& scope, std::string_view key, nlohmann::json value);
// A profile's JSON value; null when it can't be written.
nlohmann::json to_value(const print::print_color::PrintProfile& profile);

// "2 photos", "Zdjęcia: 2", "2枚" ...
std::string photo_count_line(i18n::Locale language, std::uint64_t photos);
// What the profile drop-down and the summary call a profile: the managed space, or the
// ICC file's name without folder and extension.
std::string profile_text(const print::print_color::PrintProfile& profile);
// "PDF · Managed by Printer (sRGB) · 16-bit · current edits".
std::string color_summary(const print::print_color::PrintColorSettings& color);

// The job's colour rows that close the column.
void color_section(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens,
                   const print::template_::PrintSettings& settings);

}  // namespace zorva::ui::panels::print_view
