// The crop aspect as the Crop & Rotate tab names it, the typed angle and custom ratio read,
// and the custom ratio row of the aspect menu, whose texts outlive the menu for the session.

#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/right/develop_tab_parts.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/develop/control_keys.h"
#include "zorva/develop/document.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/right/develop_tabs.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right {
namespace {

// translated
constexpr std::array<std::string_view, 10> PRESET_LABELS{
    "Free", "Original", "1 × 1", "4 × 5 / 8 × 10", "8.5 × 11", "5 × 7", "2 × 3 / 4 × 6",
    "4 × 3", "16 × 9", "16 × 10"};
// aspect_name uses the first two rows by index, for "Free" and "Original", so they must stay in
// front. The other keys are read as width x height by preset_ratio, so a new row needs a key of
// that form to be recognised by name.
constexpr std::array<AspectPreset, 10> PRESETS{{{PRESET_LABELS[0], "free"},
                                                {PRESET_LABELS[1], "original"},
                                                {PRESET_LABELS[2], "1x1"},
                                                {PRESET_LABELS[3], "4x5"},
                                                {PRESET_LABELS[4], "8.5x11"},
                                                {PRESET_LABELS[5], "5x7"},
                                                {PRESET_LABELS[6], "2x3"},
                                                {PRESET_LABELS[7], "4x3"},
                                                {PRESET_LABELS[8], "16x9"},
                                                {PRESET_LABELS[9], "16x10"}}};

// Ratios closer than this, relatively, name the same aspect.
constexpr double SAME_RATIO = 0.004;

// The whole text as a number, or none.
std::optional<double> whole_number(std::string_view text) {
    // std::from_chars does not accept a leading plus, so it is removed first: "+5" reads as 5.
    if (text.starts_with('+')) text.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // A number followed by anything else is refused: "3a" stops at the "a", before the end of the
    // text, and gives none.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Tests o and its inverse, so both orientations share a name: 5:4 is 1.25, its inverse 0.8 matches
// "4x5". r must be above zero; the callers check that first.
bool same_aspect(double o, double r) { return std::abs(o - r) / r < SAME_RATIO || std::abs(1 / o - r) / r < SAME_RATIO; }

// The ratio a preset's key names ("8.5x11"); none for "free" and "original".
std::optional<double> preset_ratio(std::string_view key) {
    const auto x = key.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto a = whole_number(key.substr(0, x)), b = whole_number(key.substr(x + 1));
    if (!a || !b) return std::nullopt;
    const double r = *a / *b;
    // The negated comparison also catches NaN, from 0 / 0, while isfinite catches a zero height.
    // "8.5x11" passes with about 0.773.
    if (!(r > 0) || !std::isfinite(r)) return std::nullopt;
    return r;
}

// The two texts of the custom ratio, as last typed.
struct CustomTexts {
    // Until something is typed, the fields offer 3 × 2.
    std::string width = "3", height = "2";
};

}  // namespace

// The span points into a constant with static lifetime, so callers may keep it.
std::span<const AspectPreset> aspect_presets() { return PRESETS; }

// Gives width over height as the photo is shown, or none without a photo. A 6000 by 4000 photo
// gives 1.5, and orientations numbered above 3 swap the sides, giving about 0.667.
std::optional<double> photo_aspect(const catalog::model::Photo* photo, const develop::settings::DevelopSettings& doc) {
    if (!photo) return std::nullopt;
    // A side of 0 counts as 1, so neither this division nor the inverse below divides by zero.
    const double aspect = double(std::max<std::uint32_t>(photo->width, 1)) / double(std::max<std::uint32_t>(photo->height, 1));
    return static_cast<int>(doc.orientation) > 3 ? 1 / aspect : aspect;
}

// Without a lock, or with a zero side, the name is "Free". The photo's own ratio is tried before
// the presets, so a 3:2 lock on a 3:2 photo reads "Original" and not "2 × 3 / 4 × 6". A ratio
// nobody names is written with the larger side first: 2:1 and 1:2 both give "2.00 : 1".
std::string aspect_name(std::optional<AspectLock> lock, std::optional<double> photo) {
    if (!lock || lock->first == 0 || lock->second == 0) return std::string(PRESETS[0].label);
    const double o = double(lock->first) / double(lock->second);
    if (photo && *photo > 0 && std::isfinite(*photo) && same_aspect(o, *photo)) return std::string(PRESETS[1].label);
    for (const auto& preset : PRESETS)
        if (const auto r = preset_ratio(preset.key); r && same_aspect(o, *r)) return std::string(preset.label);
    return fmt::format("{:.2f} : 1", std::max(o, 1 / o));
}

// Drops outer white space and trailing degree signs, so "12.5°" reaches typed_value as "12.5".
// Gives none when the angle control is not found.
std::optional<double> typed_angle(std::string_view text) {
    const develop::controls::ControlSpec* spec = develop::controls::find("crop.angle");
    if (!spec) return std::nullopt;
    std::string_view t = base::trim_white(text);
    while (t.ends_with("°")) t.remove_suffix(std::string_view("°").size());
    return widgets::typed_value(*spec, t);
}

// A comma counts as a decimal point: "8,5" is 8.5, and "1,000" is 1. Accepts values above 0 up to
// 1000.
std::optional<double> ratio_side(std::string_view text) {
    std::string s(base::trim_white(text));
    std::ranges::replace(s, ',', '.');
    const auto v = whole_number(s);
    if (!v || !std::isfinite(*v) || !(*v > 0) || *v > 1000) return std::nullopt;
    return v;
}

// Both sides may be valid and the pair still refused: 1000 by 10 is 100, beyond the limit of 20.
// 20 by 1 just passes.
std::optional<std::pair<double, double>> custom_ratio(std::string_view width, std::string_view height) {
    const auto w = ratio_side(width), h = ratio_side(height);
    if (!w || !h) return std::nullopt;
    const double r = *w / *h;
    if (r < 0.05 || r > 20) return std::nullopt;
    return std::pair{*w, *h};
}

void custom_aspect(const ViewScope& scope, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const kit::Id memory = kit::Id::of("crop-custom-aspect");
    // The fields edit this copy, which is stored back at the end; without that, each draw would
    // start again from 3 × 2.
    CustomTexts texts = ctx.get_temp<CustomTexts>(memory) ? *ctx.get_temp<CustomTexts>(memory) : CustomTexts{};
    bool apply = false;
    ui.horizontal([&](kit::Ui& row) {
        row.label(i18n::tr("Custom"), t.text_dim);
        const auto side = [&](std::string_view key, std::string& text, std::string_view name) {
            text_field::TextField field{.key = key, .text = &text};
            field.desired_width = 34;
            field.label(i18n::tr(name));
            return field.show(row).outcome == text_field::FieldOutcome::Submitted;
        };
        apply = side("field:cropCustomW", texts.width, "Width");
        row.label("×", t.text_dim);
        // The call stands left of ||, so short-circuiting cannot skip drawing this field after
        // Enter in the first one. The button below follows the same order.
        apply = side("field:cropCustomH", texts.height, "Height") || apply;
        apply = widgets::text_button(row, "cropCustomApply", "Apply", false).clicked() || apply;
    });
    // A ratio that cannot be used sends nothing and leaves the menu open with the texts as typed.
    if (apply)
        if (const auto ratio = custom_ratio(texts.width, texts.height)) {
            (void)scope.commands.run_for_user("crop.aspect", {{"aspect", {ratio->first, ratio->second}}});
            kit::close_current_menu();
        }
    ctx.insert_temp(memory, std::move(texts));
}

}  // namespace zorva::ui::panels::right
