// The bodies of the Light, Effects, Detail, Optics and Calibration sections: their sliders
// in order with the rules that make some inactive, flyouts, check boxes and notes.

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/edit/parts.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/denoise/detail.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {
namespace {

using nlohmann::json;

// Lays out the slider groups of the develop panel's sections, one function per section. The bodies
// read the settings passed in as `shown` and never change them: sliders go through control, while
// the check boxes and the vignette style send develop.merge commands. Dependent sliders stay
// visible but disabled while the amount they refine is off, so a section keeps its layout. A
// flyout's contents are drawn by a callback into the flyout's own Ui.
void sliders(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, std::span<const std::string_view> keys,
             bool enabled = true) {
    for (const std::string_view key : keys) control(scope, ui, shown, key, enabled);
}

// The keys name the controls and their order here is the order on screen.
constexpr std::array<std::string_view, 6> LIGHT_SLIDERS{"light.exposure", "light.contrast", "light.highlights",
                                                        "light.shadows",  "light.whites",   "light.blacks"};
constexpr std::array<std::string_view, 6> SDR_SLIDERS{"hdr.sdrBrightness", "hdr.sdrContrast", "hdr.sdrHighlights",
                                                      "hdr.sdrShadows",    "hdr.sdrWhites",   "hdr.sdrClarity"};

void vignette_style(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown) {
    // translated
    static constexpr std::array<std::string_view, 3> LABELS{"Highlight", "Color", "Paint"};
    // The order must match the values of the vignette's style, because the current style is cast
    // to an index into this list. The second member of each entry is the name sent in the command.
    static constexpr std::array<widgets::SegmentedOption, 3> OPTIONS{{
        {LABELS[0], "highlightPriority"},
        {LABELS[1], "colorPriority"},
        {LABELS[2], "paintOverlay"},
    }};
    ui.frame({.margin = kit::Margin{24, 22, 2, 4}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
        const auto current = static_cast<std::size_t>(shown.vignette().style);
        // A pick comes back as an index and is sent as that option's id. The command carries only
        // the style, with no other vignette setting in it.
        if (const auto picked = widgets::segmented(f, "vignetteStyle", OPTIONS, current, OPTIONS.size()))
            (void)scope.commands.run_for_user("develop.merge", {{"settings", {{"vignette", {{"style", OPTIONS[*picked].id}}}}}});
    });
}

// Draws two check boxes, each sending its own labelled command with just the field that changed,
// and a note when the profile is on but the file has no lens data to apply.
void lens_corrections(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, const PhotoFacts& facts) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.frame({.margin = kit::Margin{24, 22, 4, 4}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
        // Takes the full width at no height, so the frame is as wide as the panel even when its
        // contents are narrower.
        f.allocate_space({f.available_width(), 0});
        if (const auto on = widgets::check_box(f, "check:optics.removeCa", "Remove Chromatic Aberration",
                                               shown.optics().remove_ca))
            (void)scope.commands.run_for_user("develop.merge",
                                {{"settings", {{"optics", {{"remove_ca", *on}}}}}, {"label", "Remove CA"}});
        if (const auto on = widgets::check_box(f, "check:optics.lensProfile", "Enable Lens Corrections",
                                               shown.optics().lens_profile))
            (void)scope.commands.run_for_user("develop.merge",
                                {{"settings", {{"optics", {{"lens_profile", *on}}}}}, {"label", "Lens Corrections"}});
        if (shown.optics().lens_profile && !facts.embedded_lens) {
            // The text is laid out first because its height, which depends on how it wraps at this
            // width, is needed to reserve the space.
            const kit::Galley g = kit::Galley::layout(i18n::tr("No lens data embedded in this file."),
                                                      {.size = 11, .wrap_width = f.available_width()});
            f.painter().galley(f.allocate_space({f.available_width(), g.size().y}).min, g, t.text_weak);
        }
    });
}

}  // namespace

// The switch lives in the view's state and is written directly, so unlike the other check boxes it
// sends no develop command and leaves the photo's settings alone.
void hdr_row(const ViewScope& scope, kit::Ui& ui) {
    ui.frame({.margin = kit::Margin{24, 22, 4, 4}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
        f.allocate_space({f.available_width(), 0});
        // Both texts are shown as they are.
        if (const auto on = widgets::check_box(
                f, "check:hdrVisualize", "Visualize HDR", scope.state.hdr_visualize,
                "Grey below SDR white; yellow, orange, red, magenta up to 1, 2, 3 and over 3 stops above it", false))
            scope.state.hdr_visualize = *on;
    });
}

// With HDR on, the visualize switch and the headroom slider come first and the SDR flyout is added
// below; the six light sliders and the curve are there either way. The photo is needed only by the
// curve editor.
void light_body(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, PhotoId photo) {
    const bool hdr = shown.hdr().enabled;
    if (hdr) {
        hdr_row(scope, ui);
        control(scope, ui, shown, "hdr.maxEv", true);
    }
    sliders(scope, ui, shown, LIGHT_SLIDERS);
    gap(ui, 6);
    if (hdr)
        flyout(scope, ui, "sdrRendition", "SDR Rendition", icons::Icon::Sun, [&](kit::Ui& ui) {
            sliders(scope, ui, shown, SDR_SLIDERS);
            gap(ui, 6);
        });
    flyout(scope, ui, "curve", "Curve", icons::Icon::Curve, [&](kit::Ui& ui) { curve_editor(scope, ui, photo, shown); });
    gap(ui, 8);
}

// The amount sliders are always enabled, since they are what switches the rest of their group on.
void effects_body(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown) {
    static constexpr std::array<std::string_view, 3> PRESENCE{"effects.texture", "effects.clarity", "effects.dehaze"};
    static constexpr std::array<std::string_view, 4> VIGNETTE{"vignette.midpoint", "vignette.feather",
                                                              "vignette.roundness", "vignette.highlights"};
    static constexpr std::array<std::string_view, 2> GRAIN{"grain.size", "grain.roughness"};
    sliders(scope, ui, shown, PRESENCE);
    sub_title(ui, "Vignette");
    vignette_style(scope, ui, shown);
    control(scope, ui, shown, "vignette.amount", true);
    // Tested against zero and not for being positive, so a negative amount enables these sliders
    // as well.
    sliders(scope, ui, shown, VIGNETTE, shown.vignette().amount != 0);
    sub_title(ui, "Grain");
    control(scope, ui, shown, "grain.amount", true);
    sliders(scope, ui, shown, GRAIN, shown.grain().amount != 0);
    gap(ui, 8);
}

// Holds three groups: sharpening, AI denoise and the manual noise sliders. The manual ones stay
// enabled whatever the AI switch says.
void detail_body(const models::ModelScope& scope, kit::Ui& ui, const DevelopSettings& shown, PhotoId photo) {
    static constexpr std::array<std::string_view, 3> SHARPEN{"detail.sharpenRadius", "detail.sharpenDetail",
                                                             "detail.sharpenMasking"};
    static constexpr std::array<std::string_view, 6> NOISE{"detail.nrLuminance", "detail.nrDetail",
                                                           "detail.nrContrast",  "detail.nrColor",
                                                           "detail.nrColorDetail", "detail.nrColorSmoothness"};
    control(scope, ui, shown, "detail.sharpenAmount", true);
    sliders(scope, ui, shown, SHARPEN, shown.detail.sharpen_amount > 0);
    sub_title(ui, "AI Denoise");
    using Kind = engine::denoise::PhotoState::Kind;
    // Decided by the photo and not by the settings; when the state is notApplicable, the amount
    // slider below is disabled even if the switch is on.
    const bool applicable = engine::DevelopReads{scope.session}.denoise_photo_state(photo).kind != Kind::notApplicable;
    // An explicit switch wins; without one, an amount above zero counts as on. With an amount of
    // 40, an unset switch means on, while a switch set to false means off and the 40 stays stored.
    const bool on = shown.enhance().denoise_on.value_or(shown.enhance().denoise > 0);
    denoise::detail_toggle(scope, ui, photo, on, applicable);
    control(scope, ui, shown, "enhance.denoise", applicable && on);
    // Receives 0 while the switch is off, so the status does not reflect an amount that is not in
    // use.
    denoise::detail_status(scope, ui, photo, on ? shown.enhance().denoise : 0);
    sub_title(ui, "Noise Reduction");
    sliders(scope, ui, shown, NOISE);
    gap(ui, 8);
}

// The two profile sliders appear only while lens corrections are on; the manual ones below do not
// depend on the profile.
void optics_body(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, const PhotoFacts& facts) {
    lens_corrections(scope, ui, shown, facts);
    if (shown.optics().lens_profile) {
        // The top edge is noted before the two sliders are drawn, so the hover area below can
        // cover exactly those two.
        const float top = ui.cursor().y;
        control(scope, ui, shown, "optics.profileDistortion", facts.embedded_lens);
        control(scope, ui, shown, "optics.profileVignetting", facts.embedded_lens);
        if (!facts.embedded_lens) {
            const kit::Rect area{{ui.max_rect().min.x, top}, {ui.max_rect().max.x, ui.cursor().y}};
            // The area only senses hovering, so it takes no clicks; it exists to explain why the
            // sliders above it are disabled.
            ui.on_hover_text(ui.interact(area, kit::Id::of("lensProfileWhy"), kit::Sense::hover()),
                             i18n::tr("No lens profile for this photo: only DNG files with embedded lens "
                                      "corrections have one."));
        }
    }
    sub_title(ui, "Manual");
    control(scope, ui, shown, "optics.distortion", true);
    control(scope, ui, shown, "optics.vignetting", true);
    // The midpoint has nothing to shape while the manual vignetting amount is zero.
    control(scope, ui, shown, "optics.vignettingMidpoint", shown.optics().vignetting != 0);
    gap(ui, 6);
    flyout(scope, ui, "defringe", "Defringe", icons::Icon::Eyedropper, [&](kit::Ui& ui) {
        static constexpr std::array<std::string_view, 2> PURPLE{"optics.defringePurpleHueLo",
                                                                "optics.defringePurpleHueHi"};
        static constexpr std::array<std::string_view, 2> GREEN{"optics.defringeGreenHueLo", "optics.defringeGreenHueHi"};
        static constexpr std::array<std::string_view, 2> CA{"optics.caRed", "optics.caBlue"};
        control(scope, ui, shown, "optics.defringePurple", true);
        // Each colour's hue range follows its own amount, so purple can be active while green is
        // not.
        sliders(scope, ui, shown, PURPLE, shown.optics().defringe_purple_amount > 0);
        control(scope, ui, shown, "optics.defringeGreen", true);
        sliders(scope, ui, shown, GREEN, shown.optics().defringe_green_amount > 0);
        sub_title(ui, "Lateral Chromatic Aberration");
        // Always enabled: these two have no amount that switches them on.
        sliders(scope, ui, shown, CA);
    });
    gap(ui, 8);
}

// One tint for the shadows, then a hue and a saturation slider for each primary.
void calibration_body(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown) {
    sub_title(ui, "Shadows");
    control(scope, ui, shown, "calibration.shadowsTint", true);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> PRIMARIES{{
        {"red", "Red Primary"}, {"green", "Green Primary"}, {"blue", "Blue Primary"}}};
    for (const auto& [name, title] : PRIMARIES) {
        sub_title(ui, title);
        // The key is put together from the lower-case name, so "red" gives "calibration.redHue"
        // here and "calibration.redSat" below. The names in PRIMARIES are parts of control keys
        // and can't be changed like the titles beside them.
        control(scope, ui, shown, fmt::format("calibration.{}Hue", name), true);
        control(scope, ui, shown, fmt::format("calibration.{}Sat", name), true);
    }
    gap(ui, 8);
}

}  // namespace zorva::ui::panels::edit
