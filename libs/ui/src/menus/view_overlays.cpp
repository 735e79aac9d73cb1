// The "view." commands of the before/after modes, the loupe's overlays and the
// visualisations: clipping, HDR, histogram, mask overlays, tool, crop and information
// overlays, spots, face boxes, the square grid's information and photo counts.

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/json/value_dump.h"
#include "zorva/pipeline/visualize.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
using state::BeforeAfter;
using state::ViewMode;
using pipeline::visualize::MaskView;


// The mask views in cycle order, their names and their (untranslated) labels.
struct MaskViewName {
    MaskView view;
    // The name is what params and the stored state use; the label is only shown in the toast.
    std::string_view name, label;
};
constexpr std::array<MaskViewName, 5> MASK_VIEWS{{
    {MaskView::Color, "color", "Color Overlay"},
    {MaskView::ColorOnBw, "colorOnBw", "Color Overlay on B&W"},
    {MaskView::ImageOnBlack, "imageOnBlack", "Image on Black"},
    {MaskView::ImageOnWhite, "imageOnWhite", "Image on White"},
    {MaskView::WhiteOnBlack, "whiteOnBlack", "White on Black"},
}};

// The table must hold every MaskView, because the result of find is dereferenced without a test
// for the end. A new view needs a row here before it can be chosen.
const MaskViewName& mask_view_name(MaskView view) {
    return *std::ranges::find(MASK_VIEWS, view, &MaskViewName::view);
}

using Rgb = std::array<std::uint8_t, 3>;
// The order is the order in which mask_overlay_color() steps through the colours, with white
// wrapping round to the first.
constexpr std::array<Rgb, 5> OVERLAY_PALETTE{{
    {230, 30, 40}, {40, 200, 70}, {40, 110, 240}, {250, 210, 30}, {255, 255, 255}}};

// Two lower-case digits for each channel, zero-padded, so {40, 200, 70} gives "#28c846".
std::string hex(const Rgb& c) { return fmt::format("#{:02x}{:02x}{:02x}", c[0], c[1], c[2]); }

// Flips a flag of the state in place. The answer is null, so callers that need the new value use
// switched().
Outcome toggled(bool& flag) {
    flag = !flag;
    return answer(nullptr);
}

// {key: flag}, from `parameter` when it is a boolean, else toggled.
Outcome switched(bool& flag, const json& params, const char* parameter, const char* key) {
    flag = flag_or_toggle(member(params, parameter), flag);
    return answer({{key, flag}});
}

// Choosing the mode that is already on turns the comparison off, and choosing another replaces it
// directly. From SideBySide, Split gives Split, and Split again gives Off.
Outcome before_after(const ViewScope& scope, BeforeAfter mode) {
    auto& current = scope.state.before_after;
    current = current == mode ? BeforeAfter::Off : mode;
    return answer(nullptr);
}

// Picks how the mask is drawn, by name or by moving on to the next mode. An unknown name is
// refused before the state is written.
Outcome mask_overlay_mode(const ViewScope& scope, const json& params) {
    auto& ui = scope.state;
    // The state keeps the mode as text. Text that does not parse counts as Color, so the cycle can
    // always go on.
    const MaskView current = pipeline::visualize::parse_mask_view(ui.mask_overlay_mode).value_or(MaskView::Color);
    // The default when "mode" is missing or not a string; a valid name replaces it below.
    MaskView chosen = pipeline::visualize::next(current);
    if (const json& mode = member(params, "mode"); mode.is_string()) {
        const auto& text = mode.get_ref<const std::string&>();
        auto named = pipeline::visualize::parse_mask_view(text);
        if (!named)
            return refuse(fmt::format(
                "view.maskOverlayMode: unknown mode `{}` (color|colorOnBw|imageOnBlack|imageOnWhite|whiteOnBlack)", text));
        chosen = *named;
    }
    const auto& name = mask_view_name(chosen);
    ui.mask_overlay_mode = std::string(name.name);
    // Turns the overlay on too, as a new mode would otherwise have no visible effect while it is
    // hidden.
    ui.mask_overlay = true;
    scope.commands.toast_for(std::string(name.label), panels::toast::SHORT_SECONDS);
    return answer({{"mode", name.name}});
}

// Sets the colour, the opacity or both, and steps to the next palette colour when neither is
// given. The answer reports both values as they now stand.
Outcome mask_overlay_color(const ViewScope& scope, const json& params) {
    auto& ui = scope.state;
    const json& color = member(params, "color");
    const json& opacity = member(params, "opacity");
    std::optional<Rgb> chosen;
    if (!color.is_null()) {
        chosen = parse_rgb(color);
        // Returns before either value is written, so a bad colour sent together with a good
        // opacity changes nothing.
        if (!chosen) return refuse("view.maskOverlayColor: `color` is \"#rrggbb\" or [r, g, b]");
    } else if (opacity.is_null()) {
        const auto at = std::ranges::find(OVERLAY_PALETTE, ui.mask_overlay_color);
        // A custom colour is not found in the palette and, like the last entry, leads to the
        // first. From {40, 200, 70} the next is {40, 110, 240}.
        chosen = at == OVERLAY_PALETTE.end() || at + 1 == OVERLAY_PALETTE.end() ? OVERLAY_PALETTE.front() : *(at + 1);
    }
    if (chosen) ui.mask_overlay_color = *chosen;
    if (opacity.is_number()) {
        const double value = opacity.get<double>();
        // Out-of-range numbers are limited, not refused: 150 becomes 100 and -5 becomes 0.
        ui.mask_overlay_opacity = static_cast<float>(std::clamp(value, 0.0, 100.0));
    }
    return answer({{"color", hex(ui.mask_overlay_color)}, {"opacity", number(ui.mask_overlay_opacity)}});
}

// Stricter than the other mode commands here: only a missing or null "mode" moves to the next one,
// while a number or other non-string is refused.
Outcome tool_overlay(const ViewScope& scope, const json& params) {
    auto& ui = scope.state;
    const json& mode = member(params, "mode");
    if (mode.is_null()) {
        ui.tool_overlay = state::next(ui.tool_overlay);
    } else {
        auto parsed = mode.is_string() ? state::ToolOverlay::parse(mode.get_ref<const std::string&>()) : std::nullopt;
        // The value may be of any JSON type at this point, so it is dumped as text for the message
        // and not read as a string.
        if (!parsed) return refuse(fmt::format("view.toolOverlay: unknown mode {} (auto|always|selected|never)", zorva::json::dump_text(mode)));
        ui.tool_overlay = *parsed;
    }
    // Both ways of choosing arrive here, so the toast names the mode that is now in force.
    scope.commands.toast_for(tool_overlay_toast(ui.tool_overlay), panels::toast::SHORT_SECONDS);
    return answer({{"mode", state::text_of(ui.tool_overlay)}});
}

// A string "mode" must be one of the known names; anything else moves on to the next overlay.
Outcome info_overlay(const ViewScope& scope, const json& params) {
    using state::InfoOverlay;
    auto& ui = scope.state;
    if (const json& mode = member(params, "mode"); mode.is_string()) {
        const auto& text = mode.get_ref<const std::string&>();
        const auto names = json_enum(std::type_identity<InfoOverlay>{});
        const auto named = std::ranges::find(names, text, [](const auto& n) { return n.name; });
        if (named == names.end()) return refuse(fmt::format("unknown info overlay `{}` (off|basic|exposure)", text));
        ui.info_overlay = named->value;
    } else {
        ui.info_overlay = state::next(ui.info_overlay);
    }
    // translated
    constexpr std::array<std::string_view, 3> TOASTS{"Info Overlay Off", "Info Overlay: File", "Info Overlay: Exposure"};
    // The enum's numeric value is the index, so TOASTS must follow the order of InfoOverlay and
    // gain an entry with each new value. The stored mode is "basic" where the toast says "File".
    scope.commands.toast_for(std::string(i18n::tr(TOASTS[static_cast<std::size_t>(ui.info_overlay)])),
                             panels::toast::SHORT_SECONDS);
    return answer({{"infoOverlay", state::text_of(ui.info_overlay)}});
}

// Chooses what the square grid writes with each photo, and makes sure that it can be seen.
Outcome grid_info(const ViewScope& scope, const json& params) {
    auto& ui = scope.state;
    if (const json& info = member(params, "info"); info.is_string()) {
        const auto& text = info.get_ref<const std::string&>();
        // Checked by hand because grid_info is kept as plain text, not as an enum. A new kind has
        // to be added here, in the message and in the cycle below.
        if (text != "date" && text != "filename" && text != "exposure")
            return refuse(fmt::format("view.gridInfo: unknown `{}` (filename|exposure|date)", text));
        ui.grid_info = text;
    } else {
        // Cycles filename, exposure, date and back to filename. Any other stored text also leads
        // to filename.
        ui.grid_info = ui.grid_info == "filename" ? "exposure" : ui.grid_info == "exposure" ? "date" : "filename";
    }
    // Set for a direct choice and for a cycle step alike, so text that was hidden comes back.
    ui.show_filenames = true;
    // The square grid draws the information.
    if (ui.view == ViewMode::PhotoGrid) ui.view = ViewMode::SquareGrid;
    return answer({{"info", ui.grid_info}});
}

// From another tab, the first call opens Remove with the visualisation on, even if the flag was
// already set. Only calls made while Remove is open toggle it, so arriving there never turns it
// off.
Outcome visualize_spots(const ViewScope& scope) {
    auto& ui = scope.state;
    if (ui.right != state::RightPanel::Remove) {
        ui.right = state::RightPanel::Remove;
        ui.visualize_spots = true;
    } else {
        ui.visualize_spots = !ui.visualize_spots;
    }
    return answer(nullptr);
}

}  // namespace

// The text for a tool overlay mode, kept outside the unnamed namespace so that other code can show
// the same wording.
std::string tool_overlay_toast(state::ToolOverlay mode) {
    // translated
    constexpr std::array<std::string_view, 4> TOASTS{"Tool Overlay: Auto", "Tool Overlay: Always",
                                                     "Tool Overlay: Selected", "Tool Overlay: Never"};
    // ToolOverlay is a class around its Value enum, hence the two casts: first to Value, then to
    // an index. TOASTS must follow the order of Value.
    return std::string(i18n::tr(TOASTS[static_cast<std::size_t>(static_cast<state::ToolOverlay::Value>(mode))]));
}

Outcome arm::view_before_after(const ViewScope& scope, std::string_view, const json&) {
    return before_after(scope, BeforeAfter::SideBySide);
}
Outcome arm::view_before_after_split(const ViewScope& scope, std::string_view, const json&) {
    return before_after(scope, BeforeAfter::Split);
}
Outcome arm::view_before_after_top_bottom(const ViewScope& scope, std::string_view, const json&) {
    return before_after(scope, BeforeAfter::TopBottom);
}
Outcome arm::view_before_after_split_top_bottom(const ViewScope& scope, std::string_view, const json&) {
    return before_after(scope, BeforeAfter::SplitTopBottom);
}
Outcome arm::view_show_original(const ViewScope& scope, std::string_view, const json&) {
    // The original shares one field with the comparison modes, so showing it replaces a split
    // view. A second call gives Off, not the earlier mode.
    return before_after(scope, BeforeAfter::Original);
}
Outcome arm::view_clipping(const ViewScope& scope, std::string_view, const json&) {
    return toggled(scope.state.show_clipping);
}
Outcome arm::view_visualize_hdr(const ViewScope& scope, std::string_view, const json& params) {
    // The parameter read and the key answered are both "on" here. For the mask overlay below they
    // differ: it reads "show" and answers "maskOverlay".
    return switched(scope.state.hdr_visualize, params, "on", "on");
}
Outcome arm::view_histogram(const ViewScope& scope, std::string_view, const json&) {
    return toggled(scope.state.histogram);
}
Outcome arm::view_mask_overlay(const ViewScope& scope, std::string_view, const json& params) {
    return switched(scope.state.mask_overlay, params, "show", "maskOverlay");
}
Outcome arm::view_mask_overlay_all(const ViewScope& scope, std::string_view, const json&) {
    auto& ui = scope.state;
    // Ignores params and always flips, unlike the neighbouring mask commands, which accept an
    // explicit value.
    ui.mask_overlay_all = !ui.mask_overlay_all;
    return answer({{"maskOverlayAll", ui.mask_overlay_all}});
}
Outcome arm::view_mask_overlay_mode(const ViewScope& scope, std::string_view, const json& params) {
    return mask_overlay_mode(scope, params);
}
Outcome arm::view_mask_overlay_color(const ViewScope& scope, std::string_view, const json& params) {
    return mask_overlay_color(scope, params);
}
Outcome arm::view_mask_pins(const ViewScope& scope, std::string_view, const json& params) {
    return switched(scope.state.mask_pins, params, "show", "maskPins");
}
Outcome arm::view_tool_overlay(const ViewScope& scope, std::string_view, const json& params) {
    return tool_overlay(scope, params);
}
Outcome arm::view_visualize_spots(const ViewScope& scope, std::string_view, const json&) {
    return visualize_spots(scope);
}
Outcome arm::view_crop_overlay(const ViewScope& scope, std::string_view, const json&) {
    auto& ui = scope.state;
    ui.crop_overlay = state::next(ui.crop_overlay);
    return answer({{"overlay", state::text_of(ui.crop_overlay)}});
}
Outcome arm::view_crop_overlay_orientation(const ViewScope& scope, std::string_view, const json&) {
    auto& ui = scope.state;
    // Runs through 0, 1, 2, 3 and back to 0. The sum is computed as int, so it is cast back to the
    // stored byte.
    ui.crop_overlay_orient = static_cast<std::uint8_t>((ui.crop_overlay_orient + 1) % 4);
    return answer({{"orientation", ui.crop_overlay_orient}});
}
Outcome arm::view_face_boxes(const ViewScope& scope, std::string_view, const json& params) {
    return switched(scope.state.face_boxes, params, "show", "show");
}
Outcome arm::view_info_overlay(const ViewScope& scope, std::string_view, const json& params) {
    return info_overlay(scope, params);
}
Outcome arm::view_grid_info(const ViewScope& scope, std::string_view, const json& params) {
    return grid_info(scope, params);
}
Outcome arm::view_photo_counts(const ViewScope& scope, std::string_view, const json& params) {
    return switched(scope.state.show_counts, params, "show", "show");
}

}  // namespace zorva::ui::menus
